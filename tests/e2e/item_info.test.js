// The item info panel in the real window: opened from a canvas card's menu,
// stepped through a three-item collection with the keyboard, used to record
// a transaction, a manual floor, links, personal records and a category, and
// a collection link handed to a fake desktop opener. After a restart the
// panel shows it all again, and the database holds it.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { chmodSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { makeDataHome, removeDataHome, startProgram, DEADLINE_MS, queryStore } from "./webdriver.js";

const FRAME = "return !!document.querySelector('main.zantro-shell') && !document.querySelector('.zantro-startup')";
const ARROW_DOWN = "\uE015";
const contract = "0x" + "ab".repeat(20);

function item(id, extra = {}) {
  return {
    id, sourceId: "s1", label: id, name: null, collection: null, number: null, mime: null, utxo: null, satpoint: null,
    offset: null, postage: null, vorlixSupported: false, vorlixKind: null, serial: null, slotCount: null, spec: null,
    composition: null, surfacePairs: [], rawThumbnail: null, compositionThumbnail: null, syncedAt: 0, ...extra,
  };
}
const inscription = (n) => "c".repeat(63) + n + "i0";
const items = [
  item(inscription(1), { name: "Stone 10", collection: "Stones", number: 10, postage: 546, utxo: "u:1", satpoint: "u:1:0", syncedAt: 1 }),
  item(inscription(2), { name: "Stone 2", collection: "Stones", number: 2 }),
  item(inscription(3), { name: "Stone 1", collection: "stones", number: 1 }),
  item(`ethereum:1:${contract}:5`, { chain: "ethereum", name: "Eth Five" }),
  item(`base:8453:${contract}:6`, { chain: "base", name: "Base Six" }),
  item("stacks:SP1.coll::nft:7", { name: "Stacks Seven", collection: "Coll" }),
];
const card = (entry, i) => ({ id: `card-${i}`, itemId: entry.id, objectType: "ordinal", x: 640 + (i % 3) * 200, y: 40 + Math.floor(i / 3) * 240, z: i + 1, scale: 1 });
const project = {
  schema: "vorlix-zantro",
  version: 1,
  sources: [{ id: "s1", label: "Vault", address: "bc1qvaultaddress", enabled: true, color: "#0af", createdAt: 1 }],
  items: Object.fromEntries(items.map((entry) => [entry.id, entry])),
  explorer: { folders: [], folderItems: {} },
  canvas: { activeCanvasId: "canvas-1", canvases: [{ id: "canvas-1", name: "Board", topZ: 9, cards: items.map(card) }] },
  drafts: {},
  notes: {},
  updatedAt: 1,
};

let dataHome;
let session;
let openerDir;
let openerLog;

const sql = (query) => queryStore(dataHome, query);

const start = () => startProgram({ dataHome, env: { PATH: `${openerDir}:${process.env.PATH}`, FAKE_OPENER_LOG: openerLog } });
const settle = () => session.executeAsync("requestAnimationFrame(() => requestAnimationFrame(arguments[0]))");
const rowValue = (label) =>
  session.execute(
    "const dt = [...document.querySelectorAll('.zantro-item-info dt')].find((node) => node.textContent === arguments[0]); return dt ? dt.nextElementSibling.textContent : null",
    [label],
  );
const title = () => session.execute("return document.querySelector('.zantro-item-info h2').textContent");

async function openInfo(itemIndex) {
  await session.execute(
    `const el = document.querySelector('[data-canvas-card-id="card-${itemIndex}"]'); const r = el.getBoundingClientRect();
     el.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: r.left + 20, clientY: r.top + 20 }))`,
  );
  await session.click("//div[contains(@class,'canvas-card-menu')]/button[normalize-space(.)='Info']");
  await session.waitFor("return document.querySelector('.zantro-item-info') !== null");
}
const openSection = (name) =>
  session.execute(`document.querySelector('details[data-section-title="${name}"]').open = true; return null`);
async function fill(label, text) {
  const xpath = `//div[contains(@class,'zantro-item-info')]//label[normalize-space(.)=${JSON.stringify(label)}]//input`;
  await session.execute(
    "const input = document.evaluate(arguments[0], document, null, 9, null).singleNodeValue; input.scrollIntoView({ block: 'center' }); input.value = ''; return null",
    [xpath],
  );
  await session.type(xpath, text);
}
const press = (text) => session.click(`//div[contains(@class,'zantro-item-info')]//button[normalize-space(.)=${JSON.stringify(text)}]`);
const statusShown = (text) => session.waitFor(`return [...document.querySelectorAll('.zantro-item-info [role=status]')].some((node) => node.textContent === ${JSON.stringify(text)})`);

before(async () => {
  dataHome = makeDataHome();
  openerDir = mkdtempSync(join(tmpdir(), "zantro-opener-"));
  openerLog = join(openerDir, "opened.log");
  writeFileSync(join(openerDir, "xdg-open"), '#!/bin/sh\nprintf "%s\\n" "$1" >> "$FAKE_OPENER_LOG"\n');
  chmodSync(join(openerDir, "xdg-open"), 0o755);
  session = await start();
  await session.waitFor(FRAME);
  const saved = await session.invoke("zantro_project_store_save", { document: JSON.stringify(project) });
  assert.ok(!("err" in saved), JSON.stringify(saved));
  await session.close();
  session = await start();
  await session.waitFor(FRAME);
  await session.waitFor("return document.querySelectorAll('[data-canvas-card-id]').length === 6");
});

after(async () => {
  await session?.close();
  if (dataHome) removeDataHome(dataHome);
  if (openerDir) rmSync(openerDir, { recursive: true, force: true });
});

test("info from a card's menu, the collection rail and the record sections", async () => {
  await openInfo(0);
  assert.equal(await title(), "Stone 10");
  assert.equal(await rowValue("Blockchain"), "Bitcoin");
  assert.equal(await rowValue("State"), "ON-CHAIN");
  assert.equal(await rowValue("Postage"), "546 sats");
  assert.equal(await rowValue("Serial"), "—");
  assert.equal(await session.execute("return document.querySelector('.zantro-rail-position').textContent"), "3 / 3");

  await session.execute("document.querySelector('.zantro-collection-rail').focus(); return null");
  await session.execute("document.querySelector('details[data-section-title=\"Traits\"]').open = false; return null");
  await session.clickCss(".zantro-collection-rail .zantro-rail-current");
  await session.keys("\uE011"); // Home
  await settle();
  assert.equal(await title(), "Stone 1");
  await session.keys(ARROW_DOWN);
  await settle();
  assert.equal(await title(), "Stone 2");
  assert.equal(await session.execute("return document.querySelector('details[data-section-title=\"Traits\"]').open"), false);
  await session.keys(ARROW_DOWN);
  await settle();
  assert.equal(await title(), "Stone 10");

  await openSection("Price History");
  await session.execute("document.querySelector('.zantro-transaction-records').open = true; return null");
  await fill("Transaction ID", "ABCD");
  await fill("Amount", "12,5");
  await session.execute(
    "const select = [...document.querySelectorAll('.zantro-transaction-records select')][1]; select.value = 'EUR'; select.dispatchEvent(new Event('change', { bubbles: true })); return null",
  );
  await press("Save Transaction");
  await statusShown("Transaction saved.");
  assert.match(await session.execute("return document.querySelector('.zantro-counter-records').textContent"), /€12\.50/);
  await fill("Manual floor (BTC)", "0,5");
  await press("Save");
  await statusShown("Manual floor saved.");

  await openSection("About");
  await fill("X", "https://x.com/stones");
  await fill("Homepage", "https://stones.example/");
  await press("Save Links");
  await statusShown("Collection links saved.");

  await openSection("Personal Records");
  await session.waitFor("return !document.querySelector('.zantro-personal-records input').disabled");
  await fill("Planned Price", "1,25");
  await fill("Creator Resale Royalty (%)", "5");
  await press("Save Personal Records");
  await statusShown("Personal records saved locally.");
  await session.waitFor("return document.querySelectorAll('.zantro-info-categories input').length === 8");
  await session.click("//div[contains(@class,'zantro-info-categories')]//label[normalize-space(.)='Art']/input");
  await session.waitFor("return document.querySelector('.zantro-info-categories input').checked");

  // A collection link goes to the desktop opener, never into the app window.
  await session.execute("document.querySelector('.zantro-info-link[data-link-kind=\"website\"]').scrollIntoView(); return null");
  await session.clickCss('.zantro-info-link[data-link-kind="website"]');
  const deadline = Date.now() + DEADLINE_MS;
  while (!(existsSync(openerLog) && readFileSync(openerLog, "utf8").includes("https://stones.example/")) && Date.now() < deadline) {
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  assert.equal(readFileSync(openerLog, "utf8").trim(), "https://stones.example/");
  assert.equal(await session.execute("return location.protocol"), "app:");

  await press("×");
  await openInfo(5);
  assert.equal(await rowValue("Blockchain"), "Stacks");
  assert.equal(await session.execute("return document.querySelector('.zantro-transaction-records')"), null);
  assert.equal(await session.execute("return document.querySelector('.zantro-info-manual-floor')"), null);
  await press("×");
  await openInfo(4);
  assert.equal(await rowValue("Contract Address"), contract);
  await press("×");
  await session.executeAsync("window.__ZANTRO_AUTOMATION__.flushProjectSaves().then(() => arguments[0](null))");
});

test("after a restart everything is shown again and is in the database", async () => {
  await session.close();
  session = await start();
  await session.waitFor(FRAME);
  await session.waitFor("return document.querySelectorAll('[data-canvas-card-id]').length === 6");
  await openInfo(0);
  await openSection("Price History");
  await session.execute("document.querySelector('.zantro-transaction-records').open = true; return null");
  await session.waitFor("return /€12\\.50/.test(document.querySelector('.zantro-counter-records')?.textContent ?? '')");
  assert.equal(await session.execute("return document.querySelector('.zantro-info-floor').textContent"), "0.5 BTC · Manual");
  await openSection("Personal Records");
  await session.waitFor("return document.querySelector('.zantro-personal-records input').value === '1.25'");
  await session.waitFor("return document.querySelector('.zantro-info-categories input')?.checked === true");
  assert.equal(await session.execute("return document.querySelectorAll('.zantro-info-link').length"), 2);

  const id = inscription(1);
  assert.equal(sql("SELECT chain, id, badge, amount, currency FROM asset_transactions"), "bitcoin|abcd|none|12.5|EUR");
  assert.equal(sql("SELECT asset_id FROM asset_transaction_assets"), id);
  assert.equal(sql(`SELECT planned_price, currency, royalty_percent FROM asset_personal_records WHERE asset_id = '${id}'`), "1.25|BTC|5");
  assert.equal(sql(`SELECT category_name FROM asset_category_assignments WHERE asset_id = '${id}'`), "Art");
  const document = JSON.parse(sql("SELECT document FROM zantro_project_state WHERE id = 1"));
  assert.deepEqual(document.manualCollectionFloors, { '["bitcoin","stones"]': { amount: 0.5, currency: "BTC" } });
  assert.deepEqual(document.collectionLinks, { '["bitcoin","stones"]': ["https://x.com/stones", "https://stones.example/"] });
});
