// localStorage and IndexedDB written in one run are read in the next.
import { test } from "node:test";
import assert from "node:assert/strict";
import { makeDataHome, removeDataHome, startProgram } from "./webdriver.js";

test("page storage persists across runs", async () => {
  const dataHome = makeDataHome();
  try {
    let session = await startProgram({ dataHome });
    await session.waitFor("return document.readyState === 'complete'");
    await session.executeAsync(
      `const done = arguments[0];
       localStorage.setItem('zantro-e2e', 'kept');
       const open = indexedDB.open('zantro-e2e', 1);
       open.onupgradeneeded = () => open.result.createObjectStore('s');
       open.onsuccess = () => {
         const tx = open.result.transaction('s', 'readwrite');
         tx.objectStore('s').put('value-1', 'k');
         tx.oncomplete = () => { open.result.close(); done(true); };
       };`,
    );
    await session.close();

    session = await startProgram({ dataHome });
    await session.waitFor("return document.readyState === 'complete'");
    const read = await session.executeAsync(
      `const done = arguments[0];
       const open = indexedDB.open('zantro-e2e', 1);
       open.onsuccess = () => {
         const get = open.result.transaction('s').objectStore('s').get('k');
         get.onsuccess = () => done({ ls: localStorage.getItem('zantro-e2e'), idb: get.result });
       };
       open.onerror = () => done({ ls: localStorage.getItem('zantro-e2e'), idb: 'error' });`,
    );
    await session.close();
    assert.deepEqual(read, { ls: "kept", idb: "value-1" });
  } finally {
    removeDataHome(dataHome);
  }
});
