// The NFTs a Solana address owns, read by the page from a Digital Asset
// Standard JSON-RPC endpoint (Helius or the user's own), 100 per page. Also
// single-asset reads for the item info panel. Nothing partial is returned.
import { readBlockchainApiConfig } from "./blockchainApiConfig";
import { chainEndpoint } from "./chainEndpoints";
import type { InventoryProgress } from "./ethereumInventory";
import { normalizeNftTraits } from "./nftTraits";
import type { AssetInventoryItem } from "./walletImportMerge";

const maxPages = 100;
const pageSize = 100;
const assetReadMillis = 15_000;
const pageMillis = 30_000;
const base58Id = /^[1-9A-HJ-NP-Za-km-z]{32,44}$/;
const nftInterfaces = new Set(["V1_NFT", "V2_NFT", "ProgrammableNFT", "MplRoziAsset", "Custom"]);

export function isSolanaAddress(value: unknown): value is string {
  return typeof value === "string" && base58Id.test(value);
}

function record(value: unknown): Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
}

function httpUrl(value: unknown): string | null {
  if (typeof value !== "string") return null;
  try {
    const url = new URL(value);
    return url.protocol === "http:" || url.protocol === "https:" ? value : null;
  } catch {
    return null;
  }
}

/** A trimmed collection name, unless it is blank or merely an address. */
function collectionLabel(value: unknown): string | undefined {
  if (typeof value !== "string") return undefined;
  const name = value.trim();
  return name === "" || base58Id.test(name) ? undefined : name;
}

/** One DAS asset to an inventory item, or null when it is not an NFT we keep. */
export function normalizeSolanaAsset(value: unknown): AssetInventoryItem | null {
  const asset = record(value);
  const id = asset.id;
  if (!isSolanaAddress(id) || typeof asset.interface !== "string" || !nftInterfaces.has(asset.interface)) return null;
  const content = record(asset.content);
  const metadata = record(content.metadata);
  const imageUrls: string[] = [];
  const add = (candidate: unknown) => {
    const url = httpUrl(candidate);
    if (url !== null && !imageUrls.includes(url)) imageUrls.push(url);
  };
  add(record(content.links).image);
  const files = Array.isArray(content.files) ? content.files : [];
  const image = files.map(record).find((file) => typeof file.mime === "string" && file.mime.startsWith("image/"));
  if (image) {
    add(image.cdn_uri);
    add(image.uri);
  }
  const groups = Array.isArray(asset.grouping) ? asset.grouping.map(record) : [];
  const group = groups.find((entry) => entry.group_key === "collection");
  const name = typeof metadata.name === "string" && metadata.name.trim() !== "" ? metadata.name.trim() : id;
  const item: AssetInventoryItem = {
    id: `solana:${id}`,
    assetId: id,
    name,
    collection: group && typeof group.group_value === "string" ? group.group_value : null,
    imageUrl: imageUrls[0] ?? null,
    imageUrls,
    metadataUri: typeof content.json_uri === "string" ? content.json_uri : null,
    interface: asset.interface,
    compressed: record(asset.compression).compressed === true,
  };
  const collectionName = group ? collectionLabel(record(group.collection_metadata).name) : undefined;
  if (collectionName !== undefined) item.collectionName = collectionName;
  const traits = normalizeNftTraits(metadata.attributes);
  if (traits) item.traits = traits;
  return item;
}

interface Rpc {
  url: string;
  headers: Record<string, string>;
}

async function rpcTarget(): Promise<Rpc> {
  const { solana } = await readBlockchainApiConfig();
  const key = solana.apiKey.trim();
  const headers: Record<string, string> = { "Content-Type": "application/json" };
  if (solana.provider === "helius") {
    if (key === "") throw new Error("Configure a Helius API key in Settings first.");
    const url = new URL(await chainEndpoint("helius"));
    url.searchParams.set("api-key", key);
    return { url: url.toString(), headers };
  }
  if (solana.provider === "custom") {
    if (key !== "") headers.Authorization = `Bearer ${key}`;
    return { url: solana.endpoint.trim(), headers };
  }
  throw new Error("Unsupported Solana API provider.");
}

async function call(rpc: Rpc, body: unknown, millis: number, failure: string): Promise<Record<string, unknown>> {
  const response = await fetch(rpc.url, {
    method: "POST",
    headers: rpc.headers,
    body: JSON.stringify(body),
    signal: AbortSignal.timeout(millis),
  });
  if (!response.ok) throw new Error(`${failure}: HTTP ${response.status}`);
  const answer = record(await response.json());
  if (answer.error !== undefined) {
    const message = record(answer.error).message;
    throw new Error(typeof message === "string" ? message : "Solana DAS request failed.");
  }
  return answer;
}

/** Every NFT of `owner`, or one error. */
export async function loadSolanaInventory(owner: string, progress: InventoryProgress): Promise<AssetInventoryItem[]> {
  if (!isSolanaAddress(owner)) throw new Error("Invalid Solana wallet address.");
  const rpc = await rpcTarget();
  const items = new Map<string, AssetInventoryItem>();
  for (let page = 1; page <= maxPages; page += 1) {
    const answer = await call(
      rpc,
      {
        jsonrpc: "2.0",
        id: "zantro-solana-inventory",
        method: "getAssetsByOwner",
        params: {
          ownerAddress: owner,
          page,
          limit: pageSize,
          displayOptions: { showFungible: false, showCollectionMetadata: true },
        },
      },
      pageMillis,
      "Solana inventory request failed",
    );
    const entries = record(answer.result).items;
    if (!Array.isArray(entries)) throw new Error("Invalid Solana inventory response.");
    for (const entry of entries) {
      if (record(record(entry).ownership).owner !== owner) continue;
      const item = normalizeSolanaAsset(entry);
      if (item) items.set(item.id, item);
    }
    progress(page, items.size);
    if (entries.length < pageSize) return [...items.values()];
  }
  throw new Error("Solana inventory exceeded 100 pages. Import is incomplete.");
}

async function readAsset(assetId: string, withCollection: boolean): Promise<Record<string, unknown>> {
  if (!isSolanaAddress(assetId)) throw new Error("Invalid Solana asset ID.");
  const rpc = await rpcTarget();
  const params: Record<string, unknown> = { id: assetId };
  if (withCollection) params.displayOptions = { showCollectionMetadata: true };
  const answer = await call(
    rpc,
    { jsonrpc: "2.0", id: "zantro-solana-asset", method: "getAsset", params },
    assetReadMillis,
    "Solana metadata request failed",
  );
  const result = record(answer.result);
  if (result.id !== assetId) throw new Error("Solana provider returned no matching asset metadata.");
  return result;
}

/** One asset as an inventory item (the item info panel's read). */
export async function loadSolanaAsset(assetId: string): Promise<AssetInventoryItem> {
  const item = normalizeSolanaAsset(await readAsset(assetId, true));
  if (!item) throw new Error("Solana provider returned no matching NFT metadata.");
  return item;
}

/** The name of a collection asset, or undefined when it has none worth showing. */
export async function loadSolanaCollectionName(collection: string): Promise<string | undefined> {
  const result = await readAsset(collection, false);
  return collectionLabel(record(record(result.content).metadata).name);
}
