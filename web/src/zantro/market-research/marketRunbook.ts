// The "Market Floor" runbook's settings: whether it runs, the provider,
// model and scope it is bound to, and its interval, which is also how old a
// researched floor may be before it counts as stale.
import { useSyncExternalStore } from "react";
import { readStored, writeStored } from "../browserStorage";

export interface MarketFloorRuntime {
  enabled: boolean;
  binding: string;
  intervalHours: number;
}

export const marketFloorRuntimeKey = "zantro:runtime:market-floor:v1";
export const runbookIntervals = [6, 12, 24, 48, 168] as const;
const hourMs = 3_600_000;

function readSettings(): MarketFloorRuntime {
  let stored: unknown = null;
  try {
    stored = JSON.parse(readStored(marketFloorRuntimeKey) ?? "null");
  } catch {
    stored = null;
  }
  const record = typeof stored === "object" && stored !== null ? (stored as Record<string, unknown>) : {};
  const interval = record.intervalHours;
  return {
    enabled: record.enabled === true,
    binding: typeof record.binding === "string" ? record.binding : "",
    intervalHours: runbookIntervals.includes(interval as (typeof runbookIntervals)[number]) ? (interval as number) : 24,
  };
}

let settings: MarketFloorRuntime = readSettings();
const listeners = new Set<() => void>();

export function readMarketFloorRuntime(): MarketFloorRuntime {
  return settings;
}

export function marketFloorStaleAfterMs(): number {
  return settings.intervalHours * hourMs;
}

export function subscribeMarketFloorRuntime(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function useMarketFloorRuntime(): MarketFloorRuntime {
  return useSyncExternalStore(subscribeMarketFloorRuntime, readMarketFloorRuntime);
}

/** For page tests: reads the stored settings again. */
export function reloadMarketFloorRuntimeForTests(): void {
  settings = readSettings();
}

export function updateMarketFloorRuntime(patch: Partial<MarketFloorRuntime>): void {
  settings = { ...settings, ...patch };
  writeStored(marketFloorRuntimeKey, JSON.stringify(settings));
  for (const listener of listeners) listener();
}
