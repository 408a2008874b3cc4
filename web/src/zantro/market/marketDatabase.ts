// The page side of the market store: opens it once per page life (carrying
// the older browser-stored market cache into it), keeps an in-memory copy of
// everything stored and sends writes one at a time.
import { readStored, removeStored } from "../browserStorage";
import { invoke } from "../invoke";
import { loadAiFloors } from "./aiFloorStore";

export const legacyMarketCacheKey = "vorlix:dravenko:market-bridge-cache:v1";
export const legacyCollectionLinksKey = "vorlix:dravenko:market-collection-links:v1";
export const marketMigrationFailed = "Existing market data could not be migrated.";

export interface MarketResult {
  provider: string;
  fetchedAt?: number | null;
  result: unknown;
}

export interface MarketData {
  results: Record<string, MarketResult>;
  links: Record<string, string>;
}

export interface FloorHistoryEntry {
  provider: string;
  observedAt: number;
  status: "observed" | "no_listings" | "unavailable";
  amount: string | null;
  currency: string | null;
}

let copy: MarketData = { results: {}, links: {} };
let opened: Promise<void> | null = null;
let writes: Promise<unknown> = Promise.resolve();

function legacyObject(key: string): Record<string, unknown> {
  const text = readStored(key);
  if (text === null) return {};
  const value: unknown = JSON.parse(text);
  if (value === null || typeof value !== "object" || Array.isArray(value)) throw new Error(marketMigrationFailed);
  return value as Record<string, unknown>;
}

async function openOnce(): Promise<void> {
  const legacy = { results: legacyObject(legacyMarketCacheKey), links: legacyObject(legacyCollectionLinksKey) };
  copy = await invoke<MarketData>("market_store_open", { legacy });
  await loadAiFloors();
  removeStored(legacyMarketCacheKey);
  removeStored(legacyCollectionLinksKey);
}

/** Opens the store; later calls share the first successful open. A failed one is forgotten. */
export function openMarketDatabase(): Promise<void> {
  if (!opened) {
    const attempt = openOnce();
    opened = attempt;
    attempt.catch(() => {
      if (opened === attempt) opened = null;
    });
  }
  return opened;
}

/** Everything stored, as far as this page knows (empty until opened). */
export function currentMarketData(): MarketData {
  return copy;
}

// Merged in place: a sync writes one result at a time, and copying every
// result the page holds on each write made a run over n targets cost n².
// Nothing keeps an older view of the copy to compare against.
function merge(data: MarketData): void {
  const { results, links } = copy;
  for (const [key, result] of Object.entries(data.results)) {
    const known = results[key];
    const knownTime = known?.fetchedAt;
    const newTime = result.fetchedAt;
    const replaces =
      known === undefined ||
      knownTime === undefined ||
      knownTime === null ||
      (newTime !== undefined && newTime !== null && newTime >= knownTime);
    if (replaces) results[key] = result;
  }
  Object.assign(links, data.links);
}

/** Queues a store write; resolves when stored, rejects with the command's error. */
export function writeMarketData(data: MarketData): Promise<void> {
  const write = writes.then(async () => {
    await openMarketDatabase();
    await invoke("market_store_write", { data });
    merge(data);
  });
  writes = write.catch(() => undefined);
  return write;
}

export async function marketFloorHistory(assetId: string): Promise<FloorHistoryEntry[]> {
  await openMarketDatabase();
  return invoke<FloorHistoryEntry[]>("market_floor_history", { assetId });
}

export const marketDatabase = {
  open: openMarketDatabase,
  current: currentMarketData,
  write: writeMarketData,
  floorHistory: marketFloorHistory,
};

/** For page tests: forgets the open and the copy. */
export function resetMarketDatabaseForTests(): void {
  copy = { results: {}, links: {} };
  opened = null;
  writes = Promise.resolve();
}
