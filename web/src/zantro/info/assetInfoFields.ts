// The info fields of one item: the values the item view lists and that the
// Counter and the data scopes match formulas against. Pure: the record
// stores' values (state, personal record, categories) come in as arguments.
import { evmNetworkOfId } from "../evmNetworks";
import type { ProjectState, WalletSource, ZantroItem } from "../projectDocument";

/** The chain of an item: its own `chain`, else what its id or its source's id names, else bitcoin. */
export function assetChain(item: ZantroItem, source?: WalletSource | null): string {
  if (typeof item.chain === "string" && item.chain !== "") return item.chain;
  const ids = [item.id, typeof source?.id === "string" ? source.id : ""];
  if (ids.some((id) => id.startsWith("stacks:"))) return "stacks";
  if (ids.some((id) => id.startsWith("solana:"))) return "solana";
  for (const id of ids) {
    const network = evmNetworkOfId(id);
    if (network) return network.key;
  }
  return "bitcoin";
}

export interface PersonalRecordValues {
  plannedPrice: string;
  currency: string;
  royaltyPercent: string;
}

/** What the record stores know about the item. */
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

function withoutChainKey(id: string): string {
  const colon = id.indexOf(":");
  return colon < 0 ? id : id.slice(colon + 1);
}

const text = (value: unknown): string | null => (typeof value === "string" && value !== "" ? value : null);
const num = (value: unknown): number | null => (typeof value === "number" && Number.isFinite(value) ? value : null);

/**
 * The item's info fields by key. Fields a chain does not have are null
 * (Bitcoin's eight inscription fields, the Solana mint, the asset identifier).
 */
export function assetInfoFields(
  item: ZantroItem,
  source: WalletSource | null | undefined,
  records: AssetRecordValues,
  inDraft: boolean,
): AssetInfoRecord {
  const chain = assetChain(item, source);
  const bitcoin = chain === "bitcoin";
  const collection = typeof item.collection === "string" ? item.collection.trim() : "";
  const personal = records.personal ?? null;
  return {
    blockchain: chain,
    state: records.state,
    wallet: text(source?.label),
    collection: collection === "" ? null : collection,
    name: text(item.name) ?? text(item.label),
    type: bitcoin ? "Ordinal" : "NFT",
    number: bitcoin ? num(item.number) : null,
    inscriptionId: bitcoin ? item.id : null,
    utxo: bitcoin ? text(item.utxo) : null,
    satpoint: bitcoin ? text(item.satpoint) : null,
    offset: bitcoin ? num(item.offset) : null,
    postage: bitcoin ? num(item.postage) : null,
    serial: bitcoin ? text(item.serial) : null,
    slots: bitcoin ? num(item.slotCount) : null,
    mint: chain === "solana" ? item.id.replace(/^solana:/, "") : null,
    assetId: chain !== "bitcoin" && chain !== "solana" ? withoutChainKey(item.id) : null,
    owner: text(source?.address),
    mime: text(item.mime),
    synced: typeof item.syncedAt === "number" && item.syncedAt > 0 ? new Date(item.syncedAt).toISOString() : null,
    plannedPrice: personal ? text(personal.plannedPrice) : null,
    currency: personal ? text(personal.currency) : null,
    royalty: personal ? text(personal.royaltyPercent) : null,
    categories: [...(records.categories ?? [])],
    draft: records.state === "draft" || inDraft ? "Yes" : "No",
  };
}
