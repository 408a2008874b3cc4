import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { runAgentLoop } from "./zantroAgentRuntime";
import type { AgentExecution } from "./zantroAgentExecution";
import {
  aiUsageKey,
  flushAiUsage,
  forgetAiUsage,
  holdAiUsageWrites,
  recordAiUsage,
  subscribeAiUsage,
  usageRecords,
  usageSessionOnly,
  usageStatus,
} from "./zantroAiUsage";

const base = { provider: "openai", model: "gpt-5", task: "interactive", kind: "tool" as const, name: "file_box_list" };
const stored = () => JSON.parse(window.localStorage.getItem(aiUsageKey) ?? "null");
const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));

// happy-dom's storage binds its methods once, so one spy serves every test.
const write = vi.spyOn(Storage.prototype, "setItem");

beforeEach(() => {
  window.localStorage.clear();
  forgetAiUsage();
  write.mockClear();
});

afterEach(() => {
  write.mockReset();
});

// An agent request of `rounds` rounds: each round's tool call fails, the last answers.
function execution(rounds: number): AgentExecution {
  let round = 0;
  return {
    checkActive: () => undefined,
    progress: () => undefined,
    step: () =>
      recordAiUsage({ ...base, kind: "model", name: "Agent response" }, async () => {
        await nextTask();
        round += 1;
        if (round >= rounds) return { output: [], text: "Done." };
        return { output: [{ type: "function_call", call_id: `c${round}`, name: "file_box_list", arguments: "{}" }], text: "" };
      }),
    execute: (name: string) => recordAiUsage({ ...base, name }, () => Promise.reject(new Error("not granted"))),
  } as unknown as AgentExecution;
}

it("an agent request shows each record at once and stores them in one write when it ends", async () => {
  let notified = 0;
  const stop = subscribeAiUsage(() => (notified += 1));
  await runAgentLoop(execution(30), "hello");
  stop();
  expect(notified).toBe(59);
  expect(write).toHaveBeenCalledTimes(1);
  const log = stored();
  expect(log).toHaveLength(59);
  expect(log.slice(-2).map((record: { name: string; success: boolean }) => [record.name, record.success])).toEqual([
    ["file_box_list", false],
    ["Agent response", true],
  ]);
});

it("stores a burst of records outside a request in the next task, once; a held log waits for its release", async () => {
  for (let index = 0; index < 5; index += 1) await recordAiUsage(base, async () => index);
  expect(write).not.toHaveBeenCalled();
  await vi.waitFor(() => expect(write).toHaveBeenCalledTimes(1));
  expect(stored()).toHaveLength(5);

  const release = holdAiUsageWrites();
  await recordAiUsage(base, async () => 6);
  await nextTask();
  expect(write).toHaveBeenCalledTimes(1);
  release();
  expect(write).toHaveBeenCalledTimes(2);
  expect(stored()).toHaveLength(6);
});

it("keeps records in memory while storage refuses them, and says so until a write succeeds", async () => {
  write.mockImplementation(() => {
    throw new Error("QuotaExceededError");
  });
  await recordAiUsage(base, async () => 1);
  flushAiUsage();
  expect(usageStatus()).toBe(usageSessionOnly);
  expect(usageRecords()).toHaveLength(1);

  write.mockReset();
  await recordAiUsage(base, async () => 2);
  flushAiUsage();
  expect(usageStatus()).toBe("");
  expect(stored()).toHaveLength(2);
});
