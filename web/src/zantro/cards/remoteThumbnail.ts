// Downloads the first usable picture of a list of addresses into the media
// store. The addresses come from outside metadata, so the page never lets
// them reach the user's own machine or network, sends no cookies and no
// referrer, and bounds every attempt in time and size while the body arrives.
import type { MediaRef } from "../projectDocument";
import { bytesToBase64 } from "../base64";
import { readMediaRecord, writeMediaText } from "../records/localAssetDb";

export const thumbnailDeadlineMs = 15_000;
// Larger pictures are refused: the media store keeps whole records in memory.
export const thumbnailMaxBytes = 10 * 1024 * 1024;
export const acceptedPictureTypes: ReadonlySet<string> = new Set([
  "image/png",
  "image/jpeg",
  "image/webp",
  "image/gif",
  "image/avif",
  "image/svg+xml",
]);

/** Announced on the window with the key of every saved picture, so each view of that key reloads. */
export const mediaRecordSavedEvent = "zantro:media-record-saved";

export interface RemoteThumbnailOptions {
  /**
   * Hosts (as `URL.host`, "127.0.0.1:4567") that may be fetched although
   * they are local. Only tests pass it, for their loopback fake.
   */
  allowHosts?: readonly string[];
}

function isPrivateIPv4(host: string): boolean {
  const parts = host.split(".").map(Number);
  if (parts.length !== 4 || parts.some((part) => !Number.isInteger(part) || part < 0 || part > 255)) return false;
  const [a, b] = parts;
  return (
    a === 0 || // unspecified and "this network"
    a === 10 ||
    a === 127 ||
    (a === 100 && b >= 64 && b <= 127) || // shared address space
    (a === 169 && b === 254) ||
    (a === 172 && b >= 16 && b <= 31) ||
    (a === 192 && b === 168)
  );
}

function isPrivateIPv6(host: string): boolean {
  const bare = host.replace(/^\[|\]$/g, "").toLowerCase();
  if (bare === "::" || bare === "::1") return true;
  const mapped = /^::ffff:(\d+\.\d+\.\d+\.\d+)$/.exec(bare);
  if (mapped) return isPrivateIPv4(mapped[1]);
  // The URL parser writes a mapped IPv4 address in hexadecimal groups.
  const mappedHex = /^::ffff:([0-9a-f]{1,4}):([0-9a-f]{1,4})$/.exec(bare);
  if (mappedHex) {
    const high = parseInt(mappedHex[1], 16);
    const low = parseInt(mappedHex[2], 16);
    return isPrivateIPv4(`${high >> 8}.${high & 255}.${low >> 8}.${low & 255}`);
  }
  return /^f[cd][0-9a-f]{0,2}:/.test(bare) || /^fe[89ab][0-9a-f]?:/.test(bare);
}

/** Whether a web address points at this machine or a private, link-local or unspecified host. */
export function isLocalHost(url: URL): boolean {
  const host = url.hostname.toLowerCase().replace(/\.$/, "");
  if (host === "localhost" || host.endsWith(".localhost")) return true;
  if (host.startsWith("[")) return isPrivateIPv6(host);
  return isPrivateIPv4(host);
}

function fetchable(address: string, options: RemoteThumbnailOptions): URL | null {
  let url: URL;
  try {
    url = new URL(address);
  } catch {
    return null;
  }
  if (url.protocol === "data:") return url;
  if (url.protocol !== "https:" && url.protocol !== "http:") return null;
  if (isLocalHost(url) && !(options.allowHosts ?? []).includes(url.host)) return null;
  return url;
}

// Reads the body chunk by chunk, giving up as soon as it grows past the cap.
async function readCapped(response: Response): Promise<Uint8Array | null> {
  if (!response.body) {
    const whole = new Uint8Array(await response.arrayBuffer());
    return whole.byteLength <= thumbnailMaxBytes ? whole : null;
  }
  const reader = response.body.getReader();
  const chunks: Uint8Array[] = [];
  let total = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    total += value.byteLength;
    if (total > thumbnailMaxBytes) {
      await reader.cancel().catch(() => undefined);
      return null;
    }
    chunks.push(value);
  }
  const bytes = new Uint8Array(total);
  let offset = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, offset);
    offset += chunk.byteLength;
  }
  return bytes;
}

/**
 * Whether the view can decode the picture, given as the base64 text the media
 * store takes; the image is never attached to the document. The picture goes
 * to the image as a data address, which the page's own process reads: a Blob's
 * object address is served by the network process, a round trip there and
 * back for every picture.
 */
export async function pictureDecodes(mime: string, base64: string): Promise<boolean> {
  const image = new Image();
  image.src = `data:${mime};base64,${base64}`;
  try {
    await image.decode();
    return true;
  } catch {
    return false;
  }
}

interface Picture {
  mime: string;
  base64: string;
}

async function tryAddress(url: URL, signal: AbortSignal): Promise<Picture | null> {
  const response = await fetch(url, {
    credentials: "omit",
    referrerPolicy: "no-referrer",
    redirect: "follow",
    signal,
  });
  if (!response.ok) return null;
  const announced = Number(response.headers.get("content-length"));
  if (Number.isFinite(announced) && announced > thumbnailMaxBytes) {
    await response.body?.cancel().catch(() => undefined);
    return null;
  }
  const mime = (response.headers.get("content-type") ?? "").split(";")[0].trim().toLowerCase();
  if (!acceptedPictureTypes.has(mime)) {
    await response.body?.cancel().catch(() => undefined);
    return null;
  }
  const bytes = await readCapped(response);
  if (!bytes || bytes.byteLength === 0) return null;
  // Encoded once: the decode check and the store both take the text.
  const base64 = bytesToBase64(bytes);
  return (await pictureDecodes(mime, base64)) ? { mime, base64 } : null;
}

/**
 * Saves the first address that yields an accepted, decodable picture under
 * `key` and returns its reference; nothing when none does within 15 s.
 */
export async function saveRemoteThumbnail(
  key: string,
  addresses: readonly string[],
  options: RemoteThumbnailOptions = {},
): Promise<MediaRef | null> {
  const deadline = Date.now() + thumbnailDeadlineMs;
  for (const address of addresses) {
    const left = deadline - Date.now();
    if (left <= 0) break;
    const url = fetchable(address, options);
    if (!url) continue;
    // The deadline also aborts the request in flight, so a server that never
    // finishes its body cannot hold the page.
    const controller = new AbortController();
    const timer = setTimeout(() => controller.abort(), left);
    try {
      const picture = await tryAddress(url, controller.signal);
      if (!picture) continue;
      const now = Date.now();
      const reference: MediaRef = { key, mime: picture.mime, version: String(now) };
      await writeMediaText({ ...reference, updatedAt: now, base64: picture.base64 });
      window.dispatchEvent(new CustomEvent(mediaRecordSavedEvent, { detail: { key } }));
      return reference;
    } catch {
      // Network errors, aborts and store failures all move on to the next address.
    } finally {
      clearTimeout(timer);
    }
  }
  return null;
}

/** The existing reference while the store still holds its key, else a fresh download. */
export async function reuseOrSaveThumbnail(
  existing: MediaRef | null | undefined,
  key: string,
  addresses: readonly string[],
  options: RemoteThumbnailOptions = {},
): Promise<MediaRef | null> {
  if (existing?.key) {
    try {
      if ((await readMediaRecord(existing.key)) !== null) return existing;
    } catch {
      // An unreadable record is replaced like a missing one.
    }
  }
  return saveRemoteThumbnail(key, addresses, options);
}
