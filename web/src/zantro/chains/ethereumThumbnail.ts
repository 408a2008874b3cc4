// The thumbnail cache of imported NFTs: the first candidate URL that yields
// a real image within one shared deadline is stored in the media store, and
// its reference goes into the item. Never fails; no usable image is null.
import { writeMediaRecord } from "../records/localAssetDb";
import type { MediaRef } from "../projectDocument";

export const thumbnailTypes = ["image/png", "image/jpeg", "image/webp", "image/gif", "image/avif", "image/svg+xml"];
export const maxThumbnailBytes = 10_485_760;
const thumbnailDeadlineMillis = 15_000;

async function decodes(blob: Blob, mime: string): Promise<boolean> {
  // SVG has no bitmap decoder in every engine; its type and size suffice.
  if (mime === "image/svg+xml" || typeof createImageBitmap !== "function") return true;
  try {
    const bitmap = await createImageBitmap(blob);
    bitmap.close();
    return true;
  } catch {
    return false;
  }
}

async function tryCandidate(candidate: string, signal: AbortSignal): Promise<Blob | null> {
  let url: URL;
  try {
    url = new URL(candidate);
  } catch {
    return null;
  }
  if (!["http:", "https:", "data:"].includes(url.protocol)) return null;
  try {
    const response = await fetch(url, { credentials: "omit", referrerPolicy: "no-referrer", signal });
    if (!response.ok) return null;
    const declared = Number(response.headers.get("content-length") ?? "");
    if (Number.isFinite(declared) && declared > maxThumbnailBytes) return null;
    const mime = (response.headers.get("content-type") ?? "").split(";")[0].trim().toLowerCase();
    if (!thumbnailTypes.includes(mime)) return null;
    const blob = await response.blob();
    if (blob.size === 0 || blob.size > maxThumbnailBytes) return null;
    if (!(await decodes(blob, mime))) return null;
    return blob.type === mime ? blob : new Blob([blob], { type: mime });
  } catch {
    return null;
  }
}

export async function cacheThumbnail(key: string, candidates: readonly string[]): Promise<MediaRef | null> {
  const signal = AbortSignal.timeout(thumbnailDeadlineMillis);
  for (const candidate of candidates) {
    if (signal.aborted) return null;
    const blob = await tryCandidate(candidate, signal);
    if (!blob) continue;
    const now = Date.now();
    const reference: MediaRef = { key, mime: blob.type, version: String(now) };
    try {
      await writeMediaRecord({ ...reference, updatedAt: now, blob });
      return reference;
    } catch {
      return null;
    }
  }
  return null;
}
