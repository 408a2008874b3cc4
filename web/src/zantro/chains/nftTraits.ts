// Traits of NFT metadata: the normaliser every loader uses on an attribute
// list, and the fetch that reads a metadata document for an item that came
// without traits.
import type { ItemTrait } from "../projectDocument";
import { isLocalHost } from "../cards/remoteThumbnail";
import { chainEndpoint } from "./chainEndpoints";

const maxTraitEntries = 100;
const maxTraitTypeLength = 200;
const maxTraitValueLength = 500;
const traitFetchMillis = 5_000;
const maxTraitDocumentBytes = 524_288;

/** {type, value} pairs of an attribute list, or undefined when none counts. */
export function normalizeNftTraits(attributes: unknown): ItemTrait[] | undefined {
  if (!Array.isArray(attributes)) return undefined;
  const traits: ItemTrait[] = [];
  for (const entry of attributes.slice(0, maxTraitEntries)) {
    if (typeof entry !== "object" || entry === null) continue;
    const { trait_type: rawType, value: rawValue } = entry as Record<string, unknown>;
    if (typeof rawType !== "string") continue;
    const type = rawType.trim();
    if (type === "" || type.length > maxTraitTypeLength) continue;
    if (typeof rawValue === "number" && Number.isFinite(rawValue)) {
      traits.push({ type, value: rawValue });
    } else if (typeof rawValue === "string") {
      const value = rawValue.trim();
      if (value !== "" && value.length <= maxTraitValueLength) traits.push({ type, value });
    }
  }
  return traits.length > 0 ? traits : undefined;
}

async function readCapped(response: Response, cap: number): Promise<string | undefined> {
  const reader = response.body?.getReader();
  if (!reader) return undefined;
  const chunks: Uint8Array[] = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    size += value.byteLength;
    if (size > cap) {
      await reader.cancel();
      return undefined;
    }
    chunks.push(value);
  }
  const joined = new Uint8Array(size);
  let at = 0;
  for (const chunk of chunks) {
    joined.set(chunk, at);
    at += chunk.byteLength;
  }
  return new TextDecoder().decode(joined);
}

/** Traits read from a metadata URI (ipfs:// or https://); undefined on any failure. */
export async function fetchNftTraits(metadataUri: string): Promise<ItemTrait[] | undefined> {
  try {
    let url: string;
    const uri = metadataUri.trim();
    if (uri.startsWith("ipfs://")) {
      const gateway = await chainEndpoint("ipfs-gateway");
      url = `${gateway}/ipfs/${uri.slice("ipfs://".length).replace(/^ipfs\//, "")}`;
    } else if (uri.startsWith("https://")) {
      // The address comes from item data: it must not reach this machine or
      // the local network. The configured gateway above is not item data.
      if (isLocalHost(new URL(uri))) return undefined;
      url = uri;
    } else {
      return undefined;
    }
    const response = await fetch(url, {
      credentials: "omit",
      referrerPolicy: "no-referrer",
      redirect: "error",
      signal: AbortSignal.timeout(traitFetchMillis),
    });
    if (!response.ok) return undefined;
    const text = await readCapped(response, maxTraitDocumentBytes);
    if (text === undefined) return undefined;
    const document: unknown = JSON.parse(text);
    if (typeof document !== "object" || document === null) return undefined;
    const record = document as Record<string, unknown>;
    const properties = record.properties as Record<string, unknown> | undefined;
    return normalizeNftTraits(record.attributes ?? properties?.attributes);
  } catch {
    return undefined;
  }
}
