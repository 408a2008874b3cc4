#!/usr/bin/env node
// The item info panel in the real window:
// - "Info" from a canvas card's menu until the panel is drawn, plus one rail
//   step (ArrowDown) until the next item is drawn: a 5,000-item project whose
//   2,000 items share one collection, against a project of two items in one
//   collection;
// - saving one transaction through the panel with 10,000 stored
//   transactions, against a bare asset_transaction_store_save round trip from
//   the page in the same run.
//   xvfb-run -a -s "-screen 0 1920x1080x24" node bench/item_info_bench.mjs [rounds]
import { makeDataHome, removeDataHome, startProgram } from "../tests/e2e/webdriver.js";

const rounds = Number(process.argv[2] ?? 5);
const FRAME = "return !!document.querySelector('main.zantro-shell') && !document.querySelector('.zantro-startup')";

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

function item(i, collection) {
  const id = i.toString(16).padStart(64, "0") + "i0";
  return {
    id, sourceId: "s1", label: id, name: `Piece ${i}`, collection, number: i, mime: null, utxo: null, satpoint: null,
    offset: null, postage: null, vorlixSupported: false, vorlixKind: null, serial: null, slotCount: null, spec: null,
    composition: null, surfacePairs: [], rawThumbnail: null, compositionThumbnail: null, syncedAt: 1,
  };
}

function benchDocument(count, shared) {
  const items = {};
  for (let i = 0; i < count; i += 1) {
    const entry = item(i, i < shared ? "Shared" : `Solo ${i}`);
    items[entry.id] = entry;
  }
  const first = Object.keys(items)[0];
  return {
    schema: "vorlix-zantro",
    version: 1,
    sources: [{ id: "s1", label: "Bench", address: "bc1qbench", enabled: true, color: "#0af", createdAt: 1 }],
    items,
    explorer: { folders: [], folderItems: {} },
    canvas: { activeCanvasId: "canvas-1", canvases: [{ id: "canvas-1", name: "Bench", topZ: 2, cards: [{ id: "card-1", itemId: first, objectType: "ordinal", x: 700, y: 60, z: 1, scale: 1 }] }] },
    drafts: {},
    notes: {},
    updatedAt: 1,
  };
}

async function prepared(dataHome, document, transactions = 0) {
  let session = await startProgram({ dataHome });
  await session.waitFor(FRAME, { timeout: 120_000 });
  const saved = await session.invoke("zantro_project_store_save", { document: JSON.stringify(document) });
  if ("err" in saved) throw new Error(saved.err);
  if (transactions > 0) {
    const legacy = Array.from({ length: transactions }, (_, i) => ({ id: `tx${i}`, chain: "bitcoin", assetIds: [`asset-${i}`], badge: "none", amount: "1.5", currency: "USD" }));
    const opened = await session.invoke("asset_transaction_store_open", { legacy });
    if ("err" in opened) throw new Error(opened.err);
  }
  await session.close();
  session = await startProgram({ dataHome });
  await session.waitFor(FRAME, { timeout: 120_000 });
  await session.waitFor("return document.querySelector('[data-canvas-card-id=\"card-1\"]') !== null", { timeout: 120_000 });
  return session;
}

/** Page time from choosing Info until the panel is drawn, then one ArrowDown until the next title is drawn. */
async function infoAndStep(session) {
  await session.execute(
    `const el = document.querySelector('[data-canvas-card-id="card-1"]'); const r = el.getBoundingClientRect();
     el.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: r.left + 20, clientY: r.top + 20 })); return null`,
  );
  const time = await session.executeAsync(
    `const done = arguments[0];
     const info = [...document.querySelectorAll('.canvas-card-menu > button')].find((node) => node.textContent === 'Info');
     const start = performance.now(); info.click();
     const drawn = () => document.querySelector('.zantro-item-info h2');
     const poll = () => {
       if (!drawn()) return requestAnimationFrame(poll);
       requestAnimationFrame(() => {
         const opened = performance.now() - start;
         const before = drawn().textContent;
         const rail = document.querySelector('.zantro-collection-rail');
         const stepStart = performance.now();
         rail.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowDown', bubbles: true, cancelable: true }));
         const wait = () => drawn().textContent !== before || performance.now() - stepStart > 5000
           ? requestAnimationFrame(() => done({ opened, step: performance.now() - stepStart, total: performance.now() - start }))
           : requestAnimationFrame(wait);
         wait();
       });
     };
     poll();`,
  );
  await session.execute("document.querySelector('.zantro-info-close').click(); return null");
  await session.executeAsync("requestAnimationFrame(() => requestAnimationFrame(arguments[0]))");
  return time;
}

const homes = [makeDataHome(), makeDataHome(), makeDataHome()];
try {
  const big = await prepared(homes[0], benchDocument(5000, 2000));
  // Two items in one collection: the least project in which the rail has a next item to step to.
  const small = await prepared(homes[1], benchDocument(2, 2));
  const times = { big: [], small: [] };
  try {
    await infoAndStep(big);
    await infoAndStep(small);
    for (let round = 0; round < rounds; round += 1) {
      times.big.push(await infoAndStep(big));
      times.small.push(await infoAndStep(small));
    }
  } finally {
    await big.close();
    await small.close();
  }
  for (const key of ["opened", "step", "total"]) {
    const b = median(times.big.map((t) => t[key]));
    const s = median(times.small.map((t) => t[key]));
    console.log(`info ${key}: 5,000 items (2,000 in the collection) ${b.toFixed(1)} ms, two items ${s.toFixed(1)} ms, ratio ${(b / s).toFixed(2)}`);
  }

  // One transaction through the panel with 10,000 stored, against the bare command.
  const session = await prepared(homes[2], benchDocument(1, 1), 10_000);
  try {
    await session.execute(
      `const el = document.querySelector('[data-canvas-card-id="card-1"]'); const r = el.getBoundingClientRect();
       el.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: r.left + 20, clientY: r.top + 20 })); return null`,
    );
    await session.execute("[...document.querySelectorAll('.canvas-card-menu > button')].find((node) => node.textContent === 'Info').click(); return null");
    await session.waitFor("return document.querySelector('.zantro-transaction-records') !== null");
    await session.execute("document.querySelector('details[data-section-title=\"Price History\"]').open = true; document.querySelector('.zantro-transaction-records').open = true; return null");
    await session.waitFor("return document.querySelector('.zantro-transaction-records input') !== null");
    const panel = [];
    const bare = [];
    for (let round = 0; round < rounds + 1; round += 1) {
      panel.push(
        await session.executeAsync(
          `const done = arguments[1];
           const form = document.querySelector('.zantro-transaction-records form');
           const set = (input, value) => { const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set; setter.call(input, value); input.dispatchEvent(new Event('input', { bubbles: true })); };
           const [id, amount] = form.querySelectorAll('input');
           set(id, 'bench-' + arguments[0]); set(amount, '2.5');
           requestAnimationFrame(() => {
             const start = performance.now();
             form.querySelector('button[type=submit]').click();
             // A save clears the form; the status line keeps its text from the last save, so it cannot mark this one.
             const poll = () => id.value === '' && !form.querySelector('button[type=submit]').disabled
               ? requestAnimationFrame(() => done(performance.now() - start)) : requestAnimationFrame(poll);
             poll();
           });`,
          [round],
        ),
      );
      bare.push(
        await session.executeAsync(
          `const done = arguments[1]; const start = performance.now();
           window.__ZANTRO_SHELL__.invoke('asset_transaction_store_save', { record: { id: 'bare-' + arguments[0], chain: 'bitcoin', assetIds: ['x'], badge: 'none', amount: '1', currency: 'USD' } })
             .then(() => done(performance.now() - start), (error) => done(String(error)));`,
          [round],
        ),
      );
    }
    panel.shift();
    bare.shift();
    console.log(`save one transaction with 10,000 stored: panel ${median(panel).toFixed(1)} ms, bare command ${median(bare).toFixed(1)} ms, ratio ${(median(panel) / median(bare)).toFixed(2)}  (${panel.map((v) => v.toFixed(0)).join(", ")} | ${bare.map((v) => Number(v).toFixed(0)).join(", ")})`);
  } finally {
    await session.close();
  }
} finally {
  for (const home of homes) removeDataHome(home);
}
