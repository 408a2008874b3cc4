// The NFTs an EVM address owns on one network, page by page: Ethereum with
// Alchemy or a custom endpoint is fetched here; every other case goes through
// the back end's load_evm_nft_page. Nothing partial is ever returned.
import { invoke } from "../invoke";
import { evmNetworkByKey } from "../evmNetworks";
import type { ItemTrait } from "../projectDocument";
import { readBlockchainApiConfig } from "./blockchainApiConfig";
import { chainEndpoint } from "./chainEndpoints";
import { evmApiKey, evmNftProvider } from "./evmApiRouting";
import { normalizeNftTraits } from "./nftTraits";

export interface EvmInventoryItem {
  id: string;
  contractAddress: string;
  tokenId: string;
  name: string;
  collection: string | null;
  imageUrl: string | null;
  imageUrls: string[];
  metadataUri: string | null;
  traits?: ItemTrait[];
  tokenType: "ERC721" | "ERC1155";
}

export type InventoryProgress = (page: number, count: number) => void;

const maxPages = 100;
const pageMillis = 30_000;
const evmAddress = /^0x[0-9a-fA-F]{40}$/;
const loopbackHosts = new Set(["localhost", "127.0.0.1", "[::1]"]);

function record(value: unknown): Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
}

function nonBlank(value: unknown): string | null {
  return typeof value === "string" && value.trim() !== "" ? value.trim() : null;
}

/** An inline image or an absolute http(s) URL, trimmed; else null. */
export function usableImageUrl(value: unknown): string | null {
  if (typeof value !== "string") return null;
  const url = value.trim();
  if (/^data:image\/(png|jpeg|webp|gif|avif);base64,/i.test(url) || /^data:image\/svg\+xml/i.test(url)) return url;
  try {
    const parsed = new URL(url);
    return parsed.protocol === "http:" || parsed.protocol === "https:" ? url : null;
  } catch {
    return null;
  }
}

/** A decimal or 0x-hexadecimal token id in decimal, via BigInt; else null. */
export function decimalTokenId(value: unknown): string | null {
  if (typeof value !== "string") return null;
  if (/^[0-9]+$/.test(value) || /^0x[0-9a-fA-F]+$/.test(value)) return BigInt(value).toString(10);
  return null;
}

/** One Alchemy-shaped entry to an inventory item, or null when it is not an NFT we can keep. */
export function normalizeEvmNft(entry: unknown, networkKey: string): EvmInventoryItem | null {
  const nft = record(entry);
  const contract = record(nft.contract);
  const address = typeof contract.address === "string" ? contract.address : "";
  const tokenId = decimalTokenId(nft.tokenId);
  const tokenType = nft.tokenType;
  if (!evmAddress.test(address) || tokenId === null || (tokenType !== "ERC721" && tokenType !== "ERC1155")) {
    return null;
  }
  const network = evmNetworkByKey(networkKey);
  if (!network) return null;
  const contractAddress = address.toLowerCase();
  const image = record(nft.image);
  const raw = record(nft.raw);
  const metadata = record(raw.metadata);
  const imageUrls: string[] = [];
  for (const candidate of [
    image.cachedUrl,
    image.thumbnailUrl,
    image.pngUrl,
    image.originalUrl,
    metadata.image,
    metadata.image_url,
  ]) {
    const url = usableImageUrl(candidate);
    if (url !== null && !imageUrls.includes(url)) imageUrls.push(url);
  }
  const collection =
    nonBlank(record(nft.collection).name) ?? nonBlank(record(contract.openSeaMetadata).collectionName) ?? nonBlank(contract.name);
  const item: EvmInventoryItem = {
    id: `${network.key}:${network.id}:${contractAddress}:${tokenId}`,
    contractAddress,
    tokenId,
    name: nonBlank(nft.name) ?? `Token #${tokenId}`,
    collection,
    imageUrl: imageUrls[0] ?? null,
    imageUrls,
    metadataUri: typeof raw.tokenUri === "string" ? raw.tokenUri : null,
    tokenType,
  };
  const traits = normalizeNftTraits(metadata.attributes);
  if (traits) item.traits = traits;
  return item;
}

/** A Moralis v2.2 page in the Alchemy shape the normaliser reads. */
export function moralisToAlchemy(page: unknown): Record<string, unknown> {
  const answer = record(page);
  const converted: Record<string, unknown> = { pageKey: answer.cursor };
  if (Array.isArray(answer.result)) {
    converted.ownedNfts = answer.result.map((value) => {
      const entry = record(value);
      const metadata = entry.normalized_metadata;
      return {
        contract: { address: entry.token_address, name: entry.name },
        tokenId: entry.token_id,
        tokenType: typeof entry.contract_type === "string" ? entry.contract_type.replace("-", "") : entry.contract_type,
        name: record(metadata).name,
        raw: { tokenUri: entry.token_uri, metadata },
      };
    });
  }
  return converted;
}

type PageFetch = (pageKey: string | null) => Promise<unknown>;

async function ownPageFetch(owner: string, base: string, path: string, bearer: string | null): Promise<PageFetch> {
  return async (pageKey) => {
    const url = new URL(`${base}${path}`);
    url.searchParams.set("owner", owner);
    url.searchParams.set("withMetadata", "true");
    url.searchParams.set("pageSize", "100");
    if (pageKey !== null) url.searchParams.set("pageKey", pageKey);
    const headers: Record<string, string> = {};
    if (bearer) headers.Authorization = `Bearer ${bearer}`;
    const response = await fetch(url, { headers, signal: AbortSignal.timeout(pageMillis) });
    if (!response.ok) throw new Error(`Ethereum NFT inventory request failed: HTTP ${response.status}`);
    return response.json();
  };
}

async function pageSource(owner: string, networkKey: string): Promise<PageFetch> {
  const network = evmNetworkByKey(networkKey);
  if (!network) throw new Error("Unsupported Ethereum API provider.");
  const config = await readBlockchainApiConfig();
  const provider = evmNftProvider(networkKey, config);
  if (provider === "moralis" || networkKey !== "ethereum") {
    const key = evmApiKey(networkKey, config);
    if (key === "") {
      throw new Error(
        `Enter a ${provider === "moralis" ? "Moralis" : "Alchemy"} API key for ${network.name} in Settings.`,
      );
    }
    return async (pageKey) => {
      const page = await invoke("load_evm_nft_page", { chainId: network.id, apiKey: key, owner, pageKey, provider });
      return provider === "moralis" ? moralisToAlchemy(page) : page;
    };
  }
  if (config.ethereum.provider === "alchemy") {
    const key = config.ethereum.apiKey.trim();
    if (key === "") throw new Error("Configure an Alchemy API key in Settings first.");
    const base = await chainEndpoint("alchemy-nft-ethereum");
    return ownPageFetch(owner, base, `/nft/v3/${encodeURIComponent(key)}/getNFTsForOwner`, null);
  }
  if (config.ethereum.provider === "custom") {
    const endpoint = config.ethereum.endpoint.trim();
    if (endpoint === "") throw new Error("Configure a custom Ethereum NFT API endpoint.");
    let url: URL;
    try {
      url = new URL(endpoint);
    } catch {
      throw new Error("Custom Ethereum endpoint must use HTTPS.");
    }
    if (!(url.protocol === "https:" || (url.protocol === "http:" && loopbackHosts.has(url.hostname)))) {
      throw new Error("Custom Ethereum endpoint must use HTTPS.");
    }
    return ownPageFetch(owner, endpoint, "", config.ethereum.apiKey.trim() || null);
  }
  throw new Error("Unsupported Ethereum API provider.");
}

function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  const message = record(error).message;
  return typeof message === "string" ? message : "Ethereum NFT API request failed.";
}

/** Every NFT of `owner` on the network, or one error. */
export async function loadEvmInventory(
  owner: string,
  progress: InventoryProgress,
  networkKey = "ethereum",
): Promise<EvmInventoryItem[]> {
  if (!evmAddress.test(owner)) throw new Error("Invalid Ethereum wallet address.");
  if (networkKey === "robinhood") throw new Error("NFT inventory is unavailable for Robinhood Chain.");
  const fetchPage = await pageSource(owner, networkKey);
  const items = new Map<string, EvmInventoryItem>();
  const seenCursors = new Set<string>();
  let pageKey: string | null = null;
  for (let page = 1; page <= maxPages; page += 1) {
    const answer = record(await fetchPage(pageKey));
    if (answer.error !== undefined) throw new Error(errorText(answer.error));
    if (!Array.isArray(answer.ownedNfts)) throw new Error("Invalid Ethereum NFT inventory response.");
    for (const entry of answer.ownedNfts) {
      const item = normalizeEvmNft(entry, networkKey);
      if (item) items.set(item.id, item);
    }
    progress(page, items.size);
    const next = answer.pageKey;
    if (typeof next !== "string" || next === "") return [...items.values()];
    if (seenCursors.has(next)) throw new Error("Ethereum NFT API returned a repeated pagination cursor.");
    seenCursors.add(next);
    pageKey = next;
  }
  throw new Error("Ethereum NFT inventory exceeded 100 pages. Import is incomplete.");
}
