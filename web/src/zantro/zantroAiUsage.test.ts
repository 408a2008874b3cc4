import { beforeEach, describe, expect, it, vi } from "vitest";
import {
  aiUsageKey,
  forgetAiUsage,
  recordAiUsage,
  usageRecords,
  usageStatus,
  type AiUsageBase,
  type AiUsageRecord,
} from "./zantroAiUsage";

const base: AiUsageBase = { provider: "openai", model: "gpt-5", task: "interactive", kind: "model", name: "Agent response" };
const usage = { inputTokens: 10, outputTokens: 5, cachedTokens: 2, reasoningTokens: 1, totalTokens: 15 };
const record = (index: number): AiUsageRecord => ({
  ...base,
  id: `r${index}`,
  time: index,
  durationMs: 1,
  success: true,
});

beforeEach(() => {
  window.localStorage.clear();
  forgetAiUsage();
});

describe("recordAiUsage", () => {
  it("passes the result through and logs usage only when every count is valid", async () => {
    const reply = { text: "secret answer", usage };
    expect(await recordAiUsage(base, async () => reply, (result) => result.usage)).toBe(reply);
    await recordAiUsage(base, async () => reply, () => ({ ...usage, totalTokens: -1 }));
    await recordAiUsage({ ...base, kind: "tool", name: "file_box_list" }, async () => ({ path: "/x" }));
    const [withUsage, badUsage, tool] = usageRecords();
    expect(withUsage).toMatchObject({ ...base, success: true, usage });
    expect(badUsage.usage).toBeUndefined();
    expect(tool).toMatchObject({ kind: "tool", name: "file_box_list", success: true });
    expect(tool.durationMs).toBeGreaterThanOrEqual(0);
    // Only the operation's identity and figures are stored, never its content.
    expect(window.localStorage.getItem(aiUsageKey)).not.toContain("secret answer");
    expect(window.localStorage.getItem(aiUsageKey)).not.toContain("/x");
  });

  it("logs a failure and rethrows it unchanged", async () => {
    const failure = new Error("Model request failed.");
    await expect(recordAiUsage(base, async () => Promise.reject(failure))).rejects.toBe(failure);
    expect(usageRecords()[0]).toMatchObject({ success: false });
  });

  it("keeps the latest 5000 records", async () => {
    window.localStorage.setItem(aiUsageKey, JSON.stringify(Array.from({ length: 5000 }, (_, index) => record(index))));
    await recordAiUsage(base, async () => null);
    expect(usageRecords()).toHaveLength(5000);
    expect(usageRecords()[0].id).toBe("r1");
  });

  it("keeps records in memory when storage fails, and clears the note after a good write", async () => {
    const spy = vi.spyOn(window.localStorage, "setItem").mockImplementation(() => {
      throw new Error("QuotaExceededError");
    });
    await recordAiUsage(base, async () => 1);
    spy.mockRestore();
    expect(usageRecords()).toHaveLength(1);
    expect(usageStatus()).toBe("Usage is available in this session. Local storage is full or unavailable.");
    await recordAiUsage(base, async () => 2);
    expect(usageStatus()).toBe("");
    expect(JSON.parse(window.localStorage.getItem(aiUsageKey)!)).toHaveLength(2);
  });
});

describe("loading the log", () => {
  it("drops invalid records one by one and keeps the last 5000", () => {
    const stored: unknown[] = Array.from({ length: 6000 }, (_, index) => record(index));
    stored.push(
      { ...record(1), kind: "other" },
      { ...record(2), durationMs: -1 },
      { ...record(3), usage: { ...usage, cachedTokens: "2" } },
      { ...record(4), id: 4 },
      { ...record(6001), usage },
    );
    window.localStorage.setItem(aiUsageKey, JSON.stringify(stored));
    const loaded = usageRecords();
    expect(loaded).toHaveLength(5000);
    expect(loaded[0].id).toBe("r1001");
    expect(loaded[4999]).toMatchObject({ id: "r6001", usage });
    expect(usageStatus()).toBe("");
  });

  it("starts empty with a note when the stored log does not parse", () => {
    window.localStorage.setItem(aiUsageKey, "[{");
    expect(usageRecords()).toEqual([]);
    expect(usageStatus()).toBe("Saved usage could not be loaded.");
  });
});
