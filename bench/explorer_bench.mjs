#!/usr/bin/env node
// The explorer in the real window with one wallet of 5,000 items whose
// pictures were downloaded from the loopback picture host by the page itself:
//   - download rate of the page's picture saving against the fake's own
//     round trip (node's fetch of the same addresses, one after another),
//     and against that round trip plus one bare one-connection commit per
//     picture (build/bench/store_baseline), the same durability; then where
//     one save's time goes, its steps timed one by one over 500 more pictures;
//   - expanding the category row until the last visible thumbnail is drawn,
//     against the same on an empty wallet and a bare list of 5,000 <img> rows
//     of the same pictures;
//   - submitting a search matching all 5,000 until the results are drawn,
//     against a search matching nothing.
//   xvfb-run -a -s "-screen 0 1920x1080x24" node bench/explorer_bench.mjs [items] [rounds]
// EXPLORER_BENCH_ONLY=search runs the search rows alone (the pictures are
// still saved by the page, so the result cards draw what they draw in a
// whole run), and prints when each search's own work ended.
import { spawnSync } from "node:child_process";
import { join } from "node:path";
import { makeDataHome, removeDataHome, startProgram } from "../tests/e2e/webdriver.js";
import { startImageServer } from "../tests/fakes/image_server.js";

const STORE_BASELINE = join(import.meta.dirname, "..", "build", "bench", "store_baseline");
const itemCount = Number(process.argv[2] ?? 5000);
const rounds = Number(process.argv[3] ?? 5);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const FULL = "bitcoin:bc1qbench";
const EMPTY = "bitcoin:bc1qempty";
const searchOnly = process.env.EXPLORER_BENCH_ONLY === "search";
if (process.env.EXPLORER_BENCH_ONLY && !searchOnly) throw new Error("EXPLORER_BENCH_ONLY takes only 'search'");

const images = await startImageServer();
const dataHome = makeDataHome();
const session = await startProgram({ dataHome });
// Under a heavy load frames can come seconds apart; the measured scripts poll frame by frame.
await session.request("POST", session.s("/timeouts"), { script: 300_000 });
try {
  await session.waitFor("return !!document.querySelector('main.zantro-shell') && !document.querySelector('.zantro-startup')");
  // Saving 5,000 pictures is one script: on a busy machine it can take longer
  // than WebDriver's default 30 s for a script.
  await session.request("POST", session.s("/timeouts"), { script: 900_000 });
  const addresses = Array.from({ length: itemCount }, (_, index) => `${images.origin}/png/${index % 256}-${(index >> 8) % 256}-77`);

  // The fake's own round trip for the same addresses.
  let fakeMs = 0;
  let commitMs = 0;
  let pictureBytes = 0;
  if (!searchOnly) {
    const started = performance.now();
    for (const address of addresses) pictureBytes += (await (await fetch(address)).arrayBuffer()).byteLength;
    fakeMs = performance.now() - started;
    // The same durability, bare: each picture committed on its own SQLite
    // connection (a bare program), which is what a picture save does by design.
    const commits = spawnSync(STORE_BASELINE, ["put", join(dataHome, "floor.sqlite3"), String(itemCount), String(Math.round(pictureBytes / itemCount))], { encoding: "utf8" });
    if (commits.status !== 0) throw new Error(`store_baseline failed: ${commits.stderr}`);
    commitMs = JSON.parse(commits.stdout).ms;
  }

  // The page downloads and saves each picture, in batches that stay within
  // the driver's script time-out.
  await session.execute("window.__benchRefs = []; return null");
  let pageMs = 0;
  for (let first = 0; first < itemCount; first += 200) {
    pageMs += await session.executeAsync(
      `const [addresses, first, host, done] = arguments;
       const save = window.__ZANTRO_AUTOMATION__.saveRemoteThumbnail;
       const started = performance.now();
       (async () => {
         for (let index = 0; index < addresses.length; index += 1) {
           window.__benchRefs[first + index] = await save('bitcoin:thumbnail:bench-' + (first + index), [addresses[index]], { allowHosts: [host] });
         }
         done(performance.now() - started);
       })();`,
      [addresses.slice(first, first + 200), first, images.host],
    );
  }
  const saved = await session.execute("return window.__benchRefs.filter(Boolean).length");
  if (saved !== itemCount) throw new Error(`only ${saved} pictures saved`);

  // The steps of a save one by one, with the engine's calls the save makes
  // (other colours, so no picture is one the page has seen): the download to
  // its headers and its body, the base64 text, the decode check from a data
  // address (and, beside it, from a Blob's object address), the store command,
  // and a bare synchronous command's round trip through the same bridge.
  const stepAddresses = Array.from({ length: 500 }, (_, index) => `${images.origin}/png/${index % 256}-${index >> 8}-133`);
  const steps = searchOnly ? {} : await session.executeAsync(
    `const [addresses, done] = arguments;
     const shell = window.__ZANTRO_SHELL__;
     const sums = { headers: 0, body: 0, base64: 0, decodeData: 0, decodeBlob: 0, store: 0, bareCall: 0 };
     const decode = async (url) => { const image = new Image(); image.src = url; await image.decode(); };
     (async () => {
       for (let index = 0; index < addresses.length; index += 1) {
         let t = performance.now();
         const lap = (step) => { const now = performance.now(); sums[step] += now - t; t = now; };
         const controller = new AbortController();
         const timer = setTimeout(() => controller.abort(), 15000);
         const response = await fetch(addresses[index], { credentials: 'omit', referrerPolicy: 'no-referrer', redirect: 'follow', signal: controller.signal });
         lap('headers');
         const reader = response.body.getReader();
         const chunks = [];
         let total = 0;
         for (;;) { const { done, value } = await reader.read(); if (done) break; chunks.push(value); total += value.byteLength; }
         const bytes = new Uint8Array(total);
         chunks.reduce((offset, chunk) => (bytes.set(chunk, offset), offset + chunk.byteLength), 0);
         clearTimeout(timer);
         lap('body');
         const base64 = bytes.toBase64 ? bytes.toBase64() : btoa(String.fromCharCode(...bytes));
         lap('base64');
         await decode('data:image/png;base64,' + base64);
         lap('decodeData');
         const url = URL.createObjectURL(new Blob([bytes], { type: 'image/png' }));
         await decode(url);
         URL.revokeObjectURL(url);
         lap('decodeBlob');
         await shell.invoke('zantro_media_put', { record: { key: 'bitcoin:thumbnail:steps-' + index, mime: 'image/png', version: '1', updatedAt: 1, base64 }, batch: null, legacy: false });
         lap('store');
         await shell.invoke('zantro_inscribe_cancel_wallet', {});
         lap('bareCall');
       }
       done(Object.fromEntries(Object.entries(sums).map(([step, ms]) => [step, ms / addresses.length])));
     })().catch((error) => done(String(error)));`,
    [stepAddresses],
  );
  if (typeof steps === "string") throw new Error(`save steps failed: ${steps}`);

  // The same bare commits with the page's pause between two saves before each
  // (one save less one bare commit): after such a pause the disk and the CPUs
  // have idled, and a commit's syncs take longer than back to back.
  let pauseMs = 0;
  let pausedCommitMs = 0;
  if (!searchOnly) {
    pauseMs = Math.max(0, (pageMs - commitMs) / itemCount);
    const pausedCommits = spawnSync(STORE_BASELINE, ["put", join(dataHome, "floor-paused.sqlite3"), String(stepAddresses.length), String(Math.round(pictureBytes / itemCount)), String(Math.round(pauseMs * 1000))], { encoding: "utf8" });
    if (pausedCommits.status !== 0) throw new Error(`store_baseline failed: ${pausedCommits.stderr}`);
    pausedCommitMs = JSON.parse(pausedCommits.stdout).ms / stepAddresses.length;
  }

  await session.execute(
    `const [full, empty, count] = arguments;
     window.__ZANTRO_AUTOMATION__.updateProjectState((state) => {
       const source = (id) => ({ id, label: 'Xverse Bitcoin', address: id.slice(8), enabled: true, color: '#3366ff', createdAt: 1 });
       const items = {};
       for (let index = 0; index < count; index += 1) {
         const id = 'bench-' + index;
         items[id] = { id, sourceId: full, label: '', name: 'Sat ' + index, collection: null, serial: null, vorlixKind: null,
                       rawThumbnail: window.__benchRefs[index], compositionThumbnail: null, syncedAt: 1 };
       }
       return { ...state, sources: [source(full), source(empty)], items };
     });
     return null;`,
    [FULL, EMPTY, itemCount],
  );

  // Expanding a category row, until every thumbnail in view is drawn.
  const expandUntilDrawn = `
    const [sourceId, done] = arguments;
    const wallet = document.querySelector('[data-source-id="' + sourceId + '"]');
    if (!wallet.querySelector('.zantro-explorer-wallet-body')) wallet.querySelector('button[aria-label="Expand wallet"]').click();
    const row = () => wallet.querySelector('.zantro-explorer-category-row');
    const region = document.querySelector('.zantro-explorer-region').getBoundingClientRect();
    const inView = (element) => { const box = element.getBoundingClientRect(); return box.bottom > region.top && box.top < region.bottom && box.height > 0; };
    const collapse = () => { if (row().dataset.active) row().click(); };
    collapse();
    requestAnimationFrame(() => setTimeout(() => {
      const started = performance.now();
      row().click();
      const check = () => {
        const boxes = [...wallet.querySelectorAll('.zantro-item-card-image')].filter(inView);
        const pending = boxes.some((box) => !box.querySelector('img.zantro-thumbnail')?.complete);
        if (!pending) done(performance.now() - started);
        else requestAnimationFrame(check);
      };
      requestAnimationFrame(check);
    }, 50));`;
  const bareList = `
    const [count, done] = arguments;
    const refs = window.__benchRefs;
    (async () => {
      const urls = [];
      for (let index = 0; index < count; index += 1) {
        const reply = await window.__ZANTRO_SHELL__.invoke('zantro_media_get', { key: refs[index].key });
        const bytes = Uint8Array.from(atob(reply.base64), (c) => c.charCodeAt(0));
        urls.push(URL.createObjectURL(new Blob([bytes], { type: reply.mime })));
      }
      const host = document.createElement('div');
      host.style.cssText = 'position:fixed;inset:0;overflow:auto;z-index:99999;background:#fff';
      document.body.append(host);
      const started = performance.now();
      for (const url of urls) {
        const row = document.createElement('div');
        row.style.height = '29px';
        const img = document.createElement('img');
        img.src = url; img.width = 24; img.height = 24;
        row.append(img);
        host.append(row);
      }
      const check = () => {
        const pending = [...host.querySelectorAll('img')].slice(0, 60).some((img) => !img.complete);
        if (!pending) { const ms = performance.now() - started; host.remove(); urls.forEach(URL.revokeObjectURL); done(ms); }
        else requestAnimationFrame(check);
      };
      requestAnimationFrame(check);
    })();`;
  const searchUntilDrawn = `
    const [text, split, done] = arguments;
    const field = document.querySelector("input[placeholder='Search assets...']");
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    setter.call(field, text);
    field.dispatchEvent(new Event('input', { bubbles: true }));
    requestAnimationFrame(() => setTimeout(() => {
      const started = performance.now();
      field.form.requestSubmit();
      // React draws a submit's update in a microtask queued during the event:
      // this one runs after it, where the search's own work has ended.
      let workMs = null;
      queueMicrotask(() => { workMs = performance.now() - started; });
      const check = () => {
        const results = document.querySelector('.zantro-search-results');
        if (results && results.querySelector('.zantro-search-results-heading')) done(split ? [performance.now() - started, workMs] : performance.now() - started);
        else requestAnimationFrame(check);
      };
      requestAnimationFrame(check);
    }, 50));`;

  // One keystroke in the search field while a search's results are shown,
  // until its own work ended.
  const keystroke = `
    const [text, done] = arguments;
    const field = document.querySelector("input[placeholder='Search assets...']");
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    requestAnimationFrame(() => setTimeout(() => {
      const started = performance.now();
      setter.call(field, text);
      field.dispatchEvent(new Event('input', { bubbles: true }));
      queueMicrotask(() => done(performance.now() - started));
    }, 50));`;

  const figures = { expandFull: [], expandEmpty: [], bare: [], searchAll: [], searchNone: [] };
  const searchWork = { all: [], none: [], keyAll: [], keyNone: [] };
  for (let round = 0; round < rounds; round += 1) {
    figures.expandFull.push(await session.executeAsync(expandUntilDrawn, [FULL]));
    figures.expandEmpty.push(await session.executeAsync(expandUntilDrawn, [EMPTY]));
    if (searchOnly) {
      // The same explorer as in a whole run (both wallets open), without the bare list.
      const [all, allWork] = await session.executeAsync(searchUntilDrawn, ["sat", true]);
      searchWork.keyAll.push(await session.executeAsync(keystroke, ["sa"]));
      const [none, noneWork] = await session.executeAsync(searchUntilDrawn, ["no such asset", true]);
      searchWork.keyNone.push(await session.executeAsync(keystroke, ["no such asse"]));
      figures.searchAll.push(all);
      figures.searchNone.push(none);
      searchWork.all.push(allWork);
      searchWork.none.push(noneWork);
      continue;
    }
    figures.bare.push(await session.executeAsync(bareList, [itemCount]));
    figures.searchAll.push(await session.executeAsync(searchUntilDrawn, ["sat", false]));
    figures.searchNone.push(await session.executeAsync(searchUntilDrawn, ["no such asset", false]));
  }
  const m = Object.fromEntries(Object.entries(figures).map(([name, values]) => [name, median(values)]));
  const line = (label, ms, base, baseLabel) =>
    console.log(`${label.padEnd(44)} ${ms.toFixed(1).padStart(9)} ms   ${(ms / base).toFixed(2)}× ${baseLabel}`);
  if (searchOnly) {
    console.log(`${itemCount} pictures, median of ${rounds} rounds (search rows only)`);
    line("search matching all → drawn results", m.searchAll, m.searchNone, "of search matching nothing");
    line("search matching nothing → drawn", m.searchNone, m.searchNone, "");
    console.log(`  the search's own work (submit until its drawing ended): matching all ${median(searchWork.all).toFixed(1)} ms, matching nothing ${median(searchWork.none).toFixed(1)} ms`);
    const keyAll = median(searchWork.keyAll);
    const keyNone = median(searchWork.keyNone);
    console.log(`  a keystroke in the field with the 5,000 matches shown ${keyAll.toFixed(1)} ms, with no match shown ${keyNone.toFixed(1)} ms: ${(keyAll / keyNone).toFixed(2)}×`);
    console.log(`  rounds, all: ${figures.searchAll.map((ms) => ms.toFixed(1)).join(" ")}; nothing: ${figures.searchNone.map((ms) => ms.toFixed(1)).join(" ")}`);
  } else {
    console.log(`${itemCount} pictures, median of ${rounds} rounds`);
    console.log(`page download + save  ${pageMs.toFixed(0)} ms (${(itemCount / (pageMs / 1000)).toFixed(0)} pictures/s); fake round trip ${fakeMs.toFixed(0)} ms: ${(pageMs / fakeMs).toFixed(2)}×`);
    console.log(`  against round trip + one bare one-connection commit each (${commitMs.toFixed(0)} ms): ${(pageMs / (fakeMs + commitMs)).toFixed(2)}×`);
    const each = (ms) => `${ms.toFixed(2)} ms`;
    console.log(`  one save ${each(pageMs / itemCount)}; its steps one by one (mean of ${stepAddresses.length}): download to headers ${each(steps.headers)}, body ${each(steps.body)},`);
    console.log(`  base64 ${each(steps.base64)}, decode check ${each(steps.decodeData)} (from a Blob address ${each(steps.decodeBlob)}), store command ${each(steps.store)} (bare command round trip ${each(steps.bareCall)})`);
    console.log(`  the same per picture, bare: fake round trip ${each(fakeMs / itemCount)}, one-connection commit ${each(commitMs / itemCount)}`);
    console.log(`  one-connection commit after the page's pause between saves (${each(pauseMs)}): ${each(pausedCommitMs)}; store command against bare command round trip + that commit: ${(steps.store / (steps.bareCall + pausedCommitMs)).toFixed(2)}×`);
    line("expand category row → visible thumbnails", m.expandFull, m.expandEmpty, "of empty wallet");
    line("", m.expandFull, m.bare, "of bare <img> list");
    line("bare <img> list of the same pictures", m.bare, m.bare, "");
    line("expand empty wallet's row", m.expandEmpty, m.expandEmpty, "");
    line("search matching all → drawn results", m.searchAll, m.searchNone, "of search matching nothing");
  }
} finally {
  await session.close();
  await images.close();
  removeDataHome(dataHome);
}
