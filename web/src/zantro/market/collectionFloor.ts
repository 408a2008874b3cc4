// Which floor an item shows (market, else manual, else researched), the sum
// of the floors of a set of items, and the collection key that ties items of
// one collection together. Reads the page's copies only; sends no request.
import { infoChain } from "../itemInfo/assetInfoFields";
import type { ProjectState, WalletSource, ZantroItem } from "../projectDocument";
import { getAiFloor } from "./aiFloorStore";
import { currentMarketData, openMarketDatabase, type MarketData } from "./marketDatabase";
import { isCollectionSlug } from "./syncDidaziZivari";

export type FloorSource = "market" | "manual" | "ai";

export interface CollectionFloor {
  amount: number;
  currency: string;
  fetchedAt?: number;
  source: FloorSource;
  sourceUrl?: string;
}

export const floorTotalOverflow = "Floor total exceeds the numeric range.";
export const scopedFloorNote =
  "Sum of floor estimates for scoped Zantro holdings, not sale proceeds or a guaranteed valuation. Currencies are not combined. Cached market floors and explicit manual floors remain distinct; manual values cannot be refreshed through a market API. Missing/no-listing assets are excluded. Refresh supported linked collection statistics separately, then read this total again. Bitcoin market providers are not connected.";
/** The report names this many linked collections at most; counts still cover every item. */
export const linkedCollectionsCap = 200;

const evmTokenId = /^(ethereum|base|optimism|polygon|robinhood|cronos|bsc):(\d+):(0x[0-9a-f]{40}):(\d+)$/i;
const manualCurrencies = new Set(["BTC", "ETH", "SOL"]);

/** The key under which items of one collection share a floor, or null. */
export function collectionKey(item: ZantroItem, source?: WalletSource | null): string | null {
  const chain = infoChain(item, source);
  const evm = evmTokenId.exec(item.id);
  if (evm) return JSON.stringify([chain, evm[2], evm[3].toLowerCase()]);
  const name = typeof item.collection === "string" ? item.collection.trim() : "";
  if (name === "") return null;
  return JSON.stringify([chain, chain === "solana" ? name : name.toLowerCase()]);
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** The market floor saved for the item's linked collection; amount 0 with no currency means no listing. */
export function cachedCollectionFloor(itemId: string, data: MarketData = currentMarketData()): CollectionFloor | null {
  const slug = Object.prototype.hasOwnProperty.call(data.links, itemId) ? data.links[itemId] : undefined;
  if (typeof slug !== "string" || slug === "") return null;
  const key = `collection:${slug}`;
  const record = Object.prototype.hasOwnProperty.call(data.results, key) ? data.results[key] : undefined;
  if (!record || typeof record.provider !== "string" || record.provider.toLowerCase() !== "opensea") return null;
  const total = isRecord(record.result) ? record.result.total : undefined;
  if (!isRecord(total)) return null;
  const price = total.floor_price;
  if (typeof price !== "number" || !Number.isFinite(price) || price < 0) return null;
  const fetchedAt = typeof record.fetchedAt === "number" ? record.fetchedAt : undefined;
  if (price === 0) return { amount: 0, currency: "", fetchedAt, source: "market" };
  const symbol = total.floor_price_symbol;
  if (typeof symbol !== "string" || symbol.trim() === "") return null;
  return { amount: price, currency: symbol, fetchedAt, source: "market" };
}

export type FloorLookup = (item: ZantroItem, source?: WalletSource | null) => CollectionFloor | null;

/** The floor lookup over the document and the market data already in the page. */
export function collectionFloorLookup(state: ProjectState, data: MarketData = currentMarketData()): FloorLookup {
  const sources = new Map(state.sources.map((source) => [source.id, source]));
  const newest = new Map<string, CollectionFloor>();
  for (const item of Object.values(state.items)) {
    const floor = cachedCollectionFloor(item.id, data);
    if (!floor) continue;
    const key = collectionKey(item, sources.get(item.sourceId));
    if (key === null) continue;
    const kept = newest.get(key);
    if (!kept || (floor.fetchedAt ?? 0) > (kept.fetchedAt ?? 0)) newest.set(key, floor);
  }
  const manual = state.manualCollectionFloors ?? {};
  return (item, givenSource) => {
    const source = givenSource === undefined ? sources.get(item.sourceId) : givenSource;
    const key = collectionKey(item, source);
    const market = (key !== null ? newest.get(key) : undefined) ?? cachedCollectionFloor(item.id, data);
    if (market) return market;
    if (key === null) return null;
    const hand = Object.prototype.hasOwnProperty.call(manual, key) ? manual[key] : undefined;
    if (hand && Number.isFinite(hand.amount) && hand.amount > 0 && manualCurrencies.has(hand.currency)) {
      return { amount: hand.amount, currency: hand.currency, source: "manual" };
    }
    const ai = getAiFloor(key);
    if (ai) return { amount: ai.amount, currency: ai.currency, fetchedAt: ai.observedAt, source: "ai", sourceUrl: ai.sourceUrl };
    return null;
  };
}

export interface ScopedFloorTotal {
  assets: number;
  covered: number;
  missing: number;
  noListings: number;
  manualFloorAssets: number;
  aiFloorAssets: number;
  totals: { currency: string; amount: number }[];
  oldestMarketObservation: string | null;
  linkedCollections: { chain: string; slug: string }[];
  linkedCollectionsTruncated: boolean;
  note: string;
}

/** The items of a scope in document order: all of them, or those in the set. */
export function itemsInScope(state: ProjectState, assetIds: Iterable<string> | null): ZantroItem[] {
  const items = Object.values(state.items);
  if (assetIds === null) return items;
  const wanted = new Set(assetIds);
  return items.filter((item) => wanted.has(item.id));
}

/** Sums the floors of the scope per currency, never converting; pure over the given market data. */
export function floorTotalOf(state: ProjectState, assetIds: Iterable<string> | null, data: MarketData): ScopedFloorTotal {
  const lookup = collectionFloorLookup(state, data);
  const sources = new Map(state.sources.map((source) => [source.id, source]));
  const items = itemsInScope(state, assetIds);
  const linked = new Map<string, { chain: string; slug: string }>();
  const totals = new Map<string, number>();
  let covered = 0;
  let noListings = 0;
  let manualFloorAssets = 0;
  let aiFloorAssets = 0;
  let oldest: number | null = null;
  for (const item of items) {
    const source = sources.get(item.sourceId);
    const slug = Object.prototype.hasOwnProperty.call(data.links, item.id) ? data.links[item.id] : undefined;
    if (isCollectionSlug(slug)) {
      const chain = infoChain(item, source);
      const key = `${chain}:${slug}`;
      if (!linked.has(key)) linked.set(key, { chain, slug });
    }
    const floor = lookup(item, source);
    if (!floor) continue;
    if (floor.amount === 0) {
      noListings += 1;
      continue;
    }
    if (!Number.isFinite(floor.amount) || floor.amount < 0 || floor.currency === "") continue;
    const sum = (totals.get(floor.currency) ?? 0) + floor.amount;
    if (!Number.isFinite(sum)) throw new Error(floorTotalOverflow);
    totals.set(floor.currency, sum);
    covered += 1;
    if (floor.source === "ai") aiFloorAssets += 1;
    if (floor.source === "manual") manualFloorAssets += 1;
    else if (typeof floor.fetchedAt === "number" && Number.isFinite(floor.fetchedAt)) {
      const when = new Date(floor.fetchedAt);
      if (!Number.isNaN(when.getTime()) && (oldest === null || floor.fetchedAt < oldest)) oldest = floor.fetchedAt;
    }
  }
  const collections = [...linked.values()];
  return {
    assets: items.length,
    covered,
    missing: items.length - covered,
    noListings,
    manualFloorAssets,
    aiFloorAssets,
    totals: [...totals].map(([currency, amount]) => ({ currency, amount })),
    oldestMarketObservation: oldest === null ? null : new Date(oldest).toISOString(),
    linkedCollections: collections.slice(0, linkedCollectionsCap),
    linkedCollectionsTruncated: collections.length > linkedCollectionsCap,
    note: scopedFloorNote,
  };
}

/** Opens the market store, then sums the scope's floors (fails with the store's message). */
export async function scopedFloorTotal(state: ProjectState, assetIds: Iterable<string> | null): Promise<ScopedFloorTotal> {
  await openMarketDatabase();
  return floorTotalOf(state, assetIds, currentMarketData());
}
