// The page's copy of the asset status store: opened once per page load,
// handing over the statuses older pages kept in local storage. Until the
// open succeeds the cache is empty and items show derived states.
import { invoke } from "../invoke";
import { readStored, removeStored } from "../browserStorage";

export const assetStatusChangedEvent = "zantro:asset-status-changed";
export const legacyAssetStatusKey = "vorlix:dravenko:asset-status:v1";

export type AssetStatusRecords = Record<string, Record<string, unknown>>;

let records: AssetStatusRecords = {};
let opening: Promise<void> | null = null;

async function openAssetStatuses(): Promise<void> {
  // Let the caller's own code finish before the open starts.
  await Promise.resolve();
  const legacy: unknown = JSON.parse(readStored(legacyAssetStatusKey) ?? "{}");
  if (typeof legacy !== "object" || legacy === null || Array.isArray(legacy)) {
    throw new Error("Existing asset statuses could not be migrated.");
  }
  const reply = await invoke<AssetStatusRecords>("asset_status_store_open", { legacy });
  records = reply;
  removeStored(legacyAssetStatusKey);
  window.dispatchEvent(new Event(assetStatusChangedEvent));
}

/** Opens the store once; concurrent and later callers share that open. */
export function loadAssetStatuses(): Promise<void> {
  if (!opening) {
    const attempt = openAssetStatuses();
    opening = attempt;
    attempt.catch(() => {
      if (opening === attempt) opening = null;
    });
  }
  return opening;
}

export function getAssetStatusRecords(): AssetStatusRecords {
  return records;
}

export function onAssetStatusChange(listener: () => void): () => void {
  window.addEventListener(assetStatusChangedEvent, listener);
  return () => window.removeEventListener(assetStatusChangedEvent, listener);
}

// ---- states and shown actions ----

export const assetStates = ["on-chain", "draft", "pending", "unverified"] as const;
export const assetActionKinds = ["transferred", "sold", "pre-mint", "mint", "sale-24h"] as const;
export type AssetState = (typeof assetStates)[number];
export type AssetActionKind = (typeof assetActionKinds)[number];

export const assetStateLabels: Readonly<Record<AssetState, string>> = {
  "on-chain": "ON-CHAIN",
  draft: "DRAFT",
  pending: "PENDING",
  unverified: "UNVERIFIED",
};

export const assetActionLabels: Readonly<Record<AssetActionKind, string>> = {
  transferred: "TRANSFERRED",
  sold: "SOLD",
  "pre-mint": "PRE-MINT",
  mint: "MINT",
  "sale-24h": "SALE 24H",
};

export interface AssetAction {
  type: AssetActionKind;
  at: number;
  source?: unknown;
  reviewed?: unknown;
  [field: string]: unknown;
}

export interface AssetStatusView {
  state: AssetState;
  actions: AssetAction[];
}

const saleWindowMillis = 86_400_000;
const inscriptionIdPattern = /^[0-9a-f]{64}i\d+$/i;

interface StatusItem {
  id: string;
  chain?: unknown;
  syncedAt?: unknown;
  satpoint?: unknown;
  utxo?: unknown;
}

/** The cached record of an id; only the cache's own entries count. */
export function getAssetStatusRecord(assetId: string): Record<string, unknown> | undefined {
  return Object.hasOwn(records, assetId) ? records[assetId] : undefined;
}

function isAssetState(value: unknown): value is AssetState {
  return typeof value === "string" && (assetStates as readonly string[]).includes(value);
}

function isActionKind(value: unknown): value is AssetActionKind {
  return typeof value === "string" && (assetActionKinds as readonly string[]).includes(value);
}

/** A state read from the item itself: synced on a known chain, or a synced inscription. */
export function deriveAssetState(item: StatusItem): AssetState {
  if (!(Number(item.syncedAt) > 0)) return "unverified";
  if (item.chain === "bitcoin" || item.chain === "solana" || item.chain === "ethereum") return "on-chain";
  const inscription =
    inscriptionIdPattern.test(item.id) &&
    typeof item.satpoint === "string" &&
    item.satpoint !== "" &&
    typeof item.utxo === "string" &&
    item.utxo !== "";
  return inscription ? "on-chain" : "unverified";
}

export function effectiveAssetState(item: StatusItem, record: Record<string, unknown> | undefined): AssetState {
  return record && isAssetState(record.state) ? record.state : deriveAssetState(item);
}

export function effectiveAssetStates(items: readonly StatusItem[]): Map<string, AssetState> {
  return new Map(items.map((item) => [item.id, effectiveAssetState(item, getAssetStatusRecord(item.id))]));
}

/** The effective state and the actions still worth showing at `now`. */
export function assetStatusView(item: StatusItem, now: number = Date.now()): AssetStatusView {
  const record = getAssetStatusRecord(item.id);
  const stored = record && Array.isArray(record.actions) ? (record.actions as unknown[]) : [];
  const actions = stored.filter((entry): entry is AssetAction => {
    if (typeof entry !== "object" || entry === null) return false;
    const action = entry as Record<string, unknown>;
    if (!isActionKind(action.type) || typeof action.at !== "number" || !Number.isFinite(action.at)) return false;
    if (action.type === "sale-24h" && now - action.at >= saleWindowMillis) return false;
    if (action.type === "transferred" && action.reviewed === true) return false;
    return true;
  });
  return { state: effectiveAssetState(item, record), actions };
}

/** The latest shown action; the first stored wins a tie. */
export function latestAssetAction(actions: readonly AssetAction[]): AssetAction | undefined {
  let latest: AssetAction | undefined;
  for (const action of actions) if (!latest || action.at > latest.at) latest = action;
  return latest;
}
