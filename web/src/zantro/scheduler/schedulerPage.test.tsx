import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { forgetAiSettings, readAiSettings } from "../assistant/aiSettingsStore";
import { configureAgentServices, type ModelConnection } from "../assistant/agentServices";
import type { WorkspaceHandle } from "../workspace/workspaceHandle";
import { installFakeShell, removeFakeShell } from "../testing/fakeShell";
import { AiSchedulerSettings } from "./AiSchedulerSettings";
import { runScheduledTaskEvent, ScheduledTaskRuntime } from "./ScheduledTaskRuntime";
import { forgetScheduledTasks, listScheduledTasks, scheduledTasksKey, type ScheduledTask } from "./taskStore";
import { reloadMarketFloorRuntimeForTests, updateMarketFloorRuntime } from "../market-research/marketRunbook";
import { changeMarketFloorRuntime } from "./marketRunbookHost";

const connection: ModelConnection = { model: "gpt-x", apiKey: null, localPort: null };
const undo: (() => void)[] = [];
beforeEach(() => {
  window.localStorage.clear();
  forgetScheduledTasks();
  forgetAiSettings();
  undo.push(
    configureAgentServices({
      registry: () => [{ id: "file_box.list", name: "file_box_list", label: "List File Box", access: "read" }],
      activeConnection: () => connection,
      activeProvider: () => "openai",
      hasToolGrant: (_id, _access, asked) => asked === connection,
      scheduledGrant: () => 1,
    }),
  );
});
afterEach(() => {
  cleanup();
  removeFakeShell();
  undo.splice(0).reverse().forEach((restore) => restore());
});

const task = (changes: Partial<ScheduledTask>): ScheduledTask => ({
  id: "t1",
  title: "Files <b>now</b>",
  prompt: "List the files.",
  toolNames: ["file_box_list"],
  intervalHours: 24,
  provider: "openai",
  model: "gpt-x",
  scopeKey: "k",
  scopeLabel: "Workspace",
  enabled: true,
  revision: 1,
  createdAt: 0,
  nextRunAt: Date.now() + 3_600_000,
  status: "scheduled",
  lastStartedAt: null,
  lastFinishedAt: null,
  message: "",
  answer: "",
  totalTokens: 0,
  apiCalls: 0,
  ...changes,
});
const store = (...tasks: ScheduledTask[]) => {
  window.localStorage.setItem(scheduledTasksKey, JSON.stringify(tasks));
  forgetScheduledTasks();
};

describe("Scheduler page", () => {
  it("shows the empty text, then a card whose missing permission disables Run now and opens Permissions", () => {
    const { rerender } = render(<AiSchedulerSettings />);
    expect(screen.getByText("No scheduled tasks.")).toBeTruthy();
    store(task({ status: "waiting", message: "Enable Scheduled access for List File Box in AI Settings → Permissions." }));
    rerender(<AiSchedulerSettings key="again" />);
    expect(screen.getByText("Files <b>now</b>")).toBeTruthy();
    expect(screen.getByText("Daily · Permissions required")).toBeTruthy();
    expect((screen.getByRole("button", { name: "Run now" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Permissions" }));
    expect(readAiSettings().page).toBe("permissions");
    fireEvent.click(screen.getByRole("button", { name: "Pause" }));
    expect(screen.getByText("Daily · Paused")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Resume" })).toBeTruthy();
  });
});

describe("ScheduledTaskRuntime", () => {
  it("runs a task on the Run now event even when it is not due, and nothing on mount", async () => {
    store(task({}));
    const shell = installFakeShell({ zantro_ai_tool_step: () => ({ output: [], text: "Nothing to do.", usage: null }) });
    const workspace = {
      availableToolNames: () => ["file_box_list"],
      status: () => ({ dataScope: "Workspace", dataScopeKey: "k", tools: [] }),
    } as unknown as WorkspaceHandle;
    render(<ScheduledTaskRuntime workspace={workspace} />);
    window.dispatchEvent(new CustomEvent(runScheduledTaskEvent, { detail: "t1" }));
    await waitFor(() => expect(listScheduledTasks()[0].answer).toBe("Nothing to do."));
    // A run on mount would have stepped before the one Run now asked for.
    expect(shell.callsOf("zantro_ai_tool_step")).toHaveLength(1);
    expect(listScheduledTasks()[0].status).toBe("waiting");
  });

  it("lets the Market Floor runbook keep its task at each tick, and pauses it when the runbook is turned off", async () => {
    reloadMarketFloorRuntimeForTests();
    updateMarketFloorRuntime({ enabled: true, binding: "", intervalHours: 24 });
    installFakeShell({ zantro_ai_tool_step: () => ({ output: [], text: "Done.", usage: null }) });
    const workspace = {
      availableToolNames: () => [],
      status: () => ({ dataScope: "Workspace", dataScopeKey: "k", tools: [] }),
    } as unknown as WorkspaceHandle;
    render(<ScheduledTaskRuntime workspace={workspace} />);
    const id = `market-floor:${JSON.stringify(["openai", "gpt-x", "k"])}`;
    await waitFor(() => expect(listScheduledTasks().map((entry) => entry.id)).toEqual([id]));
    expect(listScheduledTasks()[0]).toMatchObject({ title: "Market Floor", toolNames: ["market_floor_gaps", "market_floor_research"], intervalHours: 24 });
    changeMarketFloorRuntime({ enabled: false });
    await waitFor(() => expect(listScheduledTasks()[0]).toMatchObject({ enabled: false, status: "paused", message: "Market Floor runtime disabled." }));
    cleanup();
    updateMarketFloorRuntime({ enabled: false, binding: "" });
  });
});
