import { beforeEach, describe, expect, it, vi } from "vitest";
import type { AiUsageRecord } from "../../assistant/zantroAiUsage";
import {
  analysisPricesKey,
  estimateCost,
  filterRecords,
  modelKey,
  modelOptions,
  readPrices,
  tokensPerDay,
  toolActivity,
  totals,
  updatePrice,
} from "./aiAnalysis";

const day = 86_400_000;
const now = new Date(2026, 11, 16, 12).getTime();
let serial = 0;
const usage = (input: number, output: number, cached = 0) => ({
  inputTokens: input,
  outputTokens: output,
  cachedTokens: cached,
  reasoningTokens: 0,
  totalTokens: input + output,
});
const model = (fields: Partial<AiUsageRecord> = {}): AiUsageRecord => ({
  id: `m${(serial += 1)}`,
  time: now,
  provider: "openai",
  model: "gpt-5",
  task: "interactive",
  kind: "model",
  name: "Agent response",
  durationMs: 1000,
  success: true,
  ...fields,
});
const tool = (name: string, fields: Partial<AiUsageRecord> = {}) => model({ kind: "tool", name, ...fields });

beforeEach(() => window.localStorage.clear());

describe("analysis figures", () => {
  it("filters by period, model and task", () => {
    const records = [
      model({ time: now - 2 * day }),
      model({ time: now - day, model: "gpt-4" }),
      model({ time: now - 10 * day, task: "scheduled:t1" }),
    ];
    const count = (period: "1" | "7" | "30" | "all", modelFilter = "", task = "") =>
      filterRecords(records, { period, model: modelFilter, task }, now).length;
    expect([count("1"), count("7"), count("30"), count("all")]).toEqual([1, 2, 3, 3]);
    expect(count("all", modelKey("openai", "gpt-4"))).toBe(1);
    expect(count("all", "", "scheduled:t1")).toBe(1);
    expect(modelOptions(records).map((option) => option.label)).toEqual(["openai · gpt-4", "openai · gpt-5"]);
  });

  it("sums tokens of reported model calls and counts the rest", () => {
    const records = [model({ usage: usage(100, 20, 30) }), model({ success: false }), tool("file_box_list")];
    expect(totals(records)).toEqual({
      reportedTokens: 120,
      modelCalls: 2,
      toolCalls: 1,
      failed: 1,
      input: 100,
      output: 20,
      cached: 30,
      reasoning: 0,
    });
  });

  it("prices with cached tokens capped at the input and counts unpriced calls apart", () => {
    const prices = { [modelKey("openai", "gpt-5")]: { input: 2, cached: 1, output: 10 } };
    const records = [
      model({ usage: usage(1_000_000, 100_000, 250_000) }),
      // More cached than input tokens: the cached share is held at the input.
      model({ usage: usage(1000, 0, 5000) }),
      model(),
      model({ model: "unpriced", usage: usage(1, 1) }),
      tool("file_box_list"),
    ];
    const { cost, unpriced } = estimateCost(records, prices);
    expect(cost).toBeCloseTo(750_000 * 2e-6 + 250_000 * 1e-6 + 100_000 * 1e-5 + 1000 * 1e-6, 9);
    expect(unpriced).toBe(2);
  });

  it("charts the last 14 local days with shares of the largest", () => {
    const records = Array.from({ length: 16 }, (_, index) => model({ time: now - (15 - index) * day, usage: usage(index, 0) }));
    const chart = tokensPerDay(records);
    expect(chart).toHaveLength(14);
    expect(chart[13]).toMatchObject({ tokens: 15, share: 1 });
    expect(chart[0]).toMatchObject({ tokens: 2, share: 2 / 15 });
    // A day without tokens still divides by at least 1.
    expect(tokensPerDay([model({ usage: usage(0, 0) })])[0].share).toBe(0);
  });

  it("lists tools by calls with failures and time", () => {
    const rows = toolActivity([tool("a"), tool("b", { success: false, durationMs: 250 }), tool("b"), model()]);
    expect(rows).toEqual([
      { name: "b", calls: 2, failures: 1, totalMs: 1250 },
      { name: "a", calls: 1, failures: 0, totalMs: 1000 },
    ]);
  });
});

describe("prices", () => {
  it("drop invalid stored entries and read nothing from a broken text", () => {
    window.localStorage.setItem(
      analysisPricesKey,
      JSON.stringify({ a: { input: 1, cached: 0, output: 2 }, b: { input: -1, cached: 0, output: 2 }, c: { input: 1 } }),
    );
    expect(readPrices()).toEqual({ a: { input: 1, cached: 0, output: 2 } });
    window.localStorage.setItem(analysisPricesKey, "{");
    expect(readPrices()).toEqual({});
  });

  it("update one field, keep the table for the session when storage fails", () => {
    const key = modelKey("openai", "gpt-5");
    const first = updatePrice({}, key, "output", 8);
    expect(first).toEqual({ prices: { [key]: { input: 0, cached: 0, output: 8 } }, stored: true });
    expect(readPrices()).toEqual(first.prices);
    const spy = vi.spyOn(window.localStorage, "setItem").mockImplementation(() => {
      throw new Error("QuotaExceededError");
    });
    const second = updatePrice(first.prices, key, "input", 3);
    spy.mockRestore();
    expect(second).toEqual({ prices: { [key]: { input: 3, cached: 0, output: 8 } }, stored: false });
  });
});
