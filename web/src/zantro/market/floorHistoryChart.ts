// Geometry of the saved floor history chart: points, the line with its
// breaks, and the captions, all in a 600 × 130 view box.
import type { FloorHistoryEntry } from "./marketDatabase";

export interface ChartPoint {
  x: number;
  y: number;
  observedAt: number;
  price: number;
}

export interface FloorChart {
  points: ChartPoint[];
  path: string;
  low: number;
  high: number;
  start: number;
  end: number;
}

function pointPrice(entry: FloorHistoryEntry, currency: string): number | null {
  if (entry.currency !== currency || entry.status !== "observed" || entry.amount === null) return null;
  const price = Number(entry.amount);
  return Number.isFinite(price) && price > 0 ? price : null;
}

/** The chart of one provider's entries in one currency; null when it has no point. */
export function floorChart(entries: readonly FloorHistoryEntry[], currency: string): FloorChart | null {
  const prices = entries.map((entry) => pointPrice(entry, currency));
  const valid = prices.filter((price): price is number => price !== null);
  if (valid.length === 0) return null;
  const low = Math.min(...valid);
  const high = Math.max(...valid);
  const start = entries[0].observedAt;
  const end = entries[entries.length - 1].observedAt;
  const points: ChartPoint[] = [];
  let path = "";
  let previousWasPoint = false;
  entries.forEach((entry, index) => {
    const price = prices[index];
    if (price === null) {
      previousWasPoint = false;
      return;
    }
    const x = start === end ? 300 : 12 + (576 * (entry.observedAt - start)) / (end - start);
    const y = low === high ? 65 : 118 - (106 * (price - low)) / (high - low);
    path += `${previousWasPoint ? "L" : "M"}${x},${y}`;
    previousWasPoint = true;
    points.push({ x, y, observedAt: entry.observedAt, price });
  });
  return { points, path, low, high, start, end };
}

/** Entries grouped by provider and, within each, the distinct non-empty currencies, in order of appearance. */
export function floorChartGroups(entries: readonly FloorHistoryEntry[]): { provider: string; entries: FloorHistoryEntry[]; currencies: string[] }[] {
  const groups = new Map<string, FloorHistoryEntry[]>();
  for (const entry of entries) groups.set(entry.provider, [...(groups.get(entry.provider) ?? []), entry]);
  return [...groups].map(([provider, list]) => ({
    provider,
    entries: list,
    currencies: [...new Set(list.map((entry) => entry.currency).filter((code): code is string => !!code))],
  }));
}

export function providerName(provider: string): string {
  return provider === "opensea" ? "OpenSea" : provider;
}
