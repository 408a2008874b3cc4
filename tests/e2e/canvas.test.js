// The canvas in the real window: a stored project with two canvases comes
// back after a restart, and cards are selected, resized, deleted, dragged,
// copied and moved with real pointer input; notes, split view, the divider,
// tabs and the rectangle and polygon gestures follow, and every step is
// checked in the stored document.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { makeDataHome, removeDataHome, startProgram, DEADLINE_MS, queryStore } from "./webdriver.js";

const FRAME = "return !!document.querySelector('main.zantro-shell') && !document.querySelector('.zantro-startup')";
const SHIFT = "\uE008";
const CONTROL = "\uE009";
const ENTER = "\uE007";
const BACKSPACE = "\uE003";
const ARROW_RIGHT = "\uE014";
const HOME = "\uE011";
const END = "\uE010";

let dataHome;
let session;

function item(id, extra = {}) {
  return {
    id, sourceId: "s1", label: id, name: `Item ${id}`, collection: null, number: null, mime: null, utxo: null, satpoint: null,
    offset: null, postage: null, vorlixSupported: false, vorlixKind: null, serial: null, slotCount: null, spec: null,
    composition: null, surfacePairs: [], rawThumbnail: null, compositionThumbnail: null, syncedAt: 1, ...extra,
  };
}

const card = (itemId, x, y, z) => ({ id: `card-${itemId}`, itemId, objectType: "ordinal", x, y, z, scale: 1 });

// The selection panel opens floating near the canvas's top-left corner; the cards lie to its right.
const project = {
  schema: "vorlix-zantro",
  version: 1,
  sources: [{ id: "s1", label: "Wallet", address: "bc1qexampleaddress", enabled: true, color: "#0af", createdAt: 1 }],
  items: { p: item("p"), q: item("q"), r: item("r"), m: item("m"), o: item("o", { sourceId: "gone" }), x: item("x") },
  explorer: { folders: [], folderItems: {} },
  canvas: {
    activeCanvasId: "canvas-1",
    canvases: [
      { id: "canvas-1", name: "Board", topZ: 5, cards: [card("p", 640, 40, 1), card("q", 900, 40, 2), card("r", 1160, 40, 3), card("m", 640, 400, 4), card("o", 900, 400, 5)] },
      { id: "canvas-2", name: "Other", topZ: 1, cards: [] },
    ],
  },
  drafts: { r: { rootId: "r", rootKind: "case", itemIds: ["m"] } },
  notes: {},
  updatedAt: 1,
};

function stored() {
  return JSON.parse(queryStore(dataHome, "SELECT document FROM zantro_project_state WHERE id = 1"));
}

async function storedAfterSave() {
  await session.executeAsync("window.__ZANTRO_AUTOMATION__.flushProjectSaves().then(() => arguments[0](null))");
  return stored();
}

const cardsOf = (document, canvasId) => document.canvas.canvases.find((canvas) => canvas.id === canvasId)?.cards ?? [];
const settle = () => session.executeAsync("requestAnimationFrame(() => requestAnimationFrame(arguments[0]))");

/** Box of an element relative to the viewport, and relative to its canvas surface. */
const boxOf = (selector) =>
  session.execute(
    `const element = document.querySelector(arguments[0]);
     if (!element) return null;
     const r = element.getBoundingClientRect();
     const surface = element.closest('.canvas-surface')?.getBoundingClientRect() ?? r;
     return { left: r.left, top: r.top, width: r.width, height: r.height, x: r.left - surface.left, y: r.top - surface.top,
              cx: Math.round(r.left + r.width / 2), cy: Math.round(r.top + r.height / 2) };`,
    [selector],
  );
const cardSelector = (itemId, pane) => `${pane ? `[data-canvas-pane="${pane}"] ` : ""}[data-canvas-card-id="card-${itemId}"]`;
const selectedCards = () =>
  session.execute("return [...document.querySelectorAll('[data-canvas-selected]')].map((element) => element.getAttribute('data-canvas-card-id'))");
const clickButton = (name) => session.click(`//button[@aria-label=${JSON.stringify(name)}]`);
const clickText = (text) => session.click(`//button[normalize-space(.)=${JSON.stringify(text)}]`);

async function clickAt(point, withKey) {
  // A held key stays down across action calls, so the click sees it as a modifier.
  if (withKey) await session.performActions([{ type: "key", id: "keyboard", actions: [{ type: "keyDown", value: withKey }] }]);
  await session.mouse([point, "down", "up"]);
  if (withKey) await session.performActions([{ type: "key", id: "keyboard", actions: [{ type: "keyUp", value: withKey }] }]);
  await session.releaseActions();
  await settle();
}

async function keys(...values) {
  await session.keys(...values);
  await settle();
}

async function chord(modifier, key) {
  await session.performActions([
    { type: "key", id: "keyboard", actions: [{ type: "keyDown", value: modifier }, { type: "keyDown", value: key }, { type: "keyUp", value: key }, { type: "keyUp", value: modifier }] },
  ]);
  await session.releaseActions();
}

// WebKit's automation loses the right button's release, so menus open through the event itself.
async function openMenu(itemId) {
  const box = await boxOf(cardSelector(itemId));
  await session.execute(
    "document.querySelector(arguments[0]).dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: arguments[1], clientY: arguments[2] }))",
    [cardSelector(itemId), box.cx, box.cy],
  );
  await settle();
}

async function acceptAlert(timeout = DEADLINE_MS) {
  const end = Date.now() + timeout;
  for (;;) {
    try {
      const text = await session.request("GET", session.s("/alert/text"));
      await session.request("POST", session.s("/alert/accept"), {});
      return text;
    } catch (error) {
      if (Date.now() > end) throw error;
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }
}

before(async () => {
  dataHome = makeDataHome();
  session = await startProgram({ dataHome });
  await session.waitFor(FRAME);
  await session.executeAsync(
    "window.__ZANTRO_SHELL__.invoke('zantro_project_store_save', { document: arguments[0] }).then(() => arguments[1](null))",
    [JSON.stringify(project)],
  );
  await session.close();
  session = await startProgram({ dataHome });
  await session.waitFor(FRAME);
  await session.execute("window.dispatchEvent(new CustomEvent('zantro:open-workspace-panel', { detail: 'selection' }))");
  await session.waitFor("return !!document.querySelector('[aria-label=\"Rectangle selection\"]')");
});

after(async () => {
  await session?.close();
  removeDataHome(dataHome);
});

test("stored cards come back at their places; click, Shift+click, zoom, delete, undo and a drag with one undo step", async () => {
  const placed = await boxOf(cardSelector("p"));
  assert.deepEqual([placed.x, placed.y, placed.width, placed.height], [640, 40, 180, 220]);
  assert.equal((await boxOf(cardSelector("r"))).x, 1160);
  assert.equal(await boxOf(cardSelector("m")), null, "a draft member is not drawn");
  assert.equal(await boxOf(cardSelector("o")), null, "a card whose source is gone is not drawn");
  assert.equal(await session.execute("return document.querySelector('[data-canvas-card-id=\"card-r\"]').textContent.includes('Draft Mode')"), true);

  const p = await boxOf(cardSelector("p"));
  const q = await boxOf(cardSelector("q"));
  await clickAt({ x: p.cx, y: p.cy });
  await clickAt({ x: q.cx, y: q.cy }, SHIFT);
  assert.deepEqual(await selectedCards(), ["card-p", "card-q"]);

  await clickButton("Increase selected card size");
  let document = await storedAfterSave();
  assert.deepEqual(cardsOf(document, "canvas-1").map((entry) => entry.scale), [2, 2, 1, 1, 1]);
  assert.equal((await boxOf(cardSelector("q"))).width, 360);
  await clickButton("Remove selected assets");
  document = await storedAfterSave();
  assert.deepEqual(cardsOf(document, "canvas-1").map((entry) => entry.itemId), ["r", "m", "o"]);
  await clickButton("Undo");
  await clickButton("Undo");
  document = await storedAfterSave();
  assert.deepEqual(cardsOf(document, "canvas-1").map((entry) => [entry.itemId, entry.scale]), [["p", 1], ["q", 1], ["r", 1], ["m", 1], ["o", 1]]);

  const from = await boxOf(cardSelector("p"));
  const steps = [{ x: from.cx, y: from.cy }, "down"];
  for (let step = 1; step <= 20; step += 1) steps.push({ x: from.cx + step * 10, y: from.cy + step * 15, duration: 10 });
  steps.push("up");
  await session.mouse(steps);
  await settle();
  document = await storedAfterSave();
  const dragged = cardsOf(document, "canvas-1").find((entry) => entry.itemId === "p");
  assert.deepEqual([dragged.x, dragged.y], [840, 340]);
  await clickButton("Undo");
  document = await storedAfterSave();
  const back = cardsOf(document, "canvas-1").find((entry) => entry.itemId === "p");
  assert.deepEqual([back.x, back.y, back.z], [640, 40, dragged.z], "one undo step puts the card back, still raised");
});

test("copy and move to the other canvas from the menu; a note keeps 100 characters and clears", async () => {
  await clickButton("Clear canvas selection");
  await openMenu("r");
  assert.deepEqual(
    await session.execute(
      "return [...document.querySelectorAll('.canvas-card-menu > button, .canvas-card-menu > .asset-category-entry > button, .canvas-card-menu > hr')].map((node) => node.textContent || '-')",
    ),
    ["Info", "Category▸", "Notes", "-", "Resize 2x", "Bring to Front", "Remove from Canvas", "-", "Move to Canvas", "Copy to Canvas"],
  );
  await clickText("Copy to Canvas");
  await clickText("Other");
  await openMenu("q");
  await clickText("Move to Canvas");
  await clickText("Other");
  let document = await storedAfterSave();
  assert.deepEqual(cardsOf(document, "canvas-2").map((entry) => entry.itemId), ["r", "q"]);
  assert.deepEqual(cardsOf(document, "canvas-1").map((entry) => entry.itemId), ["p", "r", "m", "o"]);

  await openMenu("p");
  await clickText("Notes");
  await session.waitFor("return document.activeElement?.tagName === 'TEXTAREA'");
  await session.type("//textarea", "n".repeat(150));
  assert.equal(await session.execute("return document.querySelector('.zantro-note-counter').textContent"), "100 / 100");
  await clickText("Save");
  document = await storedAfterSave();
  assert.equal(document.notes.p, "n".repeat(100));
  await openMenu("p");
  await clickText("Notes");
  await session.waitFor("return document.activeElement?.tagName === 'TEXTAREA'");
  await chord(CONTROL, "a");
  await keys(BACKSPACE);
  await clickText("Save");
  document = await storedAfterSave();
  assert.equal(Object.hasOwn(document.notes, "p"), false);
});

test("split view: a drop on the inactive pane, the divider by keys, six canvases, a confirmed close and a rename", async () => {
  await clickButton("Split View");
  await session.waitFor("return document.querySelectorAll('[data-canvas-pane]').length === 2");
  assert.deepEqual(await session.execute("return [...document.querySelectorAll('[data-canvas-pane]')].map((pane) => pane.getAttribute('data-canvas-pane'))"), [
    "canvas-1", "canvas-2",
  ]);
  const right = await boxOf('[data-canvas-pane="canvas-2"] .zantro-canvas');
  await session.execute(
    "window.dispatchEvent(new CustomEvent('vorlix-zantro-touch-drop', { detail: { itemId: 'x', clientX: arguments[0], clientY: arguments[1] } }))",
    [Math.round(right.left + 300), Math.round(right.top + 300)],
  );
  let document = await storedAfterSave();
  assert.equal(document.canvas.activeCanvasId, "canvas-1");
  assert.deepEqual(cardsOf(document, "canvas-2").map((entry) => [entry.itemId, entry.x, entry.y]).at(-1), ["x", 210, 190]);
  assert.equal(cardsOf(document, "canvas-1").some((entry) => entry.itemId === "x"), false);

  await session.click("//div[@aria-label='Resize canvas panes']");
  await keys(ARROW_RIGHT, ARROW_RIGHT);
  const value = () => session.execute("return document.querySelector('[aria-label=\"Resize canvas panes\"]').getAttribute('aria-valuenow')");
  assert.equal(await value(), "54");
  await keys(HOME);
  assert.equal(await value(), "20");
  await keys(END);
  assert.equal(await value(), "80");

  for (let n = 0; n < 4; n += 1) await session.click("(//button[@aria-label='New canvas'])[1]");
  assert.equal(await session.execute("return document.querySelector('[aria-label=\"Maximum 6 canvases\"]').disabled"), true);
  document = await storedAfterSave();
  assert.deepEqual(document.canvas.canvases.map((canvas) => canvas.name), ["Board", "Other", "Canvas 3", "Canvas 4", "Canvas 5", "Canvas 6"]);

  await session.click("(//button[@aria-label='Close Other'])[1]");
  assert.equal(await acceptAlert(), 'Remove "Other" and its canvas placements? Wallets, Ordinals and Drafts will remain.');
  document = await storedAfterSave();
  assert.deepEqual(document.canvas.canvases.map((canvas) => canvas.name), ["Board", "Canvas 3", "Canvas 4", "Canvas 5", "Canvas 6"]);

  const tab = await boxOf('[data-canvas-pane] [data-canvas-tab="canvas-1"]');
  await session.mouse([{ x: tab.cx, y: tab.cy }, "down", "up", "down", "up"]);
  await session.waitFor("return document.activeElement?.getAttribute('aria-label') === 'Canvas name'");
  await chord(CONTROL, "a");
  await keys(..."Main board", ENTER);
  document = await storedAfterSave();
  assert.equal(document.canvas.canvases[0].name, "Main board");
  await clickButton("Single View");
});

test("rectangle and polygon selection with real pointer input", async () => {
  await session.clickCss('[data-canvas-tab="canvas-1"]');
  await session.waitFor("return document.querySelector('[data-canvas-tab=\"canvas-1\"]').getAttribute('aria-selected') === 'true'");
  await settle();
  await clickButton("Rectangle selection");
  let p = await boxOf(cardSelector("p"));
  const r = await boxOf(cardSelector("r"));
  await session.mouse([{ x: p.left - 10, y: p.top - 10 }, "down", { x: p.cx + 5, y: p.cy + 5, duration: 30 }, "up"]);
  await settle();
  assert.deepEqual(await selectedCards(), ["card-p"]);
  await session.mouse([{ x: r.left - 10, y: r.top - 10 }, "down", { x: r.left - 8, y: r.top + 300, duration: 30 }, "up"]);
  await settle();
  assert.deepEqual(await selectedCards(), ["card-p"], "a 2 px wide rectangle keeps the selection");

  await keys("\uE00C");
  assert.deepEqual(await selectedCards(), [], "Escape clears the selection");

  await clickButton("Polygon selection: click points, then close or press Enter");
  // The rectangle drag below the canvas's edge scrolls it; back to the top before measuring again.
  await session.execute("document.querySelector('.zantro-canvas').scrollTo(0, 0)");
  await settle();
  p = await boxOf(cardSelector("p"));
  for (const point of [{ x: p.left - 20, y: p.top - 20 }, { x: p.left + p.width + 20, y: p.top - 20 }, { x: p.cx, y: p.top + p.height + 20 }]) {
    await clickAt({ x: Math.round(point.x), y: Math.round(point.y) });
  }
  await keys(ENTER);
  assert.deepEqual(await selectedCards(), ["card-p"]);
  await keys("\uE00C");
  await clickButton("Pointer");
});
