// The raw content of Bitcoin inscriptions, and a thumbnail where the content
// is not an image, kept in the local media store so each inscription is
// fetched and rendered once. Inscription content is untrusted: HTML is only
// ever stored as the PNG the back end's headless browser took of it, JSON and
// text only as an escaped text card, and the stored type is the declared one,
// normalised and limited to the supported list (never sniffed from the bytes).
import { errorText } from "../errorText";
import { invoke } from "../invoke";
import { readMediaRecord, writeMediaRecord, type MediaBlobRecord } from "../records/localAssetDb";
import type { MediaRef, ProjectState } from "../projectDocument";
import { updateProjectState } from "../zantroState";

export interface InscriptionItem {
  id: string;
  mime: string;
}

export type CacheResult = "image" | "other" | "unsupported";

export interface CacheSummary {
  saved: number;
  failed: number;
  skipped: number;
  images: number;
  other: number;
  errors: string[];
}

/** Throws to abort; called before every step that waits. */
export type AbortCheck = () => void;
export type CacheProgress = (done: number, total: number, failed: number) => void;

export const rawContentPrefix = "wallet:bitcoin:content:";
export const thumbnailPrefix = "wallet:bitcoin:preview:v2:";
// Any version of our own thumbnail may be replaced; other thumbnails stay.
const ownThumbnailPrefix = "wallet:bitcoin:preview:";
export const maxContentBytes = 16 * 1024 * 1024;
export const invalidContentSize = "Invalid content size";
export const rawWriteFailed = "Local RAW cache write failed";
export const thumbnailWriteFailed = "Local thumbnail cache write failed";
const recordVersion = "1";
// The batch summary names at most this many distinct failures.
const maxSummaryErrors = 4;

export const imageTypes = ["image/png", "image/jpeg", "image/webp", "image/gif", "image/avif"];
const supportedTypes = [...imageTypes, "text/html", "application/json", "text/plain", "image/svg+xml"];

/** The media type of a declared content type: before ";", trimmed, lower case. */
export function mediaTypeOf(mime: string): string {
  return mime.split(";")[0].trim().toLowerCase();
}

// The card's geometry and colours.
const cardSize = 480;
const cardMaxLines = 11;
const cardLineLength = 38;
const cardTextLength = 400;

function escapeXml(text: string): string {
  return text
    .replace(/&/g, "&amp;")
    .replace(/</g, "&lt;")
    .replace(/>/g, "&gt;")
    .replace(/"/g, "&quot;")
    .replace(/'/g, "&apos;");
}

/** The 480 × 480 SVG card that stands for JSON and plain-text content. */
export function textCardSvg(mediaType: string, text: string): string {
  // eslint-disable-next-line no-control-regex
  const flat = text.slice(0, cardTextLength).replace(/[\u0000-\u001f]/g, " ");
  const lines: string[] = [];
  for (let at = 0; at < flat.length && lines.length < cardMaxLines; at += cardLineLength) {
    lines.push(flat.slice(at, at + cardLineLength));
  }
  const label = mediaType === "application/json" ? "JSON" : "TEXT";
  const rows = lines.map(
    (line, index) =>
      `<text x="24" y="${82 + 30 * index}" fill="#e8edf3" font-family="monospace" font-size="16">${escapeXml(line)}</text>`,
  );
  return [
    `<svg xmlns="http://www.w3.org/2000/svg" width="${cardSize}" height="${cardSize}" viewBox="0 0 ${cardSize} ${cardSize}">`,
    `<rect width="${cardSize}" height="${cardSize}" fill="#1a1f27"/>`,
    `<text x="24" y="43" fill="#f7931a" font-family="monospace" font-size="22">${label}</text>`,
    ...rows,
    `</svg>`,
  ].join("");
}

function decodeBase64(text: string): Uint8Array<ArrayBuffer> {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let index = 0; index < binary.length; index += 1) bytes[index] = binary.charCodeAt(index);
  return bytes;
}

async function writeAndReadBack(
  key: string,
  mime: string,
  content: Uint8Array<ArrayBuffer> | string,
  check: AbortCheck,
  missing: string,
): Promise<MediaBlobRecord> {
  check();
  await writeMediaRecord({ key, mime, version: recordVersion, blob: new Blob([content], { type: mime }), updatedAt: Date.now() });
  check();
  const stored = await readMediaRecord(key);
  if (!stored) throw new Error(missing);
  return stored;
}

async function cachedRawContent(id: string, mediaType: string, check: AbortCheck): Promise<MediaBlobRecord> {
  const key = rawContentPrefix + id;
  check();
  const found = await readMediaRecord(key);
  if (found) return found;
  check();
  const reply = await invoke<string>("fetch_ordinal_content", { inscriptionId: id });
  const bytes = decodeBase64(reply);
  if (bytes.length === 0 || bytes.length > maxContentBytes) throw new Error(invalidContentSize);
  return writeAndReadBack(key, mediaType, bytes, check, rawWriteFailed);
}

async function cachedThumbnail(
  id: string,
  mediaType: string,
  raw: MediaBlobRecord,
  check: AbortCheck,
): Promise<MediaBlobRecord> {
  const key = thumbnailPrefix + id;
  check();
  const found = await readMediaRecord(key);
  if (found) return found;
  if (mediaType === "text/html") {
    check();
    const reply = await invoke<string>("render_ordinal_preview", { inscriptionId: id });
    return writeAndReadBack(key, "image/png", decodeBase64(reply), check, thumbnailWriteFailed);
  }
  check();
  const card = textCardSvg(mediaType, await raw.blob.text());
  return writeAndReadBack(key, "image/svg+xml", card, check, thumbnailWriteFailed);
}

function withThumbnail(state: ProjectState, id: string, reference: MediaRef): ProjectState {
  const item = state.items[id];
  if (!item) return state;
  const current = item.rawThumbnail;
  if (current && !current.key.startsWith(ownThumbnailPrefix)) return state;
  if (current && current.key === reference.key && current.mime === reference.mime && current.version === reference.version) {
    return state;
  }
  return { ...state, items: { ...state.items, [id]: { ...item, rawThumbnail: reference } } };
}

/**
 * Stores one inscription's content (and its thumbnail) unless the media
 * store has it already, and points the project item at the thumbnail.
 */
export async function cacheInscriptionContent(item: InscriptionItem, check: AbortCheck): Promise<CacheResult> {
  check();
  const mediaType = mediaTypeOf(item.mime);
  if (!supportedTypes.includes(mediaType)) return "unsupported";
  const raw = await cachedRawContent(item.id, mediaType, check);
  const isImage = imageTypes.includes(mediaType) || mediaType === "image/svg+xml";
  let reference: MediaRef;
  if (isImage) {
    reference = { key: rawContentPrefix + item.id, mime: mediaType, version: recordVersion };
  } else {
    const thumbnail = await cachedThumbnail(item.id, mediaType, raw, check);
    reference = { key: thumbnailPrefix + item.id, mime: thumbnail.mime, version: recordVersion };
  }
  check();
  updateProjectState((state) => withThumbnail(state, item.id, reference));
  return isImage ? "image" : "other";
}

/** Caches a list of inscriptions one at a time and sums up what happened. */
export async function cacheInscriptionContents(
  items: InscriptionItem[],
  progress: CacheProgress,
  check: AbortCheck,
): Promise<CacheSummary> {
  const summary: CacheSummary = { saved: 0, failed: 0, skipped: 0, images: 0, other: 0, errors: [] };
  // Insertion order of a Map keeps equal counts in the order first seen.
  const messages = new Map<string, number>();
  let done = 0;
  for (const item of items) {
    check();
    try {
      const result = await cacheInscriptionContent(item, check);
      if (result === "unsupported") {
        summary.skipped += 1;
      } else {
        summary.saved += 1;
        if (result === "image") summary.images += 1;
        else summary.other += 1;
      }
    } catch (error) {
      const message = errorText(error);
      summary.failed += 1;
      messages.set(message, (messages.get(message) ?? 0) + 1);
      console.warn("[Vorlix RAW content]", item.id, message);
    }
    check();
    done += 1;
    progress(done, items.length, summary.failed);
  }
  summary.errors = [...messages.entries()]
    .sort((a, b) => b[1] - a[1])
    .slice(0, maxSummaryErrors)
    .map(([message, count]) => `${count}× ${message}`);
  return summary;
}
