// The market sync: links imported Ethereum and Solana NFTs to their OpenSea
// collections and refreshes the saved market data, by hand or on the
// schedule, strictly one request after another. A run counts its failures
// and goes on, except after a rate-limit, access-denied or missing-key
// answer, which ends it at once; any failure postpones the next automatic
// run by 30 minutes.
import { invoke } from "../invoke";
import { getProjectState } from "../zantroState";
import { currentMarketData, openMarketDatabase, writeMarketData, type MarketData } from "./marketDatabase";
import {
  assertMarketOnline,
  nextScheduledSync,
  notifySyncStateChanged,
  readSyncScheduler,
  updateSyncScheduler,
} from "./syncScheduler";
import { errorText } from "../errorText";

export const retryDelayMs = 1_800_000;
export const scheduleTickMs = 3_600_000;
export const maxSolanaPages = 100;

const ethereumItemPattern = /^ethereum:1:0x[0-9a-f]{40}:\d+$/;
const solanaItemPattern = /^solana:[1-9A-HJ-NP-Za-km-z]{32,44}$/;
const stopPhrases = ["rate limit reached", "denied access", "api key is not configured"];

export type NftObject = Record<string, unknown>;

export function isCollectionSlug(value: unknown): value is string {
  return typeof value === "string" && /^[A-Za-z0-9_-]{1,120}$/.test(value);
}

/** Stores one reply under its request key and tells the views. */
export async function saveMarketResult(key: string, reply: unknown, time: number = Date.now()): Promise<void> {
  await writeMarketData({ results: { [key]: { provider: "opensea", fetchedAt: time, result: reply } }, links: {} });
  notifySyncStateChanged();
}

export function saveCollectionLinks(links: Record<string, string>): Promise<void> {
  return writeMarketData({ results: {}, links });
}

/** The request keys a run refreshes, in insertion order. */
export function marketTargets(data: MarketData = currentMarketData()): Set<string> {
  const targets = new Set<string>();
  for (const [key, result] of Object.entries(data.results)) {
    if (result.provider === "opensea" && (key.startsWith("collection:") || key.startsWith("nft:"))) targets.add(key);
  }
  for (const slug of Object.values(data.links)) {
    if (isCollectionSlug(slug)) targets.add(`collection:${slug}`);
  }
  return targets;
}

function fetchCollectionStats(slug: string): Promise<unknown> {
  assertMarketOnline();
  return invoke("opensea_collection_stats", { slug });
}

export async function refreshCollectionStats(slug: string): Promise<void> {
  await saveMarketResult(`collection:${slug}`, await fetchCollectionStats(slug));
}

export async function linkEthereumNft(
  itemId: string,
  contract: string,
  tokenId: string,
): Promise<{ slug: string; nft: NftObject }> {
  assertMarketOnline();
  const nft = await invoke<NftObject>("opensea_ethereum_nft", { contract, tokenId });
  const slug = nft?.collection;
  if (!isCollectionSlug(slug)) throw new Error("OpenSea did not return a collection for this NFT.");
  await saveCollectionLinks({ [itemId]: slug });
  return { slug, nft };
}

/** Links the item, refreshes its collection; answers the NFT's image addresses. */
export async function refreshEthereumFloor(itemId: string, contract: string, tokenId: string): Promise<string[]> {
  await openMarketDatabase();
  const { slug, nft } = await linkEthereumNft(itemId, contract, tokenId);
  await refreshCollectionStats(slug);
  notifySyncStateChanged();
  return [nft.display_image_url, nft.image_url].filter(
    (value): value is string => typeof value === "string" && value !== "",
  );
}

/** Pages through a Solana wallet until every wanted item is found. */
export async function walkSolanaInventory(
  owner: string,
  wantedIds: readonly string[],
  accept: (nft: NftObject) => boolean,
  onProgress?: (matches: Map<string, NftObject>) => void | Promise<void>,
): Promise<Map<string, NftObject>> {
  const wanted = new Set(wantedIds);
  const matches = new Map<string, NftObject>();
  const seen = new Set<string>();
  let cursor: string | null = null;
  for (let page = 0; page < maxSolanaPages; page += 1) {
    assertMarketOnline();
    const reply: { nfts: unknown[]; next?: unknown } = await invoke("opensea_solana_account_nfts", { owner, cursor });
    for (const entry of reply.nfts) {
      if (entry === null || typeof entry !== "object" || !accept(entry as NftObject)) continue;
      const nft = entry as NftObject;
      const identifier = nft.identifier === undefined || nft.identifier === null ? "" : String(nft.identifier);
      let id = `solana:${identifier}`;
      if (!wanted.has(id) && /^\d{1,20}$/.test(identifier)) id = `solana:${String(nft.contract)}`;
      if (!wanted.has(id)) continue;
      matches.set(id, nft);
      wanted.delete(id);
    }
    if (matches.size > 0 && onProgress) await onProgress(new Map(matches));
    const next: unknown = reply.next;
    if (wanted.size === 0 || typeof next !== "string" || next === "") return matches;
    if (seen.has(next)) throw new Error("OpenSea returned a repeated Solana inventory cursor.");
    seen.add(next);
    cursor = next;
  }
  throw new Error(`OpenSea Solana inventory exceeded ${maxSolanaPages} pages.`);
}

function linksOf(matches: Map<string, NftObject>): Record<string, string> {
  const links: Record<string, string> = {};
  for (const [id, nft] of matches) links[id] = nft.collection as string;
  return links;
}

/** Links the wallet's items to their collections, saving after every page. */
export async function linkSolanaNfts(owner: string, itemIds: readonly string[]): Promise<Map<string, string>> {
  const matches = await walkSolanaInventory(
    owner,
    itemIds,
    (nft) => isCollectionSlug(nft.collection),
    (found) => saveCollectionLinks(linksOf(found)),
  );
  return new Map(Object.entries(linksOf(matches)));
}

export async function refreshSolanaFloor(itemId: string, owner: string): Promise<void> {
  await openMarketDatabase();
  const stored = currentMarketData().links[itemId];
  const slug = isCollectionSlug(stored) ? stored : (await linkSolanaNfts(owner, [itemId])).get(itemId);
  if (!slug) throw new Error("OpenSea did not return a collection for this Solana NFT.");
  await refreshCollectionStats(slug);
  notifySyncStateChanged();
}

export async function readSolanaNftMetadata(itemId: string, owner: string): Promise<NftObject> {
  const matches = await walkSolanaInventory(
    owner,
    [itemId],
    (nft) => typeof nft.contract === "string" && typeof nft.identifier === "string",
  );
  const found = matches.get(itemId);
  if (!found) throw new Error("OpenSea did not find this NFT in the imported Solana wallet.");
  assertMarketOnline();
  return invoke<NftObject>("opensea_solana_nft", { contract: found.contract, tokenId: found.identifier });
}

interface SyncWork {
  ethereumIds: string[];
  solanaGroups: Map<string, string[]>;
}

// The items a manual run links: those without a valid link yet, in document order.
function unlinkedItems(links: Record<string, string>): SyncWork {
  const state = getProjectState();
  const ethereumIds: string[] = [];
  const solanaGroups = new Map<string, string[]>();
  for (const item of Object.values(state.items)) {
    if (isCollectionSlug(links[item.id])) continue;
    if (ethereumItemPattern.test(item.id)) {
      ethereumIds.push(item.id);
    } else if (solanaItemPattern.test(item.id)) {
      const address = state.sources.find((source) => source.id === item.sourceId)?.address;
      if (typeof address !== "string" || address === "") continue;
      solanaGroups.set(address, [...(solanaGroups.get(address) ?? []), item.id]);
    }
  }
  return { ethereumIds, solanaGroups };
}

// The saved "nft:" key's parts, or null for a key the refresh skips.
function nftKeyParts(key: string): { chain: string; contract: string; tokenId: string } | null {
  const rest = key.slice("nft:".length);
  const colon = rest.indexOf(":");
  const chain = rest.slice(0, colon);
  if (colon < 0 || (chain !== "ethereum" && chain !== "solana")) return null;
  const path = rest.slice(colon + 1);
  const last = path.lastIndexOf(":");
  if (last <= 0 || last === path.length - 1) return null;
  return { chain, contract: path.slice(0, last), tokenId: path.slice(last + 1) };
}

/** One run, manual or automatic; answers its summary. */
export async function runMarketSync(manual: boolean): Promise<string> {
  const settings = readSyncScheduler();
  if (settings.offline) return "Offline mode active. Market requests disabled.";
  const now = Date.now();
  if (!manual) {
    if (!settings.autoEnabled || settings.interval === "manual") return "Automatic market sync disabled.";
    const next = nextScheduledSync(settings);
    if (next !== null && next > now) return "Next market sync not due.";
    if (settings.nextRetryAt !== null && settings.nextRetryAt > now) return "Retry postponed after an earlier error.";
  }

  await openMarketDatabase();
  const data = currentMarketData();
  const targets = marketTargets(data);
  const work: SyncWork = manual ? unlinkedItems(data.links) : { ethereumIds: [], solanaGroups: new Map() };
  if (targets.size === 0 && work.ethereumIds.length === 0 && work.solanaGroups.size === 0) {
    return "No imported Ethereum or Solana NFTs or saved market targets.";
  }
  if ((await invoke<boolean>("opensea_key_status")) !== true) return "OpenSea API key not configured.";
  updateSyncScheduler({ lastAttemptAt: Date.now() });

  let updated = 0;
  let linked = 0;
  let failed = 0;
  let firstFailure: string | null = null;
  let stop = false;
  const record = (text: string) => {
    failed += 1;
    firstFailure ??= text;
    const lower = text.toLowerCase();
    stop = stopPhrases.some((phrase) => lower.includes(phrase));
  };
  const failureText = (error: unknown) => (error instanceof Error ? `Error: ${error.message}` : String(error));
  const offline = () => readSyncScheduler().offline;

  for (const itemId of work.ethereumIds) {
    if (offline()) break;
    const [, , contract, tokenId] = itemId.split(":");
    try {
      const { slug } = await linkEthereumNft(itemId, contract, tokenId);
      targets.add(`collection:${slug}`);
      linked += 1;
    } catch (error) {
      record(failureText(error));
      if (stop) break;
    }
  }

  for (const [owner, itemIds] of work.solanaGroups) {
    if (stop || offline()) break;
    try {
      const matches = await linkSolanaNfts(owner, itemIds);
      for (const slug of matches.values()) targets.add(`collection:${slug}`);
      linked += matches.size;
      if (matches.size < itemIds.length) {
        record(`OpenSea had no collection match for ${itemIds.length - matches.size} Solana NFT(s).`);
      }
    } catch (error) {
      record(failureText(error));
      if (stop) break;
    }
  }

  // Each target's answer is stored while the next target is fetched: the
  // requests still go one after another, and so do the store writes, but a
  // run no longer waits for every commit before its next request. A write's
  // outcome is counted before the outcome of the request that followed it.
  let saving: Promise<void> | null = null;
  const settleSave = async () => {
    if (!saving) return;
    const save = saving;
    saving = null;
    try {
      await save;
      updated += 1;
    } catch (error) {
      record(failureText(error));
    }
  };
  for (const key of targets) {
    if (stop || offline()) break;
    let reply: unknown;
    let failure: unknown = null;
    let fetched = false;
    try {
      if (key.startsWith("collection:")) {
        reply = await fetchCollectionStats(key.slice("collection:".length));
      } else {
        const parts = nftKeyParts(key);
        if (!parts) continue;
        assertMarketOnline();
        reply = await invoke("opensea_nft_events", parts);
      }
      fetched = true;
    } catch (error) {
      failure = error;
    }
    await settleSave();
    if (stop) break;
    if (!fetched) {
      record(failureText(failure));
      if (stop) break;
      continue;
    }
    saving = saveMarketResult(key, reply);
    saving.catch(() => {});
  }
  await settleSave();

  const end = Date.now();
  updateSyncScheduler({
    lastSuccessAt: updated > 0 ? end : settings.lastSuccessAt,
    lastError: failed > 0 ? `${failed} request(s) failed: ${firstFailure}` : null,
    nextRetryAt: failed > 0 ? end + retryDelayMs : null,
  });
  const summary = `Market sync: ${updated} updated, ${linked} NFTs linked, ${failed} failed.`;
  return failed > 0 ? `${summary} ${firstFailure}` : summary;
}

let automaticRun: Promise<string> | null = null;
let manualRun: Promise<string> | null = null;

/** Starts a run or joins the one that requests of this kind share. */
export function requestMarketSync(manual = false): Promise<string> {
  if (manualRun) return manualRun;
  if (manual) {
    const before = automaticRun;
    const run = (async () => {
      if (before) await before.catch(() => undefined);
      return runMarketSync(true);
    })();
    manualRun = run;
    void run.then(
      () => (manualRun = manualRun === run ? null : manualRun),
      () => (manualRun = manualRun === run ? null : manualRun),
    );
    return run;
  }
  if (automaticRun) return automaticRun;
  const run = runMarketSync(false);
  automaticRun = run;
  void run.then(
    () => (automaticRun = automaticRun === run ? null : automaticRun),
    () => (automaticRun = automaticRun === run ? null : automaticRun),
  );
  return run;
}

/** Checks at once and then hourly whether a run is due; answers the stop function. */
export function startMarketSyncRuntime(): () => void {
  const tick = async () => {
    try {
      await openMarketDatabase();
      notifySyncStateChanged();
      await requestMarketSync(false);
    } catch (error) {
      updateSyncScheduler({ lastError: errorText(error), nextRetryAt: Date.now() + retryDelayMs });
    }
  };
  void tick();
  const timer = window.setInterval(() => void tick(), scheduleTickMs);
  return () => window.clearInterval(timer);
}
