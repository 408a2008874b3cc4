// Merging a wallet import into the project document: one wallet source and
// the chosen items, as one project update (one undo step). An item of
// another wallet is never taken over, user fields are kept, nothing is
// deleted. The preparation (traits, thumbnails) runs before the update and
// only stores media records.
import type { EvmNetwork } from "../evmNetworks";
import { readMediaRecord } from "../records/localAssetDb";
import type { ItemTrait, MediaRef, ProjectState, WalletSource, ZantroItem } from "../projectDocument";
import { getProjectState, updateProjectState } from "../zantroState";
import type { EvmInventoryItem } from "./ethereumInventory";
import { cacheThumbnail } from "./ethereumThumbnail";
import { fetchNftTraits } from "./nftTraits";

export type EvmWalletLabel = "MetaMask" | "Trust Wallet" | "Coinbase Wallet" | "Ronin Wallet";
export type SolanaWalletLabel = "Phantom" | "Trust Wallet" | "Coinbase Wallet";

export type NftConnection =
  | { kind: "evm"; network: EvmNetwork; address: string; wallet: EvmWalletLabel }
  | { kind: "solana"; address: string; wallet: SolanaWalletLabel }
  | { kind: "stacks"; address: string };

/** Solana and Stacks inventory items. */
export interface AssetInventoryItem {
  id: string;
  assetId: string;
  name: string;
  collection: string | null;
  collectionName?: string;
  imageUrl: string | null;
  imageUrls: string[];
  metadataUri: string | null;
  traits?: ItemTrait[];
  interface: string;
  compressed: boolean;
}

export type InventoryItem = EvmInventoryItem | AssetInventoryItem;

export interface NftImportReceipt {
  imported: true;
  added: number;
  refreshed: number;
  conflicts: number;
  imageFailures: number;
}

export type ImportCheck = () => void;

const walletProviders: Record<string, string | undefined> = {
  "Ronin Wallet": "ronin",
  "Trust Wallet": "trustwallet",
  "Coinbase Wallet": "coinbase",
};

export function connectionChain(connection: NftConnection): string {
  return connection.kind === "evm" ? connection.network.key : connection.kind;
}

export function connectionName(connection: NftConnection): string {
  if (connection.kind === "evm") return connection.network.name;
  return connection.kind === "solana" ? "Solana" : "Stacks";
}

export interface SourceFields {
  id: string;
  label: string;
  walletProvider?: string;
  address: string;
  color: string;
}

/** The source an import writes (without its time of creation). */
export function walletSourceFor(connection: NftConnection): SourceFields {
  let source: SourceFields;
  if (connection.kind === "evm") {
    const { network, address, wallet } = connection;
    source = {
      id: `${network.key}:${network.id}:${address.toLowerCase()}`,
      label: `${wallet} ${network.name}`,
      address,
      color: network.color,
    };
    const provider = walletProviders[wallet];
    if (provider) source.walletProvider = provider;
  } else if (connection.kind === "solana") {
    source = { id: `solana:${connection.address}`, label: `${connection.wallet} Solana`, address: connection.address, color: "#9945ff" };
    const provider = walletProviders[connection.wallet];
    if (provider) source.walletProvider = provider;
  } else {
    source = { id: `stacks:${connection.address}`, label: "Xverse Stacks", address: connection.address, color: "#5546ff" };
  }
  return source;
}

function thumbnailKey(connection: NftConnection, item: InventoryItem): string {
  if (connection.kind === "evm") {
    const evm = item as EvmInventoryItem;
    if (connection.network.key === "ethereum") return `ethereum:thumbnail:${evm.contractAddress}:${evm.tokenId}`;
    return `${connection.network.key}:thumbnail:${item.id}`;
  }
  return `${connection.kind}:thumbnail:${(item as AssetInventoryItem).assetId}`;
}

interface PreparedItem {
  item: InventoryItem;
  traits: ItemTrait[] | undefined;
  thumbnail: MediaRef | null;
}

/** Step one: traits and thumbnails, item by item, before the update. */
async function prepareItems(
  connection: NftConnection,
  items: readonly InventoryItem[],
  check: ImportCheck,
  status: (text: string) => void,
  enrich: (item: AssetInventoryItem) => Promise<AssetInventoryItem>,
): Promise<{ prepared: PreparedItem[]; imageFailures: number }> {
  const prepared: PreparedItem[] = [];
  let imageFailures = 0;
  for (const [index, original] of items.entries()) {
    check();
    status(`Preparing ${connectionName(connection)} NFT ${index + 1}/${items.length}...`);
    const item = connection.kind === "stacks" ? await enrich(original as AssetInventoryItem) : original;
    const existing = getProjectState().items[item.id] as ZantroItem | undefined;
    let traits = existing?.traits && existing.traits.length > 0 ? existing.traits : item.traits;
    if (!traits && item.metadataUri) traits = await fetchNftTraits(item.metadataUri);
    let thumbnail: MediaRef | null = null;
    if (existing?.rawThumbnail && (await readMediaRecord(existing.rawThumbnail.key).catch(() => null))) {
      thumbnail = existing.rawThumbnail;
    } else {
      thumbnail = await cacheThumbnail(thumbnailKey(connection, item), item.imageUrls);
    }
    if (!thumbnail) imageFailures += 1;
    prepared.push({ item, traits, thumbnail });
  }
  return { prepared, imageFailures };
}

function nftItem(
  connection: NftConnection,
  sourceId: string,
  { item, traits, thumbnail }: PreparedItem,
  existing: ZantroItem | undefined,
  now: number,
): ZantroItem {
  const chain = connectionChain(connection);
  const written: ZantroItem = {
    id: item.id,
    chain,
    sourceId,
    explorerVisible: existing?.explorerVisible ?? true,
    label: existing?.label ?? item.name,
    name: existing?.name ?? item.name,
    collection: null,
    number: null,
    mime: thumbnail?.mime ?? existing?.mime ?? null,
    utxo: null,
    satpoint: null,
    offset: null,
    postage: null,
    vorlixSupported: false,
    vorlixKind: null,
    serial: null,
    slotCount: null,
    spec: null,
    composition: null,
    surfacePairs: [],
    rawThumbnail: thumbnail ?? existing?.rawThumbnail ?? null,
    compositionThumbnail: existing?.compositionThumbnail ?? null,
    syncedAt: now,
  };
  if (connection.kind === "evm") {
    const evm = item as EvmInventoryItem;
    written.collection = existing?.collection ?? evm.collection;
    written.tokenStandard = evm.tokenType;
  } else {
    const asset = item as AssetInventoryItem;
    written.collection = asset.collection;
    const collectionName =
      asset.collectionName ?? (existing && existing.collection === asset.collection ? existing.collectionName : undefined);
    if (collectionName !== undefined) written.collectionName = collectionName;
    const standard = asset.interface === "Unknown" && existing?.tokenStandard ? existing.tokenStandard : asset.interface;
    written.tokenStandard = standard;
  }
  const metadataUri = item.metadataUri?.trim() || existing?.metadataUri;
  if (metadataUri) written.metadataUri = metadataUri;
  if (traits) written.traits = traits;
  return written;
}

export interface NftMergeCounts {
  added: number;
  refreshed: number;
  conflicts: number;
}

/**
 * Step two as a pure change: the source (appended when missing) and the
 * items. A source-only import of an existing source returns `state` itself.
 */
export function mergeNftImport(
  state: ProjectState,
  connection: NftConnection,
  prepared: readonly PreparedItem[] | null,
  now: number,
  counts: NftMergeCounts,
): ProjectState {
  const source = walletSourceFor(connection);
  const hasSource = state.sources.some((existing) => existing.id === source.id);
  const added: WalletSource = { ...source, enabled: true, createdAt: now };
  const sources = hasSource ? state.sources : [...state.sources, added];
  if (prepared === null) return hasSource ? state : { ...state, sources };
  const chain = connectionChain(connection);
  const items = { ...state.items };
  for (const entry of prepared) {
    const existing = state.items[entry.item.id];
    if (existing && (existing.sourceId !== source.id || existing.chain !== chain)) {
      counts.conflicts += 1;
      continue;
    }
    items[entry.item.id] = nftItem(connection, source.id, entry, existing, now);
    if (existing) counts.refreshed += 1;
    else counts.added += 1;
  }
  return { ...state, sources, items };
}

export interface NftImportOutcome {
  text: string;
  receipt: NftImportReceipt | null;
}

/** The whole NFT import: preparation, one update, the success text. */
export async function importNfts(
  connection: NftConnection,
  items: readonly InventoryItem[] | null,
  options: {
    check?: ImportCheck;
    status?: (text: string) => void;
    enrich?: (item: AssetInventoryItem) => Promise<AssetInventoryItem>;
  } = {},
): Promise<NftImportOutcome> {
  const check = options.check ?? (() => {});
  const status = options.status ?? (() => {});
  const enrich = options.enrich ?? (async (item: AssetInventoryItem) => item);
  if (items !== null && items.length === 0) throw new Error("Select at least one NFT to import.");
  const { prepared, imageFailures } = items === null ? { prepared: null, imageFailures: 0 } : await prepareItems(connection, items, check, status, enrich);
  check();
  const counts: NftMergeCounts = { added: 0, refreshed: 0, conflicts: 0 };
  updateProjectState((state) => {
    check();
    counts.added = counts.refreshed = counts.conflicts = 0;
    return mergeNftImport(state, connection, prepared, Date.now(), counts);
  });
  const name = connectionName(connection);
  if (items === null) {
    return { text: connection.kind === "evm" ? `${name} wallet saved in Explorer.` : `${name} wallet imported.`, receipt: null };
  }
  return {
    text:
      `${counts.added} ${name} NFTs added, ${counts.refreshed} refreshed, ${counts.conflicts} ownership conflicts skipped. ` +
      `${imageFailures} images could not be cached. Wallet assets were not modified.`,
    receipt: { imported: true, ...counts, imageFailures },
  };
}
