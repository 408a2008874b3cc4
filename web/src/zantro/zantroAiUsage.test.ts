import { afterEach, beforeEach, expect, it, vi } from "vitest";
import {
  aiUsageKey,
  flushAiUsage,
  forgetAiUsage,
  recordAiUsage,
  subscribeAiUsage,
  usageRecords,
  usageSessionOnly,
  usageStatus,
  usageWriteDelayMs,
} from "./zantroAiUsage";

const base = { provider: "openai", model: "gpt-5", task: "interactive", kind: "tool" as const, name: "file_box_list" };
const stored = () => JSON.parse(window.localStorage.getItem(aiUsageKey) ?? "null");

// happy-dom's storage binds its methods once, so one spy serves every test.
const write = vi.spyOn(Storage.prototype, "setItem");

beforeEach(() => {
  window.localStorage.clear();
  forgetAiUsage();
  write.mockClear();
});

afterEach(() => {
  write.mockReset();
  vi.useRealTimers();
});

it("shows every record at once and stores a burst of them in one write", async () => {
  vi.useFakeTimers();
  let notified = 0;
  const stop = subscribeAiUsage(() => (notified += 1));
  for (let index = 0; index < 60; index += 1) await recordAiUsage({ ...base, name: `tool-${index}` }, async () => index);
  await recordAiUsage(base, () => Promise.reject(new Error("failed"))).catch(() => undefined);
  stop();
  expect(notified).toBe(61);
  expect(usageRecords()).toHaveLength(61);
  expect(write).not.toHaveBeenCalled();

  vi.advanceTimersByTime(usageWriteDelayMs);
  expect(write).toHaveBeenCalledTimes(1);
  expect(stored().map((record: { name: string; success: boolean }) => [record.name, record.success]).slice(-2)).toEqual([
    ["tool-59", true],
    ["file_box_list", false],
  ]);
  // Nothing new: nothing to write.
  flushAiUsage();
  expect(write).toHaveBeenCalledTimes(1);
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

it("an agent request's records are stored when it ends", async () => {
  const { runAgentLoop } = await import("./zantroAgentRuntime");
  const execution = {
    checkActive: () => undefined,
    progress: () => undefined,
    step: () => recordAiUsage({ ...base, kind: "model" as const, name: "Agent response" }, async () => ({ output: [], text: "Done." })),
    execute: async () => null,
  };
  await runAgentLoop(execution as unknown as Parameters<typeof runAgentLoop>[0], "hello");
  expect(stored().map((record: { name: string }) => record.name)).toEqual(["Agent response"]);
});
