// The figures of the AI Analysis panel, computed from the usage log: the
// filters, totals, the cost estimate from user-entered prices, tokens per
// day and per-tool activity. Plain functions, so the panel only draws.
import type { AiUsageRecord } from "../../assistant/zantroAiUsage";

export const analysisPricesKey = "vorlix:zantro:ai-analysis-prices:v1";

const dayMs = 86_400_000;

export type AnalysisPeriod = "1" | "7" | "30" | "all";

export const analysisPeriods: ReadonlyArray<{ value: AnalysisPeriod; label: string }> = [
  { value: "1", label: "Last 24 hours" },
  { value: "7", label: "Last 7 days" },
  { value: "30", label: "Last 30 days" },
  { value: "all", label: "All retained activity" },
];

export interface ModelPrice {
  input: number;
  cached: number;
  output: number;
}

export type PriceTable = Record<string, ModelPrice>;

/** The key of a [provider, model] pair, used for the model filter and the prices. */
export const modelKey = (provider: string, model: string) => JSON.stringify([provider, model]);

export interface AnalysisFilter {
  period: AnalysisPeriod;
  /** A model key, or "" for all models. */
  model: string;
  /** A task, or "" for all tasks. */
  task: string;
}

export function filterRecords(records: readonly AiUsageRecord[], filter: AnalysisFilter, now: number): AiUsageRecord[] {
  const oldest = filter.period === "all" ? -Infinity : now - Number(filter.period) * dayMs;
  return records.filter(
    (record) =>
      record.time >= oldest &&
      (filter.model === "" || modelKey(record.provider, record.model) === filter.model) &&
      (filter.task === "" || record.task === filter.task),
  );
}

export function modelOptions(records: readonly AiUsageRecord[]): Array<{ key: string; label: string }> {
  const keys = [...new Set(records.map((record) => modelKey(record.provider, record.model)))].sort();
  return keys.map((key) => {
    const [provider, model] = JSON.parse(key) as [string, string];
    return { key, label: `${provider} · ${model}` };
  });
}

export const taskOptions = (records: readonly AiUsageRecord[]) => [...new Set(records.map((record) => record.task))].sort();

export interface AnalysisTotals {
  reportedTokens: number;
  modelCalls: number;
  toolCalls: number;
  failed: number;
  input: number;
  output: number;
  cached: number;
  reasoning: number;
}

export function totals(records: readonly AiUsageRecord[]): AnalysisTotals {
  const sum: AnalysisTotals = { reportedTokens: 0, modelCalls: 0, toolCalls: 0, failed: 0, input: 0, output: 0, cached: 0, reasoning: 0 };
  for (const record of records) {
    if (!record.success) sum.failed += 1;
    if (record.kind === "tool") {
      sum.toolCalls += 1;
      continue;
    }
    sum.modelCalls += 1;
    if (!record.usage) continue;
    sum.reportedTokens += record.usage.totalTokens;
    sum.input += record.usage.inputTokens;
    sum.output += record.usage.outputTokens;
    sum.cached += record.usage.cachedTokens;
    sum.reasoning += record.usage.reasoningTokens;
  }
  return sum;
}

/** Cost in US dollars of the priced model calls, and how many model calls had no estimate. */
export function estimateCost(records: readonly AiUsageRecord[], prices: PriceTable): { cost: number; unpriced: number } {
  let cost = 0;
  let unpriced = 0;
  for (const record of records) {
    if (record.kind !== "model") continue;
    const price = prices[modelKey(record.provider, record.model)];
    if (!record.usage || !price) {
      unpriced += 1;
      continue;
    }
    // Cached tokens are part of the input; a reply that reports more cached
    // than input tokens must not produce a negative uncached share.
    const cached = Math.min(record.usage.cachedTokens, record.usage.inputTokens);
    cost +=
      ((record.usage.inputTokens - cached) * price.input + cached * price.cached + record.usage.outputTokens * price.output) /
      1_000_000;
  }
  return { cost, unpriced };
}

const localDate = (time: number) => {
  const date = new Date(time);
  const pad = (value: number) => String(value).padStart(2, "0");
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
};

/** Tokens per local calendar day, in log order, the last 14 days, with each bar's share of the largest day. */
export function tokensPerDay(records: readonly AiUsageRecord[]): Array<{ date: string; tokens: number; share: number }> {
  const days = new Map<string, number>();
  for (const record of records) {
    if (record.kind !== "model" || !record.usage) continue;
    const date = localDate(record.time);
    days.set(date, (days.get(date) ?? 0) + record.usage.totalTokens);
  }
  const last = [...days].slice(-14);
  const largest = Math.max(1, ...last.map(([, tokens]) => tokens));
  return last.map(([date, tokens]) => ({ date, tokens, share: tokens / largest }));
}

export function toolActivity(records: readonly AiUsageRecord[]): Array<{ name: string; calls: number; failures: number; totalMs: number }> {
  const rows = new Map<string, { name: string; calls: number; failures: number; totalMs: number }>();
  for (const record of records) {
    if (record.kind !== "tool") continue;
    const row = rows.get(record.name) ?? { name: record.name, calls: 0, failures: 0, totalMs: 0 };
    row.calls += 1;
    if (!record.success) row.failures += 1;
    row.totalMs += record.durationMs;
    rows.set(record.name, row);
  }
  return [...rows.values()].sort((a, b) => b.calls - a.calls);
}

export const seconds = (ms: number) => `${(ms / 1000).toFixed(1)} s`;

const isPrice = (value: unknown) => typeof value === "number" && Number.isFinite(value) && value >= 0;

export function readPrices(): PriceTable {
  try {
    const text = window.localStorage.getItem(analysisPricesKey);
    if (text === null) return {};
    const parsed: unknown = JSON.parse(text);
    if (typeof parsed !== "object" || parsed === null || Array.isArray(parsed)) return {};
    const prices: PriceTable = {};
    for (const [key, value] of Object.entries(parsed as Record<string, unknown>)) {
      const entry = value as Partial<ModelPrice> | null;
      if (entry && isPrice(entry.input) && isPrice(entry.cached) && isPrice(entry.output)) {
        prices[key] = { input: entry.input!, cached: entry.cached!, output: entry.output! };
      }
    }
    return prices;
  } catch {
    return {};
  }
}

/** Sets one price of one model; the table is kept whether or not storage takes it. Returns whether it was stored. */
export function updatePrice(prices: PriceTable, key: string, field: keyof ModelPrice, value: number): { prices: PriceTable; stored: boolean } {
  if (!isPrice(value)) return { prices, stored: true };
  const current = prices[key] ?? { input: 0, cached: 0, output: 0 };
  const next = { ...prices, [key]: { ...current, [field]: value } };
  try {
    window.localStorage.setItem(analysisPricesKey, JSON.stringify(next));
    return { prices: next, stored: true };
  } catch {
    return { prices: next, stored: false };
  }
}
