import { IDBFactory } from "fake-indexeddb";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deferred, installFakeShell, removeFakeShell, settle, type FakeShell } from "../testing/fakeShell";

type MediaModule = typeof import("./localAssetDb");

interface StoredRecord {
  key: string;
  mime: string;
  version: string;
  updatedAt: number;
  base64: string;
}

// WebKit clones Blobs into IndexedDB; the test DOM's Blobs are not
// cloneable by Node, so stored values keep their Blobs by reference.
function cloneKeepingBlobs(value: unknown): unknown {
  if (value instanceof Blob || typeof value !== "object" || value === null) return value;
  if (Array.isArray(value)) return value.map(cloneKeepingBlobs);
  return Object.fromEntries(Object.entries(value).map(([key, field]) => [key, cloneKeepingBlobs(field)]));
}

let shell: FakeShell;
let media: MediaModule;
let store: Map<string, StoredRecord>;
let migrated: boolean;

// A back end that behaves like the media store for what the page sees.
function installMediaBackEnd(): FakeShell {
  store = new Map();
  migrated = false;
  return installFakeShell({
    zantro_media_migrated: () => migrated,
    zantro_media_finish_migration: () => {
      migrated = true;
      return null;
    },
    zantro_media_put: (args) => {
      const record = args.record as StoredRecord;
      if (typeof record.version !== "string") {
        throw "invalid args `record` for command `zantro_media_put`: missing field `version`";
      }
      if (args.legacy && migrated) return null;
      if (args.batch === null) store.set(record.key, record);
      return null;
    },
    zantro_media_get: (args) => store.get(args.key as string) ?? null,
    zantro_media_keys: () => [...store.keys()].sort(),
    zantro_media_discard: () => null,
  });
}

async function seedLegacy(records: object[]): Promise<void> {
  await new Promise<void>((resolve, reject) => {
    const request = indexedDB.open("vorlix-zantro-assets", 1);
    request.onupgradeneeded = () => request.result.createObjectStore("assets", { keyPath: "key" });
    request.onsuccess = () => {
      const database = request.result;
      const transaction = database.transaction("assets", "readwrite");
      for (const record of records) transaction.objectStore("assets").put(record);
      transaction.oncomplete = () => {
        database.close();
        resolve();
      };
      transaction.onerror = () => reject(transaction.error);
    };
  });
}

async function legacyDatabaseNames(): Promise<string[]> {
  return (await indexedDB.databases()).map((info) => info.name ?? "");
}

function blobRecord(key: string, text: string) {
  return { key, mime: "text/plain", version: "v1", updatedAt: 5, blob: new Blob([text], { type: "text/plain" }) };
}

beforeEach(async () => {
  vi.stubGlobal("indexedDB", new IDBFactory());
  vi.stubGlobal("structuredClone", cloneKeepingBlobs);
  vi.resetModules();
  shell = installMediaBackEnd();
  media = await import("./localAssetDb");
});

afterEach(() => {
  removeFakeShell();
  vi.unstubAllGlobals();
});

describe("ensureMediaMigrated", () => {
  it("with no legacy database copies nothing, sets the marker and creates no database", async () => {
    const open = vi.spyOn(indexedDB, "open");
    await media.ensureMediaMigrated();
    expect(shell.names()).toEqual(["zantro_media_migrated", "zantro_media_finish_migration"]);
    expect(open).not.toHaveBeenCalled();
    expect(await legacyDatabaseNames()).toEqual([]);
  });

  it("without a list of databases opens the legacy one to look", async () => {
    Object.defineProperty(indexedDB, "databases", { value: undefined, configurable: true });
    const open = vi.spyOn(indexedDB, "open");
    await media.ensureMediaMigrated();
    expect(shell.names()).toEqual(["zantro_media_migrated", "zantro_media_finish_migration"]);
    expect(open).toHaveBeenCalledWith("vorlix-zantro-assets");
  });

  it("copies the legacy objects in key order, one at a time, then sets the marker", async () => {
    await seedLegacy([blobRecord("c", "three"), blobRecord("a", "one"), blobRecord("b", "two")]);
    await media.ensureMediaMigrated();
    expect(shell.names()).toEqual([
      "zantro_media_migrated",
      "zantro_media_put",
      "zantro_media_put",
      "zantro_media_put",
      "zantro_media_finish_migration",
    ]);
    const puts = shell.callsOf("zantro_media_put").map((call) => call.args);
    expect(puts.map((args) => (args.record as StoredRecord).key)).toEqual(["a", "b", "c"]);
    expect(puts[0]).toEqual({
      record: { key: "a", mime: "text/plain", version: "v1", updatedAt: 5, base64: btoa("one") },
      batch: null,
      legacy: true,
    });
    await vi.waitFor(async () => expect(await legacyDatabaseNames()).toEqual([]));
  });

  it("reads nothing when the marker exists but still asks for the deletion", async () => {
    await seedLegacy([blobRecord("a", "one")]);
    migrated = true;
    await media.ensureMediaMigrated();
    expect(shell.names()).toEqual(["zantro_media_migrated"]);
    await vi.waitFor(async () => expect(await legacyDatabaseNames()).toEqual([]));
  });

  it("fails on a bad legacy object every time, copying nothing after it and keeping the database", async () => {
    const broken = { key: "b", mime: "text/plain", updatedAt: 1, blob: new Blob(["x"]) };
    await seedLegacy([blobRecord("a", "one"), broken, blobRecord("c", "three")]);
    await expect(media.ensureMediaMigrated()).rejects.toMatch("missing field `version`");
    await expect(media.ensureMediaMigrated()).rejects.toMatch("missing field `version`");
    const keys = shell.callsOf("zantro_media_put").map((call) => (call.args.record as StoredRecord).key);
    expect(keys).toEqual(["a", "b", "a", "b"]);
    expect(migrated).toBe(false);
    expect(await legacyDatabaseNames()).toEqual(["vorlix-zantro-assets"]);
  });

  it("uses the database list asked for at page load once; an attempt after a failure asks again", async () => {
    const databases = vi.spyOn(indexedDB, "databases");
    media.beginLegacyMediaLookup();
    expect(databases).toHaveBeenCalledTimes(1);
    shell.on("zantro_media_finish_migration", () => {
      throw "database is locked";
    });
    await expect(media.ensureMediaMigrated()).rejects.toBe("database is locked");
    expect(databases).toHaveBeenCalledTimes(1);

    shell.on("zantro_media_finish_migration", () => {
      migrated = true;
      return null;
    });
    await media.ensureMediaMigrated();
    expect(databases).toHaveBeenCalledTimes(2);
    expect(migrated).toBe(true);
  });

  it("runs one attempt for concurrent readers", async () => {
    const gate = deferred<boolean>();
    shell.on("zantro_media_migrated", () => gate.promise);
    const reads = Promise.all([media.readMediaRecord("x"), media.readMediaRecord("y")]);
    await settle();
    expect(shell.names()).toEqual(["zantro_media_migrated"]);
    gate.resolve(true);
    expect(await reads).toEqual([null, null]);
    expect(shell.callsOf("zantro_media_migrated")).toHaveLength(1);
  });
});

describe("media records", () => {
  it("writes a Blob as base64 and reads it back as a typed Blob", async () => {
    const bytes = new Uint8Array([0, 255, 10, 128]);
    await media.writeMediaRecord({ key: "k", mime: "image/png", version: "2", updatedAt: 9, blob: new Blob([bytes]) });
    expect(shell.callsOf("zantro_media_put")[0].args).toMatchObject({ batch: null, legacy: false });
    const record = await media.readMediaRecord("k");
    expect(record).toMatchObject({ key: "k", mime: "image/png", version: "2", updatedAt: 9 });
    expect(record?.blob.type).toBe("image/png");
    expect(new Uint8Array(await record!.blob.arrayBuffer())).toEqual(bytes);
  });

  it("stages into a batch and discards a batch without waiting for the migration", async () => {
    await media.stageMediaRecord("batch-9", { key: "s", mime: "text/plain", version: "1", updatedAt: 3, base64: "c3RhZ2Vk" });
    expect(shell.callsOf("zantro_media_put")[0].args).toEqual({
      record: { key: "s", mime: "text/plain", version: "1", updatedAt: 3, base64: "c3RhZ2Vk" },
      batch: "batch-9",
      legacy: false,
    });

    vi.resetModules();
    shell = installMediaBackEnd();
    media = await import("./localAssetDb");
    await media.discardStagedMedia("batch-9");
    expect(shell.calls).toEqual([{ name: "zantro_media_discard", args: { batch: "batch-9" } }]);
  });

  it("lists every key in key order and reads a record as the store answers it", async () => {
    await media.writeMediaRecord(blobRecord("b", "two"));
    await media.writeMediaRecord(blobRecord("a", "one"));
    expect(await media.listMediaKeys()).toEqual(["a", "b"]);
    expect(await media.readStoredMedia("b")).toMatchObject({ key: "b", base64: btoa("two") });
    expect(await media.readStoredMedia("gone")).toBeNull();
  });
});
