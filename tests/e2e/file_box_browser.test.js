// The File Box browser in the real program, over files set up with the File
// Box commands: open from the explorer entry, order, sizes, thumbnails and
// footer, a Shift range, folders and breadcrumbs, import through the picker,
// delete with Cancel then Delete through the message dialog, rename through
// the prompt, moving by drag and drop, a file dropped from the computer, the
// list view, the close button, and a folder dropped on the canvas.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { makeDataHome, removeDataHome, startProgram, DEADLINE_MS } from "./webdriver.js";

const PNG_1x1 =
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";
const Shift = "\uE008";

let dataHome;
let outside;
let files;
let session;

before(async () => {
  dataHome = makeDataHome();
  outside = mkdtempSync(join(tmpdir(), "zantro-picked-"));
  files = join(dataHome, "com.vorlix.zantro", "Files");
  writeFileSync(join(outside, "picked.txt"), "picked");
  writeFileSync(join(outside, "picked.png"), Buffer.from(PNG_1x1, "base64"));
  const answers = [[join(outside, "picked.txt"), join(outside, "picked.png")], "Cancel", "Delete"];
  session = await startProgram({ dataHome, env: { ZANTRO_TEST_DIALOG_ANSWERS: JSON.stringify(answers) } });
  await session.waitFor("return !!document.querySelector('main.zantro-shell') && !document.querySelector('.zantro-startup')", {
    timeout: DEADLINE_MS,
  });
  for (const [name, args] of [
    ["zantro_files_box_folder", { path: "Art" }],
    ["zantro_files_box_write_text", { path: "Art/inner.txt", content: "inner" }],
    ["zantro_files_box_put", { path: "", name: "file10.png", base64: PNG_1x1 }],
    ["zantro_files_box_put", { path: "", name: "file9.png", base64: PNG_1x1 }],
    ["zantro_files_box_write_text", { path: "", content: "x".repeat(1234) }],
  ]) {
    if (name === "zantro_files_box_write_text" && args.path === "") args.path = "notes.txt";
    const reply = await session.invoke(name, args);
    assert.ok("ok" in reply, `${name}: ${reply.err}`);
  }
});

after(async () => {
  await session?.close();
  removeDataHome(dataHome);
  rmSync(outside, { recursive: true, force: true });
});

const names = () =>
  session.execute("return [...document.querySelectorAll('.zantro-file-box-entry .zantro-file-box-name')].map((e) => e.textContent)");
const footer = () => session.execute("return document.querySelector('.zantro-file-box-status')?.textContent ?? null");
const waitFooter = (text) => session.waitFor("return document.querySelector('.zantro-file-box-status')?.textContent === arguments[0]", { args: [text] });
const waitNames = (list) =>
  session.waitFor(
    "return JSON.stringify([...document.querySelectorAll('.zantro-file-box-entry .zantro-file-box-name')].map((e) => e.textContent)) === arguments[0]",
    { args: [JSON.stringify(list)] },
  );
const entry = (path) => `//*[@data-file-box-path='${path}']`;
const center = (xpath) =>
  session.execute(
    `const el = document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
     el.scrollIntoView({ block: 'nearest' });
     const r = el.getBoundingClientRect();
     return { x: r.left + r.width / 2, y: r.top + Math.min(r.height / 2, 30) };`,
    [xpath],
  );
const alertText = (text) => session.request("POST", session.s("/alert/text"), { text });
const acceptAlert = () => session.request("POST", session.s("/alert/accept"), {});
const selectedPaths = () => session.execute("return [...document.querySelectorAll('[data-selected=\"true\"]')].map((e) => e.dataset.fileBoxPath)");

/** Drags with the page's own drag events: WebDriver has no HTML drag and drop, and no files from the computer. */
const dragAndDrop = (fromXpath, toXpath, fileText) =>
  session.execute(
    `const find = (x) => document.evaluate(x, document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
     const data = new DataTransfer();
     if (arguments[2] !== null) data.items.add(new File([arguments[2]], 'dropped.txt', { type: 'text/plain' }));
     else find(arguments[0]).dispatchEvent(new DragEvent('dragstart', { bubbles: true, cancelable: true, dataTransfer: data }));
     const target = find(arguments[1]);
     target.dispatchEvent(new DragEvent('dragover', { bubbles: true, cancelable: true, dataTransfer: data }));
     target.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: data }));`,
    [fromXpath, toXpath, fileText ?? null],
  );

test("opens from the explorer entry with entries in order, sizes, thumbnails and the footer", async () => {
  await session.click("//button[@aria-label='Open File Box']");
  await waitNames(["Art", "file9.png", "file10.png", "notes.txt"]);
  assert.equal(await footer(), "4 entries · 0 selected");
  const sizes = await session.execute("return [...document.querySelectorAll('.zantro-file-box-size')].map((e) => e.textContent)");
  assert.deepEqual(sizes, ["Folder", "70 bytes", "70 bytes", "1,234 bytes"]);
  await session.waitFor(
    `return [...document.querySelectorAll('.zantro-file-box-entry[data-file-box-path$=".png"] img')]
       .every((img) => img.src.startsWith('data:image/png;base64,') && img.naturalWidth === 1)`,
  );
});

test("selects a Shift range, opens a folder and comes back through the breadcrumb", async () => {
  await session.click(entry("file9.png"));
  const last = await center(entry("notes.txt"));
  await session.performActions([
    { type: "key", id: "keyboard", actions: [{ type: "keyDown", value: Shift }, { type: "pause", duration: 0 }, { type: "pause", duration: 0 }, { type: "keyUp", value: Shift }] },
    {
      type: "pointer",
      id: "mouse",
      parameters: { pointerType: "mouse" },
      actions: [
        { type: "pointerMove", x: Math.round(last.x), y: Math.round(last.y), origin: "viewport" },
        { type: "pointerDown", button: 0 },
        { type: "pointerUp", button: 0 },
        { type: "pause", duration: 0 },
      ],
    },
  ]);
  await session.releaseActions();
  await waitFooter("4 entries · 3 selected");
  assert.deepEqual(await selectedPaths(), ["file9.png", "file10.png", "notes.txt"]);

  const folder = await center(entry("Art"));
  await session.mouse([{ x: folder.x, y: folder.y }, "down", "up", "down", "up"]);
  await waitNames(["inner.txt"]);
  const crumbs = await session.execute("return [...document.querySelectorAll('.zantro-file-box-breadcrumbs button')].map((b) => b.textContent)");
  assert.deepEqual(crumbs, ["Files", "Art"]);
  assert.equal(await footer(), "1 entries · 0 selected");
  await session.click("//nav[contains(@class,'zantro-file-box-breadcrumbs')]//button[.='Files']");
  await waitNames(["Art", "file9.png", "file10.png", "notes.txt"]);
});

test("imports two picked files", async () => {
  await session.click("//button[.='Import Files']");
  await waitFooter("Imported 2 entries.");
  await waitNames(["Art", "file9.png", "file10.png", "notes.txt", "picked.png", "picked.txt"]);
  assert.equal(readFileSync(join(files, "picked.txt"), "utf8"), "picked");
  assert.equal(readFileSync(join(outside, "picked.txt"), "utf8"), "picked", "the original stays");
});

test("deletes nothing on Cancel, then deletes on Delete", async () => {
  await session.click(entry("notes.txt"));
  await session.waitFor("return document.querySelector('[data-selected=\"true\"]')?.dataset.fileBoxPath === 'notes.txt'");
  assert.equal(await footer(), "Imported 2 entries.", "the status line stays until the next operation");
  await session.click("//button[.='Delete']");
  await waitFooter("6 entries · 1 selected");
  assert.ok(existsSync(join(files, "notes.txt")));
  await session.click("//button[.='Delete']");
  await waitFooter("Deleted 1 entry.");
  assert.ok(!existsSync(join(files, "notes.txt")));
  await waitNames(["Art", "file9.png", "file10.png", "picked.png", "picked.txt"]);
});

test("renames through the prompt", async () => {
  await session.click(`${entry("picked.txt")}//button[.='Rename']`);
  await alertText("renamed.txt");
  await acceptAlert();
  await waitFooter("Renamed.");
  assert.ok(existsSync(join(files, "renamed.txt")));
  assert.ok(!existsSync(join(files, "picked.txt")));
});

test("moves an entry dragged onto a folder, and stores a file dropped from the computer", async () => {
  await dragAndDrop(entry("picked.png"), entry("Art"));
  await waitFooter("Moved 1 entries.");
  assert.ok(existsSync(join(files, "Art", "picked.png")));
  await waitNames(["Art", "file9.png", "file10.png", "renamed.txt"]);

  await dragAndDrop(null, "//*[contains(@class,'zantro-file-box-entries')]", "gm");
  await waitFooter("Imported 1 files. Originals were kept.");
  assert.equal(readFileSync(join(files, "dropped.txt"), "utf8"), "gm");
});

test("switches to the list view, which is kept", async () => {
  await session.click("//select/option[.='List']");
  await session.waitFor("return document.querySelector('.zantro-file-box-canvas')?.dataset.view === 'list'");
  assert.equal(await session.execute("return localStorage.getItem('vorlix:file-box:view')"), "list");
  const dates = await session.execute("return document.querySelectorAll('.zantro-file-box-date').length");
  assert.equal(dates, (await names()).length);
});

test("selects with a marquee from the empty background, Ctrl+A and Escape", async () => {
  const shown = await session.execute("return [...document.querySelectorAll('.zantro-file-box-entry')].map((e) => e.dataset.fileBoxPath)");
  const box = await session.execute(
    `const area = document.querySelector('.zantro-file-box-entries').getBoundingClientRect();
     const rows = [...document.querySelectorAll('.zantro-file-box-entry')].map((e) => e.getBoundingClientRect());
     return { right: area.right, bottom: area.bottom, secondTop: rows[1].top, lastBottom: rows[rows.length - 1].bottom, left: area.left };`,
  );
  assert.ok(box.bottom - box.lastBottom > 30, `the list leaves empty background below its rows: ${JSON.stringify(box)}`);
  const start = { x: box.right - 40, y: box.lastBottom + 15 };
  await session.mouse([start, "down", { x: start.x - 20, y: start.y - 20, duration: 16 }, { x: box.left + 60, y: box.secondTop + 3, duration: 16 }, "up"]);
  await session.waitFor("return document.querySelectorAll('[data-selected=\"true\"]').length === arguments[0]", { args: [shown.length - 1] });
  assert.deepEqual(await selectedPaths(), shown.slice(1));
  await session.performActions([{ type: "key", id: "keyboard", actions: [{ type: "keyDown", value: "\uE009" }, { type: "keyDown", value: "a" }, { type: "keyUp", value: "a" }, { type: "keyUp", value: "\uE009" }] }]);
  await session.waitFor("return document.querySelectorAll('[data-selected=\"true\"]').length === arguments[0]", { args: [shown.length] });
  await session.keys("\uE00C");
  await session.waitFor("return document.querySelectorAll('[data-selected=\"true\"]').length === 0");
  assert.ok(await session.execute("return !!document.querySelector('[data-zantro-tool=\"file-box\"]')"), "Escape cleared the selection only");
});

test("closes with ×, and a folder dropped on the canvas opens it there", async () => {
  await session.click("//button[@aria-label='Close File Box']");
  await session.waitFor("return !document.querySelector('[data-zantro-tool=\"file-box\"]')");
  await session.execute(
    `const data = new DataTransfer();
     data.setData('application/x-vorlix-file-box', JSON.stringify({ folder: 'Art' }));
     const viewport = document.querySelector('.zantro-canvas-viewport');
     viewport.dispatchEvent(new DragEvent('dragover', { bubbles: true, cancelable: true, dataTransfer: data }));
     viewport.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: data }));`,
  );
  await waitNames(["inner.txt", "picked.png"]);
  assert.equal(await session.execute("return document.querySelector('.zantro-file-box-canvas').dataset.view"), "list");
});
