// TRC-721 NFTs of a TRON address through the back end's load_tron_nft_page:
// the holdings list names the collections, then each collection is read
// page by page. Reads are bounded (10,000 records each, 20,000 NFTs in all)
// and all-or-nothing.
import { invoke } from "../invoke";

export interface TronInventoryItem {
  id: string;
  contract: string;
  tokenId: string;
  name: string;
  collection: string;
  imageUrls: string[];
  metadataUri?: string;
}

const pageSize = 50;
const maxRecords = 10_000;
const maxItems = 20_000;
const tronAddress = /^T[1-9A-HJ-NP-Za-km-z]{33}$/;

export function isTronAddress(value: unknown): value is string {
  return typeof value === "string" && tronAddress.test(value);
}

function record(value: unknown): Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
}

function isCount(value: unknown): value is number {
  return typeof value === "number" && Number.isSafeInteger(value) && value >= 0;
}

async function readAll(owner: string, apiKey: string, contract: string | null, each: (entry: unknown) => void) {
  for (let start = 0; start < maxRecords; start += pageSize) {
    const answer = record(await invoke("load_tron_nft_page", { owner, apiKey, contract, start }));
    if (answer.code !== 200 || !Array.isArray(answer.data) || !isCount(answer.total)) {
      throw new Error("Invalid TRONSCAN inventory response.");
    }
    const total = answer.rangeTotal !== undefined ? answer.rangeTotal : answer.total;
    if (!isCount(total) || total > maxRecords) {
      throw new Error("TRONSCAN inventory exceeds the 10,000-record page limit. No partial inventory was imported.");
    }
    for (const entry of answer.data) each(entry);
    if (start + answer.data.length >= total) return;
    if (answer.data.length === 0) throw new Error("TRONSCAN returned an incomplete page. Retry the inventory request.");
  }
  throw new Error("TRONSCAN inventory limit reached. No partial inventory was imported.");
}

/** One contract page entry to an item, or null for another owner or a bad token id. */
export function normalizeTronNft(entry: unknown, owner: string, contract: string, collection: string) {
  const nft = record(entry);
  if (nft.owner_address !== owner || typeof nft.token_id !== "string" || !/^[0-9]{1,78}$/.test(nft.token_id)) {
    return null;
  }
  const tokenId = BigInt(nft.token_id).toString(10);
  const imageUrls: string[] = [];
  for (const candidate of [nft.token_imageInnerUrl, nft.token_image]) {
    if (typeof candidate === "string" && /^https?:\/\//i.test(candidate) && !imageUrls.includes(candidate)) {
      imageUrls.push(candidate);
    }
  }
  const item: TronInventoryItem = {
    id: `tron:mainnet:${contract}:${tokenId}`,
    contract,
    tokenId,
    name: typeof nft.token_name === "string" && nft.token_name.trim() !== "" ? nft.token_name : `Token #${tokenId}`,
    collection,
    imageUrls,
  };
  if (typeof nft.token_url === "string") item.metadataUri = nft.token_url;
  return item;
}

export async function loadTronInventory(
  owner: string,
  apiKey: string,
  progress: (text: string) => void,
): Promise<TronInventoryItem[]> {
  if (!isTronAddress(owner)) throw new Error("Enter a valid TRON Mainnet address.");
  const collections: { contract: string; name: string }[] = [];
  await readAll(owner, apiKey, null, (value) => {
    const entry = record(value);
    if (entry.tokenType === "trc721" && isTronAddress(entry.tokenId)) {
      collections.push({ contract: entry.tokenId, name: typeof entry.tokenName === "string" ? entry.tokenName : entry.tokenId });
    }
  });
  const items = new Map<string, TronInventoryItem>();
  for (const collection of collections) {
    progress(`Reading ${collection.name} · ${items.size} NFTs found…`);
    await readAll(owner, apiKey, collection.contract, (entry) => {
      const item = normalizeTronNft(entry, owner, collection.contract, collection.name);
      if (!item) return;
      items.set(item.id, item);
      if (items.size > maxItems) {
        throw new Error("TRON inventory exceeds the 20,000-NFT limit. No partial inventory was imported.");
      }
    });
  }
  return [...items.values()];
}
