// The explorer in the real program: a stored project with four wallets and
// 250 visible items, pictures from the media store, folder and wallet
// changes checked in the stored document, the search, and pictures saved
// from a fake picture host on loopback.
import { test } from "node:test";
import assert from "node:assert/strict";
import { solidPng, startImageServer } from "../fakes/image_server.js";
import { makeDataHome, removeDataHome, startProgram, DEADLINE_MS, queryStore } from "./webdriver.js";

const FRAME = "return !!document.querySelector('main.zantro-shell') && !document.querySelector('.zantro-startup')";
const EVM = "0x2222222222222222222222222222222222222222";
const XVERSE = "bc1qxverse000000000000000000000000000000";
const HOST = `bitcoin:${XVERSE}`;

function storedDocument(dataHome) {
  return JSON.parse(queryStore(dataHome, "SELECT document FROM zantro_project_state WHERE id = 1"));
}

function item(id, sourceId, fields = {}) {
  return {
    id,
    sourceId,
    label: "",
    name: id,
    collection: null,
    number: null,
    mime: null,
    utxo: null,
    satpoint: null,
    offset: null,
    postage: null,
    vorlixSupported: false,
    vorlixKind: null,
    serial: null,
    slotCount: null,
    spec: null,
    composition: null,
    surfacePairs: [],
    rawThumbnail: null,
    compositionThumbnail: null,
    syncedAt: 1,
    ...fields,
  };
}

function projectDocument() {
  const source = (id, fields) => ({ id, label: "", address: "", enabled: true, color: "#3366ff", createdAt: 1, ...fields });
  const sources = [
    source(`ethereum:1:${EVM}`, { address: EVM, label: "MetaMask Ethereum" }),
    source(`base:8453:${EVM}`, { address: EVM, label: "MetaMask Base" }),
    source(HOST, { address: XVERSE, label: "Xverse Bitcoin" }),
    source("solana:So1aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", { address: "So1aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", label: "Phantom Solana" }),
  ];
  const items = {};
  const add = (entry) => (items[entry.id] = entry);
  for (let index = 0; index < 246; index += 1) add(item(`sat-${String(index).padStart(3, "0")}`, HOST, { name: `Sat ${index}` }));
  add(item("sat-pic", HOST, { name: "Sat picture", rawThumbnail: { key: "bitcoin:thumbnail:sat-pic", mime: "image/png", version: "1" } }));
  add(item("sat-bad", HOST, { name: "Sat broken", rawThumbnail: { key: "bitcoin:thumbnail:sat-bad", mime: "image/png", version: "1" } }));
  add(item("sat-gone", HOST, { name: "Sat missing", rawThumbnail: { key: "bitcoin:thumbnail:none", mime: "image/png", version: "1" } }));
  add(item("sat-case", HOST, { name: "Sat case", vorlixKind: "case" }));
  // Neither hidden items nor draft members count anywhere.
  for (let index = 0; index < 5; index += 1) add(item(`sat-hidden-${index}`, HOST, { name: `Sat hidden ${index}`, explorerVisible: false }));
  for (let index = 0; index < 3; index += 1) add(item(`sat-member-${index}`, HOST, { name: `Sat member ${index}` }));
  add(item("eth-1", sources[0].id, { chain: "ethereum", name: "Eth one" }));
  add(item("base-1", sources[1].id, { chain: "base", name: "Base one" }));
  add(item("base-2", sources[1].id, { chain: "base", name: "Base two" }));
  add(item("sol-1", sources[3].id, { chain: "solana", name: "Sol one" }));
  return {
    schema: "vorlix-zantro",
    version: 1,
    sources,
    items,
    explorer: {
      folders: [{ id: "folder-old", sourceId: sources[1].id, name: "Old Base", parentPath: "folders", createdAt: 1 }],
      folderItems: { "folder-old": ["base-2"] },
    },
    canvas: { activeCanvasId: "canvas-1", canvases: [{ id: "canvas-1", name: "Canvas 1", topZ: 1, cards: [] }] },
    drafts: { "sat-case": { rootId: "sat-case", rootKind: "case", itemIds: ["sat-member-0", "sat-member-1", "sat-member-2"] } },
    notes: {},
    updatedAt: 1,
  };
}

const text = (session, selector) => session.execute("return document.querySelector(arguments[0])?.textContent ?? null", [selector]);
const walletSelector = (sourceId) => `[data-source-id="${sourceId}"]`;

async function flushed(session, dataHome) {
  await session.executeAsync("window.__ZANTRO_AUTOMATION__.flushProjectSaves().then(() => arguments[0]())");
  return storedDocument(dataHome);
}

// WebKit's automation loses the right button's release, so menus open by event.
async function openItemMenu(session, itemId) {
  await session.execute(
    `const card = document.querySelector('[data-item-id="' + arguments[0] + '"]');
     const box = card.getBoundingClientRect();
     card.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: box.x + 10, clientY: box.y + 10 }));`,
    [itemId],
  );
  await session.waitFor("return !!document.querySelector('.zantro-item-menu')");
}

async function chooseMenuEntry(session, label) {
  await session.click(`//div[contains(@class,'zantro-item-menu')]//button[normalize-space(.)='${label}']`);
}

test("the explorer shows a stored project and changes it one step at a time", async (t) => {
  const dataHome = makeDataHome();
  t.after(() => removeDataHome(dataHome));
  const images = await startImageServer();
  t.after(() => images.close());

  let session = await startProgram({ dataHome });
  try {
    await session.waitFor(FRAME);
    assert.match(await text(session, ".zantro-explorer"), /No wallets synced yet\.Synced Web Zantro wallets will appear here\./);
    const saved = await session.invoke("zantro_project_store_save", { document: JSON.stringify(projectDocument()) });
    assert.deepEqual(saved, { ok: null });
    const record = (key, bytes) => ({ key, mime: "image/png", version: "1", updatedAt: 1, base64: Buffer.from(bytes).toString("base64") });
    for (const [key, bytes] of [
      ["bitcoin:thumbnail:sat-pic", solidPng(8, 8, [10, 200, 10])],
      ["bitcoin:thumbnail:sat-bad", Buffer.from("these bytes are not a picture")],
    ]) {
      assert.deepEqual(await session.invoke("zantro_media_put", { record: record(key, bytes), batch: null, legacy: false }), { ok: null });
    }
  } finally {
    await session.close();
  }

  session = await startProgram({ dataHome });
  try {
    await session.waitFor(FRAME);
    // Groups: MetaMask (Ethereum and Base), Xverse, Phantom.
    await session.waitFor("return document.querySelector('[data-explorer-group-count]')?.textContent === '3'");
    const rows = await session.execute(
      `return [...document.querySelectorAll('.zantro-explorer-wallet-row')].map((row) =>
         [row.querySelector('.zantro-explorer-wallet-name').textContent, row.querySelector('.zantro-explorer-count').textContent])`,
    );
    assert.deepEqual(rows, [
      ["Ethereum", "1"],
      ["Base", "2"],
      ["Bitcoin", "250"],
      ["Solana", "1"],
    ]);

    // Expand the Bitcoin wallet and its Ordinals row: a picture and both placeholders.
    await session.click(`//div[@data-source-id='${HOST}']//button[@aria-label='Expand wallet']`);
    await session.click(`//div[@data-source-id='${HOST}']//div[contains(@class,'zantro-explorer-category-row')]`);
    // Pictures are read once their card comes into view; cards are drawn as
    // the explorer scrolls to them, so scroll a view at a time until it is there.
    const reveal = async (itemId) => {
      // One view's height is drawn ahead on both sides, so steps of two views miss no row.
      const step = (fromTop) =>
        session.executeAsync(
          `const [itemId, fromTop, done] = arguments;
           const region = document.querySelector('.zantro-explorer-region');
           if (region.querySelector('[data-item-id="' + itemId + '"]')) return done('found');
           if (!fromTop && region.scrollTop + region.clientHeight >= region.scrollHeight) return done('end');
           region.scrollTop = fromTop ? 0 : region.scrollTop + 2 * region.clientHeight;
           requestAnimationFrame(() => requestAnimationFrame(() => done('moved')));`,
          [itemId, fromTop],
        );
      let state = await step(true);
      for (let count = 0; state !== "found" && state !== "end" && count < 100; count += 1) state = await step(false);
      await session.execute(
        `document.querySelectorAll('[data-item-id="' + arguments[0] + '"]').forEach((card) => card.scrollIntoView({ block: 'center' })); return null`,
        [itemId],
      );
    };
    await reveal("sat-pic");
    await session.waitFor(`return !!document.querySelector('[data-item-id="sat-pic"] img.zantro-thumbnail')`);
    await reveal("sat-bad");
    await session.waitFor(`return document.querySelector('[data-item-id="sat-bad"] .zantro-thumbnail-placeholder')?.textContent === 'Saved image could not be displayed.'`);
    await reveal("sat-gone");
    await session.waitFor(`return document.querySelector('[data-item-id="sat-gone"] .zantro-thumbnail-placeholder')?.textContent === 'No thumbnail'`);
    assert.equal(await session.execute(`return document.querySelector('[data-item-id="sat-pic"] img').naturalWidth`), 8);
    await reveal("sat-000");
    await session.waitFor(`return document.querySelector('[data-item-id="sat-000"] .zantro-thumbnail-placeholder')?.textContent === 'No thumbnail'`);

    // A folder by prompt, then an item moved in through its menu.
    await session.execute("window.prompt = () => '  Grails  '; window.confirm = () => true; return null");
    await session.click(`//div[@data-source-id='${HOST}']//button[@aria-label='Create folder']`);
    let stored = await flushed(session, dataHome);
    const folder = stored.explorer.folders.find((entry) => entry.sourceId === HOST);
    assert.equal(folder.name, "Grails");
    assert.deepEqual(stored.explorer.folderItems[folder.id], []);

    await reveal("sat-010");
    await openItemMenu(session, "sat-010");
    const menu = await session.execute("const m = document.querySelector('.zantro-item-menu'); return [...m.querySelectorAll('button, .zantro-item-menu-label')].map((e) => e.textContent)");
    assert.deepEqual(menu, ["Info", "Category▸", "Notes", "Add to Canvas", "Move to Folder", "Grails"]);
    await chooseMenuEntry(session, "Grails");
    stored = await flushed(session, dataHome);
    assert.deepEqual(stored.explorer.folderItems[folder.id], ["sat-010"]);

    await reveal("sat-020");
    await openItemMenu(session, "sat-020");
    await chooseMenuEntry(session, "Add to Canvas");
    stored = await flushed(session, dataHome);
    assert.deepEqual(
      stored.canvas.canvases[0].cards.map(({ id, itemId, objectType, x, y, z, scale }) => ({ id, itemId, objectType, x, y, z, scale })),
      [{ id: "card-sat-020", itemId: "sat-020", objectType: "ordinal", x: 24, y: 24, z: 2, scale: 1 }],
    );

    await session.click(`//div[@data-folder-id='${folder.id}']//button[@aria-label='Delete folder']`);
    stored = await flushed(session, dataHome);
    assert.equal(stored.explorer.folders.some((entry) => entry.id === folder.id), false);
    assert.equal(Object.hasOwn(stored.explorer.folderItems, folder.id), false);
    assert.deepEqual(stored.explorer.folderItems["folder-old"], ["base-2"]);

    await session.execute("window.prompt = () => '  Cold Vault '; return null");
    await session.click(`//div[@data-source-id='${HOST}']//button[@aria-label='Rename wallet']`);
    stored = await flushed(session, dataHome);
    assert.equal(stored.sources.find((entry) => entry.id === HOST).label, "Cold Vault");
    assert.equal(await text(session, `${walletSelector(HOST)} .zantro-explorer-wallet-name`), "Bitcoin · Cold Vault");

    // Search in the Search panel: 250 Bitcoin items match "sat".
    await session.type("//input[@placeholder='Search assets...']", "sat");
    await session.click("//form[contains(@class,'zantro-search-form')]//button[@type='submit']");
    await session.waitFor("return !!document.querySelector('.zantro-search-results')");
    // Result cards are drawn as they scroll into view: at the end of the
    // results the last card is the 200th match.
    assert.equal(await text(session, ".zantro-search-results-heading .zantro-explorer-count"), "250");
    assert.equal(await session.execute("return document.querySelector('.zantro-search-results [data-item-id]').dataset.itemId"), "sat-000");
    await session.execute(`
      for (let node = document.querySelector('.zantro-search-results'); node; node = node.parentElement) {
        if (node.scrollHeight > node.clientHeight && getComputedStyle(node).overflowY !== 'visible') { node.scrollTop = node.scrollHeight; break; }
      }
      return null;`);
    await session.waitFor("return [...document.querySelectorAll('.zantro-search-results [data-item-id]')].at(-1)?.dataset.itemId === 'sat-199'");
    assert.equal(await text(session, ".zantro-search-more"), "Showing first 200 of 250 assets. Refine your search.");

    // Saving the picture's key again reloads every view of it and releases the old addresses.
    await session.type("//input[@placeholder='Search assets...']", " picture");
    await session.click("//form[contains(@class,'zantro-search-form')]//button[@type='submit']");
    await reveal("sat-pic");
    await session.waitFor(`return document.querySelectorAll('[data-item-id="sat-pic"] img.zantro-thumbnail').length === 2`);
    const shown = await session.execute(`return [...document.querySelectorAll('[data-item-id="sat-pic"] img.zantro-thumbnail')].map((img) => img.src)`);
    const reference = await session.executeAsync(
      `window.__ZANTRO_AUTOMATION__.saveRemoteThumbnail('bitcoin:thumbnail:sat-pic', [arguments[0]], { allowHosts: [arguments[1]] }).then(arguments[2])`,
      [`${images.origin}/png/0-0-250`, images.host],
    );
    assert.equal(reference.key, "bitcoin:thumbnail:sat-pic");
    assert.equal(reference.mime, "image/png");
    await session.waitFor(
      `const now = [...document.querySelectorAll('[data-item-id="sat-pic"] img.zantro-thumbnail')].map((img) => img.src);
       return now.length === 2 && now.every((src) => !arguments[0].includes(src));`,
      { args: [shown] },
    );
    const released = await session.executeAsync(
      `Promise.all(arguments[0].map((src) => fetch(src).then(() => 'open', () => 'released'))).then(arguments[1])`,
      [shown],
    );
    assert.deepEqual(released, ["released", "released"]);

    // Once the workspace is drawn a picture that fails to load is no start-up
    // failure; an uncaught error still is.
    await session.executeAsync(
      "const img = document.createElement('img'); img.addEventListener('error', () => arguments[0](), { once: true }); img.src = 'data:image/png;base64,AAAA'; document.body.append(img);",
    );
    assert.equal(await session.execute("return !!document.getElementById('zantro-startup-error')"), false);
    await session.execute("setTimeout(() => { throw new Error('late failure'); }, 0); return null");
    await session.waitFor("return document.getElementById('zantro-startup-error')?.textContent.startsWith('Zantro startup error')");
  } finally {
    await session.close();
  }
});

test("pictures from the web: accepted types only, within size and time, without cookies or referrer", async (t) => {
  const dataHome = makeDataHome();
  t.after(() => removeDataHome(dataHome));
  const images = await startImageServer();
  t.after(() => images.close());
  const session = await startProgram({ dataHome });
  try {
    await session.waitFor(FRAME);
    const save = (key, addresses, allow = true) =>
      session.executeAsync(
        `window.__ZANTRO_AUTOMATION__.saveRemoteThumbnail(arguments[0], arguments[1], arguments[2]).then(arguments[3], (e) => arguments[3]('threw ' + e))`,
        [key, addresses, allow ? { allowHosts: [images.host] } : {}],
      );
    const stored = async (key) => (await session.invoke("zantro_media_get", { key })).ok;
    const paths = () => images.requests.map((request) => request.path);

    // A web page and an empty body are skipped; the PNG after them is saved.
    const png = await save("bitcoin:thumbnail:a", [`${images.origin}/html`, `${images.origin}/empty`, `${images.origin}/notfound`, `${images.origin}/png`]);
    assert.equal(png.mime, "image/png");
    assert.match(png.version, /^\d{13}$/);
    const record = await stored("bitcoin:thumbnail:a");
    assert.deepEqual([record.mime, record.version, record.updatedAt], ["image/png", png.version, Number(png.version)]);
    assert.deepEqual(paths(), ["/html", "/empty", "/notfound", "/png"]);

    const svg = await save("bitcoin:thumbnail:svg", [`${images.origin}/svg`]);
    assert.equal(svg.mime, "image/svg+xml");

    // A PNG whose image data is damaged loads as an image but does not decode: skipped.
    await save("bitcoin:thumbnail:damaged", [`${images.origin}/png-damaged`, `${images.origin}/png/4-5-6`]);
    const kept = await stored("bitcoin:thumbnail:damaged");
    assert.deepEqual(Buffer.from(kept.base64, "base64"), solidPng(8, 8, [4, 5, 6]));

    // An endless body without a length is dropped once it passes 10 MiB.
    const huge = await save("bitcoin:thumbnail:huge", [`${images.origin}/huge`, `${images.origin}/png/1-2-3`]);
    assert.equal(huge.mime, "image/png");
    assert.equal(await stored("bitcoin:thumbnail:huge").then((entry) => Buffer.from(entry.base64, "base64").length < 1024), true);

    // Other schemes and local hosts without the test's allowance are never asked.
    const before = images.requests.length;
    const data = `data:image/png;base64,${solidPng(4, 4, [9, 9, 9]).toString("base64")}`;
    const skipped = await save("bitcoin:thumbnail:data", ["ftp://127.0.0.1/x.png", "file:///etc/hostname", "javascript:alert(1)", "not an address", data]);
    assert.equal(skipped.mime, "image/png");
    assert.equal(await save("bitcoin:thumbnail:local", [`${images.origin}/png`, `http://localhost:${images.host.split(":")[1]}/png`], false), null);
    assert.equal(images.requests.length, before);

    for (const request of images.requests) {
      assert.equal(request.headers.cookie, undefined, `cookie sent to ${request.path}`);
      assert.equal(request.headers.referer, undefined, `referrer sent to ${request.path}`);
    }

    // A body that never ends is given up at the deadline, and the request with it.
    const started = Date.now();
    assert.equal(await save("bitcoin:thumbnail:stall", [`${images.origin}/stall`, `${images.origin}/png`]), null);
    assert.ok(Date.now() - started >= 14_000);
    await session.waitFor("return true");
    const end = Date.now() + DEADLINE_MS;
    while (images.stalledOpen() > 0 && Date.now() < end) await new Promise((resolve) => setTimeout(resolve, 100));
    assert.equal(images.stalledOpen(), 0);
    assert.equal(await stored("bitcoin:thumbnail:stall"), null);
  } finally {
    await session.close();
  }
});

test("a wallet picture is cut to its centred square and stored as a 96 px JPEG", async (t) => {
  const dataHome = makeDataHome();
  t.after(() => removeDataHome(dataHome));
  const session = await startProgram({ dataHome });
  try {
    await session.waitFor(FRAME);
    const wallet = { id: "bitcoin:bc1qpic", label: "Xverse Bitcoin", address: "bc1qpic", enabled: true, color: "#ff0000", createdAt: 1 };
    const walletOnly = { ...projectDocument(), sources: [wallet], items: {}, explorer: { folders: [], folderItems: {} }, drafts: {} };
    assert.deepEqual(await session.invoke("zantro_project_store_save", { document: JSON.stringify(walletOnly) }), { ok: null });
    await session.refresh();
    await session.waitFor(FRAME);
    // The file the user picks after "Choose wallet image" reaches the wallet
    // row's file input; WebDriver cannot click the native chooser.
    const choose = (script) =>
      session.executeAsync(
        `const done = arguments[arguments.length - 1];
         window.__alerts = window.__alerts ?? [];
         window.alert = (text) => window.__alerts.push(text);
         const pick = (file) => {
           const transfer = new DataTransfer();
           transfer.items.add(file);
           const input = document.querySelector('[data-source-id="bitcoin:bc1qpic"] input[type=file]');
           input.files = transfer.files;
           input.dispatchEvent(new Event('change', { bubbles: true }));
           done(null);
         };
         ${script}`,
      );
    const avatar = "return document.querySelector('.zantro-explorer-avatar img')?.src ?? null";
    // 300 × 100: red, green and blue thirds; the centred square is the green one.
    await choose(`
      const canvas = document.createElement('canvas');
      canvas.width = 300; canvas.height = 100;
      const context = canvas.getContext('2d');
      ['#ff0000', '#00ff00', '#0000ff'].forEach((colour, index) => { context.fillStyle = colour; context.fillRect(index * 100, 0, 100, 100); });
      canvas.toBlob((blob) => pick(new File([blob], 'wide.png', { type: 'image/png' })), 'image/png');`);
    // The row shows the wallet's emblem until the chosen picture is stored.
    const shown = await session.waitFor(
      "const src = document.querySelector('.zantro-explorer-avatar img')?.src; return src?.startsWith('data:') ? src : null",
    );
    const result = await session.executeAsync(
      `const done = arguments[arguments.length - 1];
       const image = new Image();
       image.src = arguments[0];
       image.decode().then(() => {
         const probe = document.createElement('canvas');
         probe.width = 96; probe.height = 96;
         const probeContext = probe.getContext('2d');
         probeContext.drawImage(image, 0, 0);
         const corners = [[2, 2], [93, 2], [48, 48], [2, 93], [93, 93]].map(([x, y]) => [...probeContext.getImageData(x, y, 1, 1).data.slice(0, 3)]);
         done({ prefix: arguments[0].slice(0, 23), width: image.naturalWidth, height: image.naturalHeight, corners });
       });`,
      [shown],
    );
    await choose("pick(new File([new Uint8Array([1, 2, 3, 4])], 'broken.png', { type: 'image/png' }));");
    await session.waitFor("return window.__alerts.length === 1");
    await choose("pick(new File([new Uint8Array(10)], 'anim.gif', { type: 'image/gif' }));");
    result.alerts = await session.waitFor("return window.__alerts.length === 2 && window.__alerts");
    result.kept = (await session.execute(avatar)) === shown;
    assert.equal((await flushed(session, dataHome)).sources[0].avatarDataUrl, shown);
    assert.equal(result.prefix, "data:image/jpeg;base64,");
    assert.deepEqual([result.width, result.height], [96, 96]);
    for (const [red, green, blue] of result.corners) {
      assert.ok(red < 40 && green > 200 && blue < 40, `not green: ${[red, green, blue]}`);
    }
    assert.deepEqual(result.alerts, ["Could not open wallet image.", "Use a PNG, JPEG or WebP image smaller than 5 MB."]);
    assert.equal(result.kept, true);
  } finally {
    await session.close();
  }
});

test("a wallet of 5,000 items draws the cards in view; keys, menu, drag and search reach the others", async (t) => {
  const dataHome = makeDataHome();
  t.after(() => removeDataHome(dataHome));
  const session = await startProgram({ dataHome });
  const count = 5000;
  const cardsDrawn = "return document.querySelectorAll('.zantro-explorer [data-item-id]').length";
  const drawn = (itemId) => session.execute(`return !!document.querySelector('.zantro-explorer [data-item-id="' + arguments[0] + '"]')`, [itemId]);
  const press = (key) =>
    session.request("POST", session.s("/actions"), {
      actions: [{ type: "key", id: "keyboard", actions: [{ type: "keyDown", value: key }, { type: "keyUp", value: key }] }],
    });
  try {
    await session.waitFor(FRAME);
    await session.execute(
      `const [host, xverse, count] = arguments;
       window.__ZANTRO_AUTOMATION__.updateProjectState((state) => {
         const items = {};
         for (let index = 0; index < count; index += 1) {
           const id = 'far-' + index;
           items[id] = { id, sourceId: host, label: '', name: 'Sat ' + index, collection: null, serial: null, vorlixKind: null,
                         rawThumbnail: null, compositionThumbnail: null, syncedAt: 1 };
         }
         return { ...state, items,
           sources: [{ id: host, label: 'Xverse Bitcoin', address: xverse, enabled: true, color: '#3366ff', createdAt: 1 }],
           explorer: { folders: [{ id: 'folder-far', sourceId: host, name: 'Far', parentPath: 'folders', createdAt: 1 }],
                       folderItems: { 'folder-far': [] } } };
       });
       return null;`,
      [HOST, XVERSE, count],
    );
    await session.click(`//div[@data-source-id='${HOST}']//button[@aria-label='Expand wallet']`);
    await session.click(`//div[@data-source-id='${HOST}']//div[contains(@class,'zantro-explorer-category-row')]`);
    await session.waitFor(`return !!document.querySelector('.zantro-explorer [data-item-id="far-0"]')`);
    // Only the cards near the view are drawn, yet the list scrolls the whole length.
    const first = await session.execute(cardsDrawn);
    assert.ok(first > 0 && first < 400, `${first} cards drawn`);
    const region = await session.execute(
      "const r = document.querySelector('.zantro-explorer-region'); return { height: r.clientHeight, scroll: r.scrollHeight }",
    );
    assert.ok(region.scroll > region.height * 20, `list of ${region.scroll} px in a view of ${region.height} px`);
    assert.equal(await drawn(`far-${count - 1}`), false);

    // The selected card stays drawn while the list scrolls away from it.
    await session.clickCss('.zantro-explorer [data-item-id="far-3"]');
    // The keyboard scrolls the explorer to its end: the last items are drawn.
    await press("\uE010"); // End
    await session.waitFor(`return !!document.querySelector('.zantro-explorer [data-item-id="far-${count - 1}"]')`);
    assert.equal(await drawn("far-3"), true);
    assert.equal(await drawn("far-40"), false);
    assert.ok((await session.execute(cardsDrawn)) < 400);

    // The menu of an item that was out of view moves it into the folder.
    await openItemMenu(session, `far-${count - 2}`);
    await chooseMenuEntry(session, "Far");
    let stored = await flushed(session, dataHome);
    assert.deepEqual(stored.explorer.folderItems["folder-far"], [`far-${count - 2}`]);

    // Dragging a card that was out of view onto the folder row moves it too.
    await session.execute(
      `const card = document.querySelector('.zantro-explorer [data-item-id="' + arguments[0] + '"]');
       const row = document.querySelector('[data-folder-id="folder-far"] .zantro-explorer-folder-row');
       const data = new DataTransfer();
       card.dispatchEvent(new DragEvent('dragstart', { bubbles: true, cancelable: true, dataTransfer: data }));
       row.dispatchEvent(new DragEvent('dragover', { bubbles: true, cancelable: true, dataTransfer: data }));
       row.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: data }));
       card.dispatchEvent(new DragEvent('dragend', { bubbles: true, dataTransfer: data }));
       return null;`,
      [`far-${count - 3}`],
    );
    stored = await flushed(session, dataHome);
    assert.deepEqual(stored.explorer.folderItems["folder-far"], [`far-${count - 2}`, `far-${count - 3}`]);

    // Back at the top with the keyboard: the first cards are drawn again.
    // (The list is focused through its last card, which is drawn whatever
    // the list's width: with classic scrollbars it holds one column of cards,
    // and only the last few are in view. Being selected, it stays drawn with
    // its row; a card a few rows above it goes.)
    await session.clickCss(`.zantro-explorer [data-item-id="far-${count - 1}"]`);
    await press("\uE011"); // Home
    await session.waitFor(`return !!document.querySelector('.zantro-explorer [data-item-id="far-0"]')`);
    assert.equal(await drawn(`far-${count - 6}`), false);

    // Search finds an item far down the list, and its card's menu works.
    await session.type("//input[@placeholder='Search assets...']", "Sat 4321");
    await session.click("//form[contains(@class,'zantro-search-form')]//button[@type='submit']");
    await session.waitFor(`return !!document.querySelector('.zantro-search-results [data-item-id="far-4321"]')`);
    await session.execute(
      `const card = document.querySelector('.zantro-search-results [data-item-id="far-4321"]');
       const box = card.getBoundingClientRect();
       card.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: box.x + 10, clientY: box.y + 10 }));
       return null;`,
    );
    await session.waitFor("return !!document.querySelector('.zantro-item-menu')");
    await chooseMenuEntry(session, "Add to Canvas");
    stored = await flushed(session, dataHome);
    assert.deepEqual(stored.canvas.canvases[0].cards.map((card) => card.itemId), ["far-4321"]);
  } finally {
    await session.close();
  }
});
