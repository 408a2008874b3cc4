import { beforeEach, describe, expect, it } from "vitest";
import {
  ensureMarketFloorTask,
  marketFloorRuntimeKey,
  readMarketFloorRuntime,
  reloadMarketFloorRuntimeForTests,
  setMarketFloorRuntime,
  type RunbookHost,
  type RunbookTask,
} from "./marketRunbook";

let tasks: RunbookTask[];
const host: RunbookHost = {
  currentModel: () => ({ provider: "openai", model: "gpt" }),
  scheduledTasks: () => tasks,
  saveScheduledTasks: (next) => {
    tasks = next;
  },
  now: () => 1000,
};
const workspace = { status: () => ({ dataScope: "Workspace", dataScopeKey: "p:workspace" }) };

beforeEach(() => {
  localStorage.clear();
  tasks = [];
  reloadMarketFloorRuntimeForTests();
});

describe("market floor runbook", () => {
  it.each([
    [null, { enabled: false, binding: "", intervalHours: 24 }],
    [{ enabled: "yes", binding: 3, intervalHours: 7 }, { enabled: false, binding: "", intervalHours: 24 }],
    [{ enabled: true, binding: "b", intervalHours: 168 }, { enabled: true, binding: "b", intervalHours: 168 }],
  ])("reads %j", (stored, read) => {
    if (stored) localStorage.setItem(marketFloorRuntimeKey, JSON.stringify(stored));
    reloadMarketFloorRuntimeForTests();
    expect(readMarketFloorRuntime()).toEqual(read);
  });

  it("makes the task once per binding, not again after deletion, and pauses it when disabled", () => {
    ensureMarketFloorTask(workspace, host);
    expect(tasks).toEqual([]);
    setMarketFloorRuntime({ enabled: true }, host);
    ensureMarketFloorTask(workspace, host);
    ensureMarketFloorTask(workspace, host);
    expect(tasks.map((task) => [task.id, task.nextRunAt, task.status])).toEqual([
      ['market-floor:["openai","gpt","p:workspace"]', 1000, "scheduled"],
    ]);
    tasks = [];
    ensureMarketFloorTask(workspace, host);
    expect(tasks).toEqual([]);
    setMarketFloorRuntime({ enabled: false }, host);
    setMarketFloorRuntime({ enabled: true }, host);
    ensureMarketFloorTask(workspace, host);
    expect(tasks).toHaveLength(1);
    setMarketFloorRuntime({ enabled: false }, host);
    expect(tasks[0]).toMatchObject({ enabled: false, status: "paused", revision: 2, message: "Market Floor runtime disabled." });
  });

  it("stays with its first binding and aligns the interval", () => {
    setMarketFloorRuntime({ enabled: true }, host);
    ensureMarketFloorTask(workspace, host);
    ensureMarketFloorTask({ status: () => ({ dataScope: "Main", dataScopeKey: "p:wallet:w" }) }, host);
    expect(tasks).toHaveLength(1);
    setMarketFloorRuntime({ intervalHours: 6 }, host);
    ensureMarketFloorTask(workspace, host);
    expect(tasks[0]).toMatchObject({ intervalHours: 6, revision: 2, nextRunAt: 1000 + 6 * 3_600_000 });
  });
});
