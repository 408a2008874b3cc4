// The workspace as a user sees it, in the real window at 1440 x 900 and
// 1024 x 700: the empty workspace, three cards added from the Explorer in each
// card theme, the item info panel, every Settings dialog and the AI Terminal.
// On each screen no visible text lies over other text, no control or text is
// cut by a box that hides its overflow without scrolling, and every dialog
// fits the window; the card face keeps its measures at scales 1 and 2.
// A screenshot of each screen goes to build/test-logs/screens/ (or
// $ZANTRO_SCREENS) for a person to look at.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, rmSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { solidPng } from "../fakes/image_server.js";
import { cardFaceMeasures, layoutProblems } from "./layout_check.js";
import { makeDataHome, removeDataHome, startProgram } from "./webdriver.js";
import { installZantroAi, menuButton, menuEntry, workspaceReady } from "./zantro_ai_setup.js";

const SCREENS = process.env.ZANTRO_SCREENS ?? resolve(import.meta.dirname, "..", "..", "build", "test-logs", "screens");
const SIZES = [
  [1440, 900],
  [1024, 700],
];
const ADDRESS = "bc1qxy2kgdygjrsqtzq2n0yrf2493p83kkfjhx0wlh";
const SOURCE = `bitcoin:${ADDRESS}`;

function item(id, fields) {
  return {
    id, sourceId: SOURCE, label: "", name: id, collection: null, number: null, mime: "image/png", utxo: null, satpoint: null,
    offset: null, postage: null, vorlixSupported: false, vorlixKind: null, serial: null, slotCount: null, spec: null,
    composition: null, surfacePairs: [], rawThumbnail: null, compositionThumbnail: null, syncedAt: 1, ...fields,
  };
}

const picture = { key: "bitcoin:thumbnail:frog-1", mime: "image/png", version: "1" };
const project = {
  schema: "vorlix-zantro",
  version: 1,
  sources: [{ id: SOURCE, label: "Long-term savings wallet", address: ADDRESS, enabled: true, color: "#f7931a", createdAt: 1 }],
  items: {
    "frog-1": item("frog-1", { name: "Bitcoin Frog #1", collection: "Bitcoin Frogs", number: 101, rawThumbnail: picture }),
    "frog-2": item("frog-2", { name: "Bitcoin Frog #2 with a name long enough to run past the card", collection: "Bitcoin Frogs", number: 102 }),
    "maxi-3": item("maxi-3", { name: "Ordinal Maxi Biz #3", collection: "Ordinal Maxi Biz", number: 103 }),
    "rune-4": item("rune-4", { name: "Rune Stone", number: 104 }),
  },
  explorer: { folders: [], folderItems: {} },
  canvas: { activeCanvasId: "canvas-1", canvases: [{ id: "canvas-1", name: "Canvas 1", topZ: 0, cards: [] }] },
  drafts: {},
  notes: {},
  updatedAt: 1,
};

const SETTINGS = [
  ["Zantro Updates", "Zantro Updates"],
  ["Plugins", "Plugins"],
  ["AI API (External Model)", "AI API (External Model)"],
  ["Wallet Bridge / APIs", "Wallet Bridge / APIs"],
  ["Market Bridge / APIs", "Market Bridge / APIs"],
  ["Exchange Rates / APIs", "Exchange Rates / APIs"],
];

let dataHome;
let session;
const settle = () => session.executeAsync("requestAnimationFrame(() => requestAnimationFrame(arguments[0]))");
const dialogShown = (label) => `return !!document.querySelector('[role="dialog"][aria-label=${JSON.stringify(JSON.stringify(label)).slice(1, -1)}]')`;

/** Chooses a menu entry; `nth` picks among entries of the same label (App and Card Theme both have "Dark"). */
async function menu(top, label, nth = 1) {
  await session.click(menuButton(top));
  await session.click(`(${menuEntry(label)})[${nth}]`);
  await settle();
}

async function closeMenus() {
  await session.execute("document.body.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }))");
  await session.waitFor("return !document.querySelector('.zantro-menu-dropdown')");
}

async function sizeWindow(width, height) {
  await session.setWindowRect({ width, height });
  // Whatever the window manager adds around the view, the page gets the size asked for.
  const [innerWidth, innerHeight] = await session.execute("return [innerWidth, innerHeight]");
  if (innerWidth !== width || innerHeight !== height) {
    await session.setWindowRect({ width: 2 * width - innerWidth, height: 2 * height - innerHeight });
  }
  await session.waitFor(`return innerWidth === ${width} && innerHeight === ${height}`);
  await settle();
}

/** Checks the screen, keeps its screenshot, and answers its problems (none is good). */
async function look(found, name) {
  // Transitions (the wallet label's fade) end before anything is measured.
  await session.executeAsync(
    "Promise.all(document.getAnimations().map((animation) => animation.finished.catch(() => null))).then(() => requestAnimationFrame(() => arguments[0]()))",
  );
  const [width, height] = await session.execute("return [innerWidth, innerHeight]");
  mkdirSync(SCREENS, { recursive: true });
  writeFileSync(join(SCREENS, `${width}x${height}-${name}.png`), await session.screenshot());
  const problems = await session.execute(layoutProblems);
  // The findings lie beside the screenshot, whole (an assertion's diff shortens them).
  const notes = join(SCREENS, `${width}x${height}-${name}.problems.txt`);
  rmSync(notes, { force: true });
  if (problems.length > 0) {
    found[`${width}x${height} ${name}`] = problems;
    writeFileSync(notes, problems.join("\n") + "\n");
  }
}

async function openCardMenu(itemId) {
  await session.execute(
    `const card = document.querySelector('[data-canvas-card-id="card-' + arguments[0] + '"]');
     const box = card.getBoundingClientRect();
     card.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: box.left + 20, clientY: box.top + 30 }));`,
    [itemId],
  );
  await session.waitFor("return !!document.querySelector('.canvas-card-menu')");
}

before(async () => {
  dataHome = makeDataHome();
  session = await startProgram({ dataHome });
  await session.waitFor(workspaceReady);
});

after(async () => {
  await session?.close();
  removeDataHome(dataHome);
});

test("the empty workspace at both sizes: nothing overlaps or is cut, the canvas placeholder sits in the visible area", async () => {
  const found = {};
  for (const [width, height] of SIZES) {
    await sizeWindow(width, height);
    await look(found, "empty-workspace");
    const [placeholder, viewport] = await session.execute(
      `const box = (element) => { const r = element.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; };
       return [box(document.querySelector('.zantro-canvas-empty h2')), box(document.querySelector('.zantro-canvas'))];`,
    );
    if (Math.abs(placeholder[0] - viewport[0]) > 40 || Math.abs(placeholder[1] - viewport[1]) > 80) {
      found[`${width}x${height} empty-workspace`] = [...(found[`${width}x${height} empty-workspace`] ?? []), `canvas placeholder at ${placeholder.map(Math.round)}, visible canvas centre ${viewport.map(Math.round)}`];
    }
  }
  assert.deepEqual(found, {});
});

test("three cards added from the Explorer, in each card theme, with the info panel; the face keeps its measures at scales 1 and 2", async () => {
  // The project and a picture for one item, then a restart so the page reads them.
  const record = { key: picture.key, mime: "image/png", version: "1", updatedAt: 1, base64: solidPng(24, 24, [40, 160, 90]).toString("base64") };
  assert.deepEqual(await session.invoke("zantro_media_put", { record, batch: null, legacy: false }), { ok: null });
  assert.deepEqual(await session.invoke("zantro_project_store_save", { document: JSON.stringify(project) }), { ok: null });
  await session.close();
  session = await startProgram({ dataHome });
  await session.waitFor(workspaceReady);
  await sizeWindow(...SIZES[0]);

  // Add to Canvas three times from the Explorer cards' menus.
  await session.click(`//div[@data-source-id='${SOURCE}']//button[@aria-label='Expand wallet']`);
  await session.click(`//div[@data-source-id='${SOURCE}']//div[contains(@class,'zantro-explorer-category-row')]`);
  for (const itemId of ["frog-1", "frog-2", "maxi-3"]) {
    await session.waitFor(`return !!document.querySelector('.zantro-item-card[data-item-id="${itemId}"]')`);
    await session.execute(
      `const card = document.querySelector('.zantro-item-card[data-item-id="' + arguments[0] + '"]');
       card.scrollIntoView({ block: 'center' });
       const box = card.getBoundingClientRect();
       card.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: box.x + 10, clientY: box.y + 10 }));`,
      [itemId],
    );
    await session.click("//div[contains(@class,'zantro-item-menu')]//button[normalize-space(.)='Add to Canvas']");
    await session.waitFor(`return !!document.querySelector('[data-canvas-card-id="card-${itemId}"]')`);
  }
  await menu("View", "Always");

  const found = {};
  // The second "Dark" and "Light" of the View menu are the card theme's.
  const themes = { Transparent: ["transparent", 1], Dark: ["dark", 2], Light: ["light", 2] };
  for (const [width, height] of SIZES) {
    await sizeWindow(width, height);
    for (const [label, [theme, nth]] of Object.entries(themes)) {
      await menu("View", label, nth);
      await closeMenus();
      await session.waitFor(`return document.documentElement.dataset.cardTheme === '${theme}'`);
      await look(found, `canvas-cards-${theme}`);
    }
    await openCardMenu("maxi-3");
    await session.click("//div[contains(@class,'canvas-card-menu')]//button[normalize-space(.)='Info']");
    await session.waitFor("return !!document.querySelector('.zantro-item-info')");
    await look(found, "item-info");
    await session.click("//button[@aria-label='Close']");
    await session.waitFor("return !document.querySelector('.zantro-item-info')");
  }

  // Each card theme paints the face as the View menu promises.
  const faces = {};
  for (const [label, [theme, nth]] of Object.entries(themes)) {
    await menu("View", label, nth);
    await closeMenus();
    const { background, color, border, shadow } = await session.execute(cardFaceMeasures, ['[data-canvas-card-id="card-maxi-3"]']);
    faces[theme] = { background, color, border, shadow };
  }
  const expectedFaces = {
    transparent: { ...faces.transparent, background: "rgba(0, 0, 0, 0)", border: "rgba(0, 0, 0, 0)", shadow: "none" },
    dark: { background: "rgba(17, 19, 23, 0.96)", color: "rgb(244, 245, 247)", border: "rgba(255, 255, 255, 0.13)", shadow: "rgba(0, 0, 0, 0.26) 0px 5px 18px 0px" },
    light: { background: "rgba(248, 249, 251, 0.97)", color: "rgb(21, 23, 26)", border: "rgba(0, 0, 0, 0.14)", shadow: "rgba(0, 0, 0, 0.15) 0px 5px 18px 0px" },
  };

  // Measures at scale 1, then 2 through the card menu (and back to 1 through 4).
  const measured = {};
  for (const [scale, step] of [[1, null], [2, "Resize 2x"]]) {
    if (step) {
      await openCardMenu("maxi-3");
      await session.click(`//div[contains(@class,'canvas-card-menu')]//button[normalize-space(.)='${step}']`);
      await session.waitFor(`return document.querySelector('[data-canvas-card-id="card-maxi-3"]').dataset.scale === '${scale}'`);
    }
    const face = await session.execute(cardFaceMeasures, ['[data-canvas-card-id="card-maxi-3"]']);
    measured[scale] = {
      card: face.card, meta: face.meta.height, imageAndMeta: face.image.height + face.meta.height, inner: face.inner,
      padding: face.padding, gap: face.gap, title: face.title, kind: face.kind, chain: face.chain, kindText: face.kindText,
    };
  }
  const expectedMeasures = Object.fromEntries([1, 2].map((scale) => [scale, {
    card: { width: 180 * scale, height: 220 * scale }, meta: 52 * scale, imageAndMeta: measured[scale].inner, inner: measured[scale].inner,
    padding: [5 * scale, 8 * scale, 5 * scale, 8 * scale], gap: [2 * scale, 2 * scale], title: 10 * scale, kind: 8 * scale,
    chain: { width: 19 * scale, height: 19 * scale }, kindText: "Ordinal Maxi Biz · Ordinal",
  }]));
  for (const step of ["Resize 4x", "Resize 1x"]) {
    await openCardMenu("maxi-3");
    await session.click(`//div[contains(@class,'canvas-card-menu')]//button[normalize-space(.)='${step}']`);
  }
  await session.waitFor(`return document.querySelector('[data-canvas-card-id="card-maxi-3"]').dataset.scale === '1'`);
  assert.deepEqual({ found, faces, measured }, { found: {}, faces: expectedFaces, measured: expectedMeasures });
});

test("every Settings dialog and the AI Terminal fit both window sizes with nothing overlapping or cut", async () => {
  await installZantroAi(session);
  const found = {};
  // One frame for all: the same panel colours and the same close button in every dialog.
  const frames = {};
  for (const [width, height] of SIZES) {
    await sizeWindow(width, height);
    for (const [entry, title] of SETTINGS) {
      await menu("Settings", entry);
      await session.waitFor(dialogShown(title));
      frames[title] = await session.execute(
        `const dialog = document.querySelector('[role="dialog"][aria-label="' + arguments[0] + '"]');
         const style = getComputedStyle(dialog);
         const close = dialog.querySelector("button.zantro-dialog-close");
         return { background: style.backgroundColor, color: style.color, close: close?.textContent, closeSize: [close?.offsetWidth, close?.offsetHeight] };`,
        [title],
      );
      await look(found, `settings-${title.replace(/[^A-Za-z]+/g, "-").toLowerCase()}`);
      // Each frame's own close button (Plugins names it "Close Plugins").
      await session.click(`//*[@role='dialog'][@aria-label='${title}']//button[contains(@class,'zantro-dialog-close')]`);
      await session.waitFor(`return !${dialogShown(title).slice(7)}`);
    }
    await menu("Tools", "AI Terminal");
    await session.waitFor("return !!document.querySelector('form.zantro-ai-terminal')");
    await look(found, "ai-terminal");
    await menu("Tools", "AI Terminal");
    await session.waitFor("return !document.querySelector('form.zantro-ai-terminal')");
  }
  // Under the dark app theme the same frame turns dark, fields and all.
  await menu("View", "Dark", 1);
  await closeMenus();
  await menu("Settings", "Wallet Bridge / APIs");
  await session.waitFor(dialogShown("Wallet Bridge / APIs"));
  const dark = await session.execute(`return getComputedStyle(document.querySelector('[role="dialog"]')).backgroundColor`);
  await look(found, "settings-wallet-bridge-apis-dark-theme");
  await session.click("//button[@aria-label='Close']");
  await menu("View", "System", 1);
  await closeMenus();
  assert.equal(dark, "rgb(13, 17, 19)");
  const first = frames[SETTINGS[0][1]];
  assert.deepEqual({ found, frames }, { found: {}, frames: Object.fromEntries(SETTINGS.map(([, title]) => [title, first])) });
});

test("Import from Coinbase Wallet brings the address field into view and focuses it", async () => {
  await sizeWindow(1024, 700);
  await menu("File", "Import from Wallet...");
  await session.click("//button[normalize-space()='Import from Coinbase Wallet']");
  await session.waitFor(
    `const field = document.activeElement;
     if (!field || field.tagName !== 'INPUT' || !field.closest('label')?.textContent.includes('Bitcoin Mainnet address')) return false;
     const box = field.getBoundingClientRect();
     let clip = { top: 0, bottom: innerHeight };
     for (let node = field.parentElement; node; node = node.parentElement) {
       const style = getComputedStyle(node);
       if (style.overflowY !== 'visible') { const r = node.getBoundingClientRect(); clip = { top: Math.max(clip.top, r.top), bottom: Math.min(clip.bottom, r.bottom) }; }
     }
     return box.top >= clip.top - 1 && box.bottom <= clip.bottom + 1;`,
  );
  await session.click("//button[@aria-label='Close']");
});
