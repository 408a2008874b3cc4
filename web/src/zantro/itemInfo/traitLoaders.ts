// The info panel's trait loaders: OpenSea metadata for Ethereum items, and
// Solana metadata or OpenSea traits for Solana items. Each merges what came
// into the item in one document change, only while the item still exists
// with the same source.
import { saveRemoteThumbnail } from "../cards/remoteThumbnail";
import { fetchNftTraits, normalizeNftTraits } from "../chains/nftTraits";
import { isSolanaAddress, loadSolanaAsset, loadSolanaCollectionName } from "../chains/solanaInventory";
import { invoke } from "../invoke";
import { readSolanaNftMetadata } from "../market/syncDidaziZivari";
import { assertMarketOnline } from "../market/syncScheduler";
import type { ItemTrait, MediaRef, ProjectState, WalletSource, ZantroItem } from "../projectDocument";
import { updateProjectState } from "../zantroState";

export const ethereumMainnetIdPattern = /^ethereum:1:(0x[0-9a-fA-F]{40}):(\d+)$/;
export const solanaIdPattern = /^solana:([1-9A-HJ-NP-Za-km-z]{32,44})$/;

function trimmed(value: unknown): string {
  return typeof value === "string" ? value.trim() : "";
}

function hasTraits(item: ZantroItem): boolean {
  return Array.isArray(item.traits) && item.traits.length > 0;
}

/** Replaces the item in the document when it still exists with the same source. */
function updateItem(itemId: string, sourceId: string, change: (item: ZantroItem) => ZantroItem): void {
  updateProjectState((state: ProjectState) => {
    const current = Object.hasOwn(state.items, itemId) ? state.items[itemId] : undefined;
    if (!current || current.sourceId !== sourceId) return state;
    return { ...state, items: { ...state.items, [itemId]: change(current) } };
  });
}

// ---- OpenSea on Ethereum ----

export interface OpenSeaMerge {
  traits?: ItemTrait[];
  tokenStandard: string;
  metadataUri: string;
  picture: MediaRef | null;
}

export function mergeOpenSeaEthereum(item: ZantroItem, found: OpenSeaMerge): ZantroItem {
  const next: ZantroItem = { ...item };
  if (!hasTraits(item) && found.traits) next.traits = found.traits;
  if (found.picture) {
    next.rawThumbnail = found.picture;
    next.mime = found.picture.mime;
  }
  if (!trimmed(item.tokenStandard) && found.tokenStandard) next.tokenStandard = found.tokenStandard.toUpperCase();
  if (!trimmed(item.metadataUri) && found.metadataUri) next.metadataUri = found.metadataUri;
  return next;
}

export async function loadOpenSeaEthereum(item: ZantroItem): Promise<string> {
  const match = ethereumMainnetIdPattern.exec(item.id);
  if (!match) return "";
  assertMarketOnline();
  const [, contract, tokenId] = match;
  const reply = (await invoke<Record<string, unknown>>("opensea_ethereum_nft", { contract, tokenId })) ?? {};
  const traits = normalizeNftTraits(reply.traits);
  const images = [...new Set([trimmed(reply.display_image_url), trimmed(reply.image_url)].filter((url) => url !== ""))];
  const picture = images.length > 0 ? await saveRemoteThumbnail(`ethereum:thumbnail:${contract}:${tokenId}`, images) : null;
  updateItem(item.id, item.sourceId, (current) =>
    mergeOpenSeaEthereum(current, { traits, tokenStandard: trimmed(reply.token_standard), metadataUri: trimmed(reply.metadata_url), picture }),
  );
  return `${traits ? "Traits received." : "OpenSea returned no usable traits."} ${
    picture ? "Image saved." : "No compatible image received. Saved image retained."
  }`;
}

// ---- Solana ----

export interface SolanaFindings {
  fromSolanaMetadata: boolean;
  traits?: ItemTrait[];
  tokenStandard: string;
  metadataUri: string;
  collection: string;
  collectionName: string;
}

/** Appends traits not yet present (same type, same value as text). */
export function appendTraits(saved: readonly ItemTrait[] | undefined, found: readonly ItemTrait[]): ItemTrait[] | undefined {
  const list = [...(saved ?? [])];
  for (const trait of found) {
    if (!list.some((entry) => entry.type === trait.type && String(entry.value) === String(trait.value))) list.push(trait);
  }
  return list.length > 0 ? list : saved ? [...saved] : undefined;
}

export function mergeSolana(item: ZantroItem, found: SolanaFindings): ZantroItem {
  const next: ZantroItem = { ...item };
  if (found.traits) next.traits = appendTraits(item.traits, found.traits);
  if (found.fromSolanaMetadata) {
    if (found.tokenStandard) next.tokenStandard = found.tokenStandard;
    if (found.metadataUri) next.metadataUri = found.metadataUri;
  } else {
    if (found.tokenStandard && !trimmed(item.tokenStandard)) next.tokenStandard = found.tokenStandard;
    if (found.metadataUri && !trimmed(item.metadataUri)) next.metadataUri = found.metadataUri;
  }
  const changedCollection = found.collection !== "" && found.collection !== trimmed(item.collection);
  if (found.collection) next.collection = found.collection;
  if (found.collectionName) next.collectionName = found.collectionName;
  else if (changedCollection) delete next.collectionName;
  return next;
}

export function solanaStatus(found: SolanaFindings): string {
  if (found.traits && found.traits.length > 0) return "Metadata and traits saved.";
  if (found.tokenStandard || found.metadataUri || found.collectionName) return "Metadata saved. No traits returned.";
  return "No usable metadata or traits returned.";
}

function tokenStandardOf(value: unknown): string {
  const text = trimmed(value);
  return text.toLowerCase() === "unknown" ? "" : text;
}

/**
 * Reads the Solana metadata of a mint: the single-asset read of the Solana
 * inventory (the configured DAS provider). Tests install their own reader.
 */
export type SolanaMetadataReader = (mint: string) => Promise<Record<string, unknown>>;

export async function readSolanaAssetMetadata(mint: string): Promise<Record<string, unknown>> {
  const asset = await loadSolanaAsset(mint);
  return {
    metadataUri: asset.metadataUri ?? "",
    interface: asset.interface,
    traits: asset.traits,
    collection: asset.collection ?? "",
    collectionName: asset.collectionName ?? "",
  };
}

let solanaMetadataReader: SolanaMetadataReader = readSolanaAssetMetadata;
export function setSolanaMetadataReader(reader: SolanaMetadataReader): void {
  solanaMetadataReader = reader;
}

/** The display name of a collection address; any failure just means no name. */
async function lookedUpCollectionName(collection: string): Promise<string> {
  if (!isSolanaAddress(collection)) return "";
  try {
    return trimmed(await loadSolanaCollectionName(collection));
  } catch {
    return "";
  }
}

export async function loadSolana(item: ZantroItem, source: WalletSource | undefined, kind: "metadata" | "opensea"): Promise<string> {
  const match = solanaIdPattern.exec(item.id);
  if (!match) return "";
  assertMarketOnline();
  const mint = match[1];
  let found: SolanaFindings;
  if (kind === "metadata") {
    const reply = await solanaMetadataReader(mint);
    const metadataUri = trimmed(reply.metadataUri);
    let traits = normalizeNftTraits(reply.traits) ?? (Array.isArray(reply.traits) ? (reply.traits as ItemTrait[]) : undefined);
    if (!traits || traits.length === 0) {
      const address = metadataUri || trimmed(item.metadataUri);
      traits = address ? await fetchNftTraits(address) : undefined;
    }
    const collection = trimmed(reply.collection);
    found = {
      fromSolanaMetadata: true,
      traits,
      tokenStandard: tokenStandardOf(reply.interface),
      metadataUri,
      collection,
      collectionName:
        trimmed(reply.collectionName) ||
        (collection === "" || collection === trimmed(item.collection) ? trimmed(item.collectionName) : "") ||
        (await lookedUpCollectionName(collection || trimmed(item.collection))),
    };
  } else {
    const owner = trimmed(source?.address);
    // Pages through the owner's wallet on OpenSea until the item is found, then reads that NFT.
    const nft = (await readSolanaNftMetadata(item.id, owner)) ?? {};
    found = {
      fromSolanaMetadata: false,
      traits: normalizeNftTraits(nft.traits),
      tokenStandard: tokenStandardOf(nft.token_standard),
      metadataUri: trimmed(nft.metadata_url),
      collection: "",
      collectionName: trimmed(item.collectionName) || (await lookedUpCollectionName(trimmed(item.collection))),
    };
  }
  updateItem(item.id, item.sourceId, (current) => mergeSolana(current, found));
  return solanaStatus(found);
}
