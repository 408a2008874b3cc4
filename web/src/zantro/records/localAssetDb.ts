// The page's only way to the media store. Converts between the page's form
// of a record (content as a Blob) and the command form (base64), and copies
// the media that older versions of the page kept in IndexedDB into the
// store once. Every operation but dropping a staged batch waits for that
// copy, so nothing reads or writes media while it runs.
import { invoke } from "../invoke";

export interface MediaBlobRecord {
  key: string;
  mime: string;
  version: string;
  updatedAt: number;
  blob: Blob;
}

export interface MediaRecord {
  key: string;
  mime: string;
  version: string;
  updatedAt: number;
  base64: string;
}

export const legacyMediaDatabase = "vorlix-zantro-assets";
export const legacyMediaStore = "assets";
export const mediaChangedDuringExport = "Zantro media changed while exporting. Retry the export.";

let migration: Promise<void> | null = null;

function failure(cause: unknown, fallback: string): unknown {
  return cause ?? new Error(fallback);
}

function blobToBase64(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      const url = String(reader.result ?? "");
      resolve(url.slice(url.indexOf(",") + 1));
    };
    reader.onerror = () => reject(failure(reader.error, "Failed to encode Zantro media."));
    try {
      reader.readAsDataURL(blob);
    } catch (error) {
      reject(failure(error, "Failed to encode Zantro media."));
    }
  });
}

function base64ToBlob(base64: string, mime: string): Blob {
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let index = 0; index < text.length; index += 1) bytes[index] = text.charCodeAt(index);
  return new Blob([bytes], { type: mime });
}

/** Writes one record: every field but `blob`, plus its content as base64. */
export async function sendMediaRecord(
  record: MediaBlobRecord,
  batch: string | null,
  legacy: boolean,
): Promise<void> {
  const { blob, ...fields } = record;
  const base64 = await blobToBase64(blob);
  await invoke("zantro_media_put", { record: { ...fields, base64 }, batch, legacy });
}

/** Every object of the legacy store, in its key order; empty when there is none. */
export function readLegacyMedia(): Promise<MediaBlobRecord[]> {
  return new Promise((resolve, reject) => {
    let request: IDBOpenDBRequest;
    try {
      request = indexedDB.open(legacyMediaDatabase);
    } catch (error) {
      reject(failure(error, "Failed to open legacy Zantro media."));
      return;
    }
    request.onerror = () => reject(failure(request.error, "Failed to open legacy Zantro media."));
    request.onsuccess = () => {
      const database = request.result;
      if (!database.objectStoreNames.contains(legacyMediaStore)) {
        database.close();
        resolve([]);
        return;
      }
      try {
        const read = database.transaction(legacyMediaStore, "readonly").objectStore(legacyMediaStore).getAll();
        read.onsuccess = () => {
          database.close();
          resolve(read.result as MediaBlobRecord[]);
        };
        read.onerror = () => {
          database.close();
          reject(failure(read.error, "Failed to read legacy Zantro media."));
        };
      } catch (error) {
        database.close();
        reject(failure(error, "Failed to read legacy Zantro media."));
      }
    };
  });
}

/**
 * False only when the engine lists its databases and the legacy one is not
 * among them. Opening a database that is not there creates it (files on disk,
 * which then have to be deleted again): on a fresh data folder that was most
 * of the start-up's migration check.
 */
async function legacyMediaMayExist(): Promise<boolean> {
  if (typeof indexedDB.databases !== "function") return true;
  try {
    return (await indexedDB.databases()).some((database) => database.name === legacyMediaDatabase);
  } catch {
    return true;
  }
}

// The engine's database list comes from its storage process, which on a
// fresh profile sets the page's storage up first: tens of milliseconds that
// the start-up used to wait for between the migration's two commands. The
// page asks at its first script instead, while the project store opens, and
// the migration takes that answer. Only the first attempt does: nothing
// creates the legacy database meanwhile, and a Retry asks again.
let earlyLookup: Promise<boolean> | null = null;

/** Asks now whether the legacy database may exist; the migration's first attempt takes the answer. */
export function beginLegacyMediaLookup(): void {
  if (earlyLookup) return;
  earlyLookup = legacyMediaMayExist();
  // Reported where the migration awaits it.
  earlyLookup.catch(() => {});
}

async function migrateLegacyMedia(): Promise<void> {
  const early = earlyLookup;
  earlyLookup = null;
  const migrated = await invoke<boolean>("zantro_media_migrated");
  let present = true;
  if (!migrated) {
    present = await (early ?? legacyMediaMayExist());
    const records = present ? await readLegacyMedia() : [];
    for (const record of records) await sendMediaRecord(record, null, true);
    await invoke("zantro_media_finish_migration");
  }
  // Only after the store holds the copy; a failed copy can always be retried.
  if (!present) return;
  try {
    indexedDB.deleteDatabase(legacyMediaDatabase);
  } catch {
    // Asked again at the next page load.
  }
}

/** Resolves once the legacy media have been copied (now or in an earlier run). */
export function ensureMediaMigrated(): Promise<void> {
  if (!migration) {
    const attempt = migrateLegacyMedia();
    migration = attempt;
    attempt.catch(() => {
      if (migration === attempt) migration = null;
    });
  }
  return migration;
}

/** One record as the store answers it (content as base64), or null when there is none. */
export async function readStoredMedia(key: string): Promise<MediaRecord | null> {
  await ensureMediaMigrated();
  return invoke<MediaRecord | null>("zantro_media_get", { key });
}

/** Every stored key, in the store's key order. */
export async function listMediaKeys(): Promise<string[]> {
  await ensureMediaMigrated();
  return invoke<string[]>("zantro_media_keys");
}

export async function readMediaRecord(key: string): Promise<MediaBlobRecord | null> {
  const record = await readStoredMedia(key);
  if (record === null) return null;
  return {
    key: record.key,
    mime: record.mime,
    version: record.version,
    updatedAt: record.updatedAt,
    blob: base64ToBlob(record.base64, record.mime),
  };
}

export async function writeMediaRecord(record: MediaBlobRecord): Promise<void> {
  await ensureMediaMigrated();
  await sendMediaRecord(record, null, false);
}

/**
 * Writes a record the page already holds in its command form (a downloaded
 * picture, encoded once for its decode check), not read back through a Blob.
 */
export async function writeMediaText(record: MediaRecord): Promise<void> {
  await ensureMediaMigrated();
  await invoke("zantro_media_put", { record, batch: null, legacy: false });
}

/**
 * Holds a record back in `batch` until the project is replaced with it. The
 * record comes in its command form: content the page already holds as bytes
 * is encoded directly, not read back through a Blob.
 */
export async function stageMediaRecord(batch: string, record: MediaRecord): Promise<void> {
  await ensureMediaMigrated();
  await invoke("zantro_media_put", { record, batch, legacy: false });
}

export async function discardStagedMedia(batch: string): Promise<void> {
  await invoke("zantro_media_discard", { batch });
}
