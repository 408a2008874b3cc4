// The Explorer selection and an item's note through the real program: the
// item menu's "Notes" opens the note dialog and saves the note into the
// stored project; Edit › Selected Item shows only while an Explorer item is
// selected, and File › New Project leaves no selection behind.
import { test } from "node:test";
import assert from "node:assert/strict";
import { makeDataHome, removeDataHome, startProgram, queryStore } from "./webdriver.js";
import { menuButton, menuEntry, workspaceReady } from "./zantro_ai_setup.js";

const ADDRESS = "bc1qnotes00000000000000000000000000000000";
const HOST = `bitcoin:${ADDRESS}`;

function storedDocument(dataHome) {
  return JSON.parse(queryStore(dataHome, "SELECT document FROM zantro_project_state WHERE id = 1"));
}

function projectDocument() {
  const item = (id, name) => ({
    id, sourceId: HOST, label: "", name, collection: null, number: null, mime: null, utxo: null, satpoint: null, offset: null,
    postage: null, vorlixSupported: false, vorlixKind: null, serial: null, slotCount: null, spec: null, composition: null,
    surfacePairs: [], rawThumbnail: null, compositionThumbnail: null, syncedAt: 1,
  });
  return {
    schema: "vorlix-zantro",
    version: 1,
    sources: [{ id: HOST, label: "Notes Wallet", address: ADDRESS, enabled: true, color: "#3366ff", createdAt: 1 }],
    items: { "sat-1": item("sat-1", "Sat one"), "sat-2": item("sat-2", "Sat two") },
    explorer: { folders: [], folderItems: {} },
    canvas: { activeCanvasId: "canvas-1", canvases: [{ id: "canvas-1", name: "Canvas 1", topZ: 1, cards: [] }] },
    drafts: {},
    notes: {},
    updatedAt: 1,
  };
}

/** The entries and section titles of the open Edit menu. */
async function editMenu(session) {
  await session.click(menuButton("Edit"));
  await session.waitFor("return !!document.querySelector('[role=menu]')");
  const text = await session.execute("return document.querySelector('[role=menu]').textContent");
  await session.execute("document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })); return null");
  await session.waitFor("return !document.querySelector('[role=menu]')");
  return text;
}

test("Explorer Notes opens the note dialog; Edit › Selected Item follows the selection until New Project", async (t) => {
  const dataHome = makeDataHome();
  t.after(() => removeDataHome(dataHome));
  let session = await startProgram({ dataHome });
  try {
    await session.waitFor(workspaceReady);
    assert.deepEqual(await session.invoke("zantro_project_store_save", { document: JSON.stringify(projectDocument()) }), { ok: null });
  } finally {
    await session.close();
  }

  session = await startProgram({ dataHome });
  t.after(() => session.close());
  await session.waitFor(workspaceReady);
  assert.doesNotMatch(await editMenu(session), /Selected Item/);

  // Open the wallet's Ordinals row and select an item with a click.
  await session.click(`//div[@data-source-id='${HOST}']//button[@aria-label='Expand wallet']`);
  await session.click(`//div[@data-source-id='${HOST}']//div[contains(@class,'zantro-explorer-category-row')]`);
  await session.waitFor(`return !!document.querySelector('[data-item-id="sat-1"]')`);
  await session.clickCss('[data-item-id="sat-1"]');
  await session.waitFor(`return document.querySelector('[data-item-id="sat-1"]').dataset.selected === 'true'`);
  const withSelection = await editMenu(session);
  assert.match(withSelection, /Selected Item.*Info.*Notes.*Add to Canvas.*Move to Folder\.\.\..*Remove from Folder/);

  // The item menu's Notes opens the note dialog; Save stores the note.
  // WebKit's automation loses the right button's release, so the menu opens by event.
  await session.execute(
    `const card = document.querySelector('[data-item-id="sat-2"]');
     const box = card.getBoundingClientRect();
     card.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: box.x + 10, clientY: box.y + 10 }));`,
  );
  await session.waitFor("return !!document.querySelector('.zantro-item-menu')");
  await session.click("//div[contains(@class,'zantro-item-menu')]//button[normalize-space(.)='Notes']");
  await session.waitFor("return !!document.querySelector('[role=dialog][aria-label=Note] textarea')");
  await session.type("//div[@role='dialog' and @aria-label='Note']//textarea", "  Keep for the gallery  ");
  await session.click("//div[@role='dialog' and @aria-label='Note']//button[.='Save']");
  await session.waitFor("return !document.querySelector('[role=dialog][aria-label=Note]')");
  await session.executeAsync("window.__ZANTRO_AUTOMATION__.flushProjectSaves().then(() => arguments[0]())");
  assert.deepEqual(storedDocument(dataHome).notes, { "sat-2": "Keep for the gallery" });

  // File › New Project empties the workspace and forgets the selected item.
  await session.execute("window.confirm = () => true; return null");
  await session.click(menuButton("File"));
  await session.click(menuEntry("New Project"));
  await session.waitFor(`return !document.querySelector('[data-source-id="${HOST}"]')`);
  assert.doesNotMatch(await editMenu(session), /Selected Item/);
});
