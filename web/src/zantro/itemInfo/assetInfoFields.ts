// The fields the workspace knows about one item, with their labels: the info
// panel draws its rows from the same rules, and panels that list items (the
// counter, data access) take the whole field set.
import { assetStateLabels, effectiveAssetState, getAssetStatusRecord } from "../records/assetStatus";
import { getAssetCategoriesOf } from "../records/assetCategories";
import { getPersonalRecord } from "../records/assetPersonalRecords";
import { evmNetworkByKey, evmNetworkOfId, evmNetworks } from "../evmNetworks";
import type { ProjectState, WalletSource, ZantroItem } from "../projectDocument";

export interface AssetInfoField {
  label: string;
  value: string;
}

function text(value: unknown): string {
  if (typeof value === "string") return value;
  if (typeof value === "number" && Number.isFinite(value)) return String(value);
  return "";
}

/** The item's chain: its own, else the chain its (or its source's) id names, else Bitcoin. */
export function infoChain(item: ZantroItem, source?: WalletSource | null): string {
  if (typeof item.chain === "string" && item.chain !== "") return item.chain;
  const ids = [item.id, typeof source?.id === "string" ? source.id : ""];
  if (ids.some((id) => id.startsWith("stacks:"))) return "stacks";
  if (ids.some((id) => id.startsWith("solana:"))) return "solana";
  const network = evmNetworkOfId(ids[0]) ?? evmNetworkOfId(ids[1]);
  return network ? network.key : "bitcoin";
}

export function isEvmChain(chain: string): boolean {
  return evmNetworkByKey(chain) !== undefined;
}

export function blockchainName(chain: string): string {
  const network = evmNetworkByKey(chain);
  if (network) return network.name;
  return chain === "" ? "" : chain[0].toUpperCase() + chain.slice(1);
}

const tokenIdKeys = ["ethereum", "base", "optimism", "polygon", "robinhood", "cronos", "bsc"];

/** Contract and token of an exact EVM token id ("base:8453:0x…40 lower hex…:123"), else none. */
export function evmTokenParts(id: string): { contract: string; tokenId: string } | undefined {
  const match = /^([a-z]+):(\d+):(0x[0-9a-f]{40}):(\d+)$/.exec(id);
  if (!match || !tokenIdKeys.includes(match[1])) return undefined;
  const network = evmNetworks.find((entry) => entry.key === match[1]);
  if (!network || String(network.id) !== match[2]) return undefined;
  return { contract: match[3], tokenId: match[4] };
}

/** The id without its chain key and colon ("ethereum:1:0x…:7" → "1:0x…:7"). */
export function assetIdentifier(id: string, chain: string): string {
  return id.startsWith(`${chain}:`) ? id.slice(chain.length + 1) : id;
}

export function isDraftItem(state: ProjectState, itemId: string): boolean {
  if (Object.hasOwn(state.drafts, itemId)) return true;
  return Object.values(state.drafts).some((draft) => Array.isArray(draft?.itemIds) && draft.itemIds.includes(itemId));
}

export function formatSyncTime(syncedAt: unknown): string {
  const at = Number(syncedAt);
  return at > 0 ? new Date(at).toLocaleString() : "";
}

/** Every field of the item in display order; an empty value is "". */
export function assetInfoFields(state: ProjectState, item: ZantroItem, source?: WalletSource): AssetInfoField[] {
  const chain = infoChain(item, source);
  const status = effectiveAssetState(item, getAssetStatusRecord(item.id));
  const personal = getPersonalRecord(item.id);
  const fields: AssetInfoField[] = [
    { label: "Blockchain", value: blockchainName(chain) },
    { label: "State", value: assetStateLabels[status] },
    { label: "Wallet", value: text(source?.label) },
    { label: "Collection", value: text(item.collection).trim() },
    { label: "Name", value: text(item.name) || text(item.label) },
    { label: "Type", value: chain === "bitcoin" ? "Ordinal" : "NFT" },
  ];
  if (chain === "bitcoin") {
    fields.push(
      { label: "Inscription Number", value: text(item.number) },
      { label: "Inscription ID", value: item.id },
      { label: "UTXO", value: text(item.utxo) },
      { label: "Satpoint", value: text(item.satpoint) },
      { label: "Offset", value: text(item.offset) },
      { label: "Postage", value: text(item.postage) },
      { label: "Serial", value: text(item.serial) },
      { label: "Slots", value: text(item.slotCount) },
    );
  }
  if (chain === "solana") fields.push({ label: "Mint Address", value: item.id.replace(/^solana:/, "") });
  if (chain === "stacks" || isEvmChain(chain)) fields.push({ label: "Asset Identifier", value: assetIdentifier(item.id, chain) });
  const draft = status === "draft" || isDraftItem(state, item.id);
  fields.push(
    { label: "Owner Wallet", value: text(source?.address) },
    { label: "MIME", value: text(item.mime) },
    { label: "Last Wallet Sync", value: formatSyncTime(item.syncedAt) },
    { label: "Planned Price", value: personal.plannedPrice },
    { label: "Planned Price Currency", value: personal.currency },
    { label: "Creator Resale Royalty (%)", value: personal.royaltyPercent },
    { label: "Asset Categories", value: getAssetCategoriesOf(item.id).join(", ") },
    { label: "Draft Mode", value: draft ? "Yes" : "No" },
  );
  return fields;
}

export interface PersonalRecordValues {
  plannedPrice: string;
  currency: string;
  royaltyPercent: string;
}

/** What the record stores know about the item, handed in by callers that read many items at once. */
export interface AssetRecordValues {
  /** Effective status state (for example "unverified"). */
  state: string;
  personal?: PersonalRecordValues | null;
  categories?: readonly string[];
}

export type AssetFieldValue = string | number | string[] | null;
export type AssetInfoRecord = Record<string, AssetFieldValue>;

/** Ids of every draft root and member of the document. */
export function draftItemIds(state: ProjectState): Set<string> {
  const ids = new Set<string>();
  for (const [rootId, draft] of Object.entries(state.drafts)) {
    ids.add(rootId);
    if (draft && typeof draft.rootId === "string") ids.add(draft.rootId);
    if (draft && Array.isArray(draft.itemIds)) for (const id of draft.itemIds) ids.add(id);
  }
  return ids;
}

const textOrNull = (value: unknown): string | null => (typeof value === "string" && value !== "" ? value : null);
const numberOrNull = (value: unknown): number | null => (typeof value === "number" && Number.isFinite(value) ? value : null);

/**
 * The same fields by key with typed values, for formulas and scoped queries
 * (the Counter, the data scopes). Fields a chain does not have are null.
 */
export function assetInfoRecord(
  item: ZantroItem,
  source: WalletSource | null | undefined,
  records: AssetRecordValues,
  inDraft: boolean,
): AssetInfoRecord {
  const chain = infoChain(item, source);
  const bitcoin = chain === "bitcoin";
  const collection = typeof item.collection === "string" ? item.collection.trim() : "";
  const personal = records.personal ?? null;
  return {
    blockchain: chain,
    state: records.state,
    wallet: textOrNull(source?.label),
    collection: collection === "" ? null : collection,
    name: textOrNull(item.name) ?? textOrNull(item.label),
    type: bitcoin ? "Ordinal" : "NFT",
    number: bitcoin ? numberOrNull(item.number) : null,
    inscriptionId: bitcoin ? item.id : null,
    utxo: bitcoin ? textOrNull(item.utxo) : null,
    satpoint: bitcoin ? textOrNull(item.satpoint) : null,
    offset: bitcoin ? numberOrNull(item.offset) : null,
    postage: bitcoin ? numberOrNull(item.postage) : null,
    serial: bitcoin ? textOrNull(item.serial) : null,
    slots: bitcoin ? numberOrNull(item.slotCount) : null,
    mint: chain === "solana" ? item.id.replace(/^solana:/, "") : null,
    assetId: chain !== "bitcoin" && chain !== "solana" ? item.id.slice(item.id.indexOf(":") + 1) : null,
    owner: textOrNull(source?.address),
    mime: textOrNull(item.mime),
    synced: typeof item.syncedAt === "number" && item.syncedAt > 0 ? new Date(item.syncedAt).toISOString() : null,
    plannedPrice: personal ? textOrNull(personal.plannedPrice) : null,
    currency: personal ? textOrNull(personal.currency) : null,
    royalty: personal ? textOrNull(personal.royaltyPercent) : null,
    categories: [...(records.categories ?? [])],
    draft: records.state === "draft" || inDraft ? "Yes" : "No",
  };
}
