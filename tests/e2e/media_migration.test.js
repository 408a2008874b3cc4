// Media that an older page kept in IndexedDB move into the store once, for
// real: the records arrive, the marker is set, the old database is deleted.
import { test } from "node:test";
import assert from "node:assert/strict";
import { makeDataHome, removeDataHome, startProgram, DEADLINE_MS, queryStore } from "./webdriver.js";

const FRAME = "return !!document.querySelector('main.zantro-shell')";

const sqlite = queryStore;

test("legacy IndexedDB media are copied into the store once", async (t) => {
  const dataHome = makeDataHome();
  t.after(() => removeDataHome(dataHome));

  // An older page's media database, written while the program runs.
  let session = await startProgram({ dataHome });
  try {
    await session.waitFor(FRAME);
    const written = await session.executeAsync(
      `const done = arguments[0];
       const open = indexedDB.open("vorlix-zantro-assets", 1);
       open.onupgradeneeded = () => open.result.createObjectStore("assets", { keyPath: "key" });
       open.onsuccess = () => {
         const tx = open.result.transaction("assets", "readwrite");
         const store = tx.objectStore("assets");
         store.put({ key: "bitcoin:thumbnail:i0", mime: "image/png", version: "v1", updatedAt: 1700000000000,
                     blob: new Blob([new Uint8Array([137, 80, 78, 71])], { type: "image/png" }) });
         store.put({ key: "runtime:card-7", mime: "text/plain", version: "v2", updatedAt: 1700000000001,
                     blob: new Blob(["hello"], { type: "text/plain" }) });
         tx.oncomplete = () => { open.result.close(); done(true); };
         tx.onerror = () => done(String(tx.error));
       };`,
    );
    assert.equal(written, true);
  } finally {
    await session.close();
  }
  // As if this data folder came from a version before the migration.
  sqlite(dataHome, "DELETE FROM zantro_migrations WHERE name = 'zantro-media-indexeddb-v2'");

  session = await startProgram({ dataHome });
  try {
    await session.waitFor(FRAME);
    // The migration removes the old database once it has moved its records.
    const databases = async () =>
      session.executeAsync("const done = arguments[0]; indexedDB.databases().then((d) => done(d.map((x) => x.name)));");
    const end = Date.now() + DEADLINE_MS;
    let names = await databases();
    while (names.includes("vorlix-zantro-assets") && Date.now() < end) {
      await new Promise((resolve) => setTimeout(resolve, 100));
      names = await databases();
    }
    assert.ok(!names.includes("vorlix-zantro-assets"), JSON.stringify(names));
  } finally {
    await session.close();
  }
  assert.equal(
    sqlite(dataHome, "SELECT key || '|' || mime || '|' || version || '|' || updated_at || '|' || hex(bytes) FROM zantro_media ORDER BY key"),
    "bitcoin:thumbnail:i0|image/png|v1|1700000000000|89504E47\nruntime:card-7|text/plain|v2|1700000000001|68656C6C6F",
  );
  assert.equal(sqlite(dataHome, "SELECT count(*) FROM zantro_migrations WHERE name = 'zantro-media-indexeddb-v2'"), "1");
});
