// The fields the workspace knows about one item, with their labels: the info
// panel draws its rows from the same rules, and panels that list items (the
// counter, data access) take the whole field set.
import { assetStateLabels, effectiveAssetState, getAssetStatusRecord } from "../assetStatus";
import { getAssetCategoriesOf } from "../assetCategories";
import { getPersonalRecord } from "../assetPersonalRecords";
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
export function infoChain(item: ZantroItem, source?: WalletSource): string {
  if (typeof item.chain === "string" && item.chain !== "") return item.chain;
  const ids = [item.id, source?.id ?? ""];
  if (ids.some((id) => id.startsWith("stacks:"))) return "stacks";
  if (ids.some((id) => id.startsWith("solana:"))) return "solana";
  const network = evmNetworkOfId(item.id) ?? evmNetworkOfId(source?.id ?? "");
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
