// The NFTs a Stacks address holds, read by the page from the Hiro Stacks API
// 50 per page, and the per-item metadata enrichment the dialog runs before an
// import. Nothing partial is returned; enrichment never fails.
import { chainEndpoint } from "./chainEndpoints";
import type { InventoryProgress } from "./ethereumInventory";
import { normalizeNftTraits } from "./nftTraits";
import type { AssetInventoryItem } from "./walletImportMerge";

const maxPages = 100;
const pageSize = 50;
const pageMillis = 15_000;
const enrichMillis = 5_000;
const stacksAddress = /^SP[0-9A-HJKMNP-TV-Z]{20,39}$/;
const contractId = /^(SP[0-9A-HJKMNP-TV-Z]{20,39})\.[A-Za-z0-9_-]{1,128}$/;

export function isStacksAddress(value: unknown): value is string {
  return typeof value === "string" && stacksAddress.test(value);
}

function record(value: unknown): Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
}

/** The display name of a holding: "<asset name> #<n>" for a uint value, else the identifier. */
export function stacksHoldingName(identifier: string, repr: string): string {
  const number = /^u([0-9]+)$/.exec(repr);
  if (!number) return identifier;
  const cut = identifier.lastIndexOf("::");
  return `${cut >= 0 ? identifier.slice(cut + 2) : identifier} #${number[1]}`;
}

/** Every NFT of `owner`, or one error. */
export async function loadStacksInventory(owner: string, progress: InventoryProgress): Promise<AssetInventoryItem[]> {
  if (!isStacksAddress(owner)) throw new Error("Invalid Stacks mainnet address.");
  const base = await chainEndpoint("hiro");
  const items = new Map<string, AssetInventoryItem>();
  for (let page = 1; page <= maxPages; page += 1) {
    const url = new URL(`${base}/extended/v1/tokens/nft/holdings`);
    url.searchParams.set("principal", owner);
    url.searchParams.set("limit", String(pageSize));
    url.searchParams.set("offset", String((page - 1) * pageSize));
    const response = await fetch(url, { signal: AbortSignal.timeout(pageMillis) });
    if (!response.ok) throw new Error(`Stacks inventory request failed: HTTP ${response.status}`);
    const answer = record(await response.json());
    if (!Array.isArray(answer.results)) throw new Error("Invalid Stacks inventory response.");
    for (const value of answer.results) {
      const entry = record(value);
      const repr = record(entry.value).repr;
      if (typeof entry.asset_identifier !== "string" || typeof repr !== "string" || repr === "") continue;
      const assetId = `${entry.asset_identifier}:${repr}`;
      items.set(`stacks:${assetId}`, {
        id: `stacks:${assetId}`,
        assetId,
        name: stacksHoldingName(entry.asset_identifier, repr),
        collection: entry.asset_identifier,
        imageUrl: null,
        imageUrls: [],
        metadataUri: null,
        interface: "Stacks NFT",
        compressed: false,
      });
    }
    progress(page, items.size);
    const total = answer.total;
    if (answer.results.length < pageSize || (typeof total === "number" && page * pageSize >= total)) {
      return [...items.values()];
    }
  }
  throw new Error("Stacks inventory exceeded 100 pages. Import is incomplete.");
}

/** An ipfs:// or http(s) link as a fetchable address; anything else gives null. */
export async function resolveStacksLink(value: unknown): Promise<string | null> {
  if (typeof value !== "string") return null;
  if (value.startsWith("ipfs://")) {
    const gateway = await chainEndpoint("ipfs-gateway");
    return `${gateway}/ipfs/${value.slice("ipfs://".length).replace(/^ipfs\//, "")}`;
  }
  try {
    const url = new URL(value);
    return url.protocol === "http:" || url.protocol === "https:" ? value : null;
  } catch {
    return null;
  }
}

/** The item with the name, image, metadata URI and traits Hiro knows; unchanged on any failure. */
export async function enrichStacksItem(item: AssetInventoryItem): Promise<AssetInventoryItem> {
  const split = /^(.*):u([0-9]+)$/.exec(item.assetId);
  if (!split) return item;
  const contract = split[1].split("::")[0];
  if (!contractId.test(contract)) return item;
  try {
    const base = await chainEndpoint("hiro");
    const response = await fetch(`${base}/metadata/v1/nft/${contract}/${split[2]}`, {
      signal: AbortSignal.timeout(enrichMillis),
    });
    if (!response.ok) return item;
    const answer = record(await response.json());
    const metadata = record(answer.metadata);
    const image = await resolveStacksLink(metadata.image);
    const enriched: AssetInventoryItem = {
      ...item,
      name: typeof metadata.name === "string" && metadata.name.trim() !== "" ? metadata.name.trim() : item.name,
      imageUrl: image,
      imageUrls: image ? [image] : [],
      metadataUri: await resolveStacksLink(answer.token_uri),
    };
    const traits = normalizeNftTraits(metadata.attributes);
    if (traits) enriched.traits = traits;
    return enriched;
  } catch {
    return item;
  }
}
