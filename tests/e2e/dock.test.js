// The workspace dock in the real window: first start, opening panels through
// the window events, dragging them between the zones and the canvas,
// resizing with the keyboard, folding the canvas tool row, the terminal
// splitter, Escape, and everything back in place after a restart.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { makeDataHome, removeDataHome, startProgram, DEADLINE_MS } from "./webdriver.js";

const Key = { up: "\uE013", right: "\uE014", down: "\uE015", escape: "\uE00C" };

let dataHome;
let session;

async function start() {
  session = await startProgram({ dataHome });
  await session.waitFor("return !!document.querySelector('[data-zantro-tool]') && !document.querySelector('.zantro-startup')", {
    timeout: DEADLINE_MS,
  });
}

before(async () => {
  dataHome = makeDataHome();
  await start();
});

after(async () => {
  await session?.close();
  removeDataHome(dataHome);
});

const rectOf = (selector) =>
  session.execute(
    `const element = document.querySelector(arguments[0]);
     if (!element) return null;
     const r = element.getBoundingClientRect();
     return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };`,
    [selector],
  );
const frame = (id) => `[data-zantro-tool="${id}"]`;
const stored = (key) => session.execute("return JSON.parse(localStorage.getItem(arguments[0]))", [key]);
const placements = () => stored("vorlix:dravenko:workspace-panels:v3");
const placement = async (id) => (await placements())?.find((entry) => entry.id === id);
const sendEvent = (name, detail) =>
  session.execute("window.dispatchEvent(new CustomEvent(arguments[0], { detail: arguments[1] }))", [name, detail]);
const settle = () => session.executeAsync("requestAnimationFrame(() => requestAnimationFrame(arguments[0]))");

/** Drags a frame by its heading so that the press point lands on `to`. */
async function dragHeading(id, to, { steps = 6 } = {}) {
  const heading = await rectOf(`${frame(id)} .zantro-tool-frame-heading`);
  const from = { x: heading.left + 20, y: heading.top + heading.height / 2 };
  const path = [from, "down"];
  for (let step = 1; step <= steps; step++) {
    path.push({ x: from.x + ((to.x - from.x) * step) / steps, y: from.y + ((to.y - from.y) * step) / steps, duration: 16 });
  }
  path.push("up");
  await session.mouse(path);
  await settle();
}

test("the first start shows only Search, docked at the top left", async () => {
  const ids = await session.execute("return [...document.querySelectorAll('[data-zantro-tool]')].map((e) => e.dataset.zantroTool)");
  assert.deepEqual(ids, ["search"]);
  const search = await rectOf(frame("search"));
  const zone = await rectOf('[data-zantro-dock="upper-left"]');
  assert.equal(search.left, zone.left);
  assert.equal(search.top, zone.top);
  assert.equal(search.height, zone.height, "Search fills the upper zone's height");
  const announced = await session.executeAsync(
    `const done = arguments[0];
     window.addEventListener('zantro:workspace-panels-changed', (event) => done(event.detail), { once: true });
     window.dispatchEvent(new CustomEvent('zantro:request-workspace-panels'));`,
  );
  assert.deepEqual(announced, ["search"]);
});

test("a Counter opened by the window event floats at the cascade position", async () => {
  await sendEvent("zantro:open-workspace-panel", "counter");
  await settle();
  const counter = await rectOf(frame("counter"));
  // Floating panels live on the canvas, so the cascade counts from the canvas surface's corner.
  const surface = await rectOf(".canvas-surface");
  // One panel already placed: the second step of the cascade.
  assert.equal(counter.left - surface.left, 48 + 32);
  assert.equal(counter.top - surface.top, 48 + 30);
  assert.deepEqual(await session.execute(`return document.querySelector(arguments[0]).className`, [frame("counter")]), "zantro-tool-frame is-floating");
  // Opening it again while it shows leaves it where it is.
  await sendEvent("zantro:open-workspace-panel", "counter");
  await settle();
  assert.deepEqual(await rectOf(frame("counter")), counter);
});

test("Search drags into the upper-right zone and the Counter into the canvas-top row", async () => {
  const right = await rectOf('[data-zantro-dock="upper-right"]');
  await dragHeading("search", { x: right.left + 40, y: right.top + 30 });
  let search = await placement("search");
  assert.equal(search.mode, "upper-right");
  const searchRect = await rectOf(frame("search"));
  assert.equal(searchRect.top, right.top);
  assert.ok(searchRect.left >= right.left && searchRect.right <= right.right);

  const top = await rectOf('[data-zantro-dock="canvas-top"]');
  // The empty row takes drops in the 8 px above it.
  await dragHeading("counter", { x: top.left + 200, y: top.top - 4 });
  const counter = await placement("counter");
  assert.equal(counter.mode, "canvas-top");
  assert.equal((await placements()).at(-1).id, "counter", "a dropped panel moves to the end of the list");
  assert.equal(
    await session.execute("return document.querySelector(arguments[0]).className", [frame("counter")]),
    "zantro-tool-frame zantro-tool-top-docked",
  );
  const columns = await session.execute(
    "return document.querySelector('[data-zantro-dock=\"canvas-top\"]').style.getPropertyValue('--zantro-dock-columns')",
  );
  assert.equal(
    columns,
    "minmax(0, calc(33.333333% - 8.000000px)) minmax(0, calc(33.333333% - 8.000000px)) minmax(0, calc(33.333333% - 8.000000px)) minmax(0, 1fr)",
  );
});

test("Arrow Right on Search's handle widens it and stores the docked size", async () => {
  const before = await rectOf(frame("search"));
  await session.execute("document.querySelector(arguments[0]).focus()", [`${frame("search")} .zantro-dock-resize-handle`]);
  await session.keys(Key.right);
  await settle();
  const after = await rectOf(frame("search"));
  assert.equal(after.width, before.width + 10);
  const sizes = await stored("vorlix:dravenko:dock-tool-geometry:v1");
  assert.deepEqual(sizes.search, { width: before.width + 10, height: before.height, userHeight: true });
});

test("the canvas tool row folds and unfolds", async () => {
  const toggle = ".zantro-canvas-dock-toggle";
  const zone = '[data-zantro-dock="canvas-top"]';
  assert.equal(await session.execute("return document.querySelector(arguments[0]).getAttribute('aria-label')", [toggle]), "Hide Canvas Tools");
  await session.execute("document.querySelector(arguments[0]).click()", [toggle]);
  await settle();
  assert.equal(await session.execute("return document.querySelector(arguments[0]).dataset.rowCollapsed", [zone]), "true");
  assert.equal((await rectOf(zone)).height, 12);
  assert.equal((await rectOf(frame("counter"))).height, 0, "folded frames are not drawn");
  assert.equal(await stored("vorlix:canvas-dock-visible:v1"), false);
  assert.equal(await session.execute("return document.querySelector(arguments[0]).getAttribute('aria-expanded')", [toggle]), "false");
  await session.execute("document.querySelector(arguments[0]).click()", [toggle]);
  await settle();
  assert.equal(await session.execute("return document.querySelector(arguments[0]).dataset.rowCollapsed", [zone]), "false");
  assert.ok((await rectOf(frame("counter"))).height > 0);
});

test("the AI Terminal docks in the empty lower-left space and its splitter moves with the arrow keys", async () => {
  await sendEvent("zantro:open-workspace-panel", "ai-terminal");
  await settle();
  const lower = await rectOf('[data-zantro-dock="lower-left"]');
  assert.equal(lower.height, 0, "the empty lower space has no height");
  // The empty space takes drops in a 40 px band above its bottom edge.
  await dragHeading("ai-terminal", { x: lower.left + 60, y: lower.bottom - 20 });
  assert.equal((await placement("ai-terminal")).mode, "lower-left");
  const sidebar = await rectOf(".zantro-sidebar");
  const terminal = await rectOf(frame("ai-terminal"));
  const zone = await rectOf('[data-zantro-dock="lower-left"]');
  assert.deepEqual([terminal.left, terminal.top, terminal.width, terminal.height], [zone.left, zone.top, zone.width, zone.height]);
  assert.equal(await session.execute("return document.querySelector(arguments[0] + ' .zantro-dock-resize-handle')", [frame("ai-terminal")]), null);
  const status = await rectOf(".zantro-workspace-status");
  assert.ok(Math.abs(zone.height - (sidebar.height * 40) / 100) < 1.5, `40 % of the sidebar: ${zone.height} of ${sidebar.height}`);
  assert.equal(zone.bottom, status.top);

  await session.execute("document.querySelector('.zantro-terminal-splitter').focus()");
  await session.keys(Key.up);
  await settle();
  assert.equal(await stored("vorlix:dravenko:workspace-terminal-share:v1"), 45);
  assert.equal(await session.execute("return document.querySelector('.zantro-terminal-splitter').getAttribute('aria-valuenow')"), "45");
  const grown = await rectOf('[data-zantro-dock="lower-left"]');
  assert.ok(Math.abs(grown.height - (sidebar.height * 45) / 100) < 1.5);
});

test("Escape closes a floating panel and does nothing on a docked one", async () => {
  await sendEvent("zantro:open-workspace-panel", "reports");
  await settle();
  assert.ok(await placement("reports"));
  await session.execute("document.querySelector(arguments[0]).focus()", [frame("reports")]);
  await session.keys(Key.escape);
  await settle();
  assert.equal(await placement("reports"), undefined);
  assert.equal(await rectOf(frame("reports")), null);

  await session.execute("document.querySelector(arguments[0] + ' .zantro-dock-resize-handle').focus()", [frame("search")]);
  await session.keys(Key.escape);
  await settle();
  assert.ok(await placement("search"));
});

test("after a restart every panel is where it was", async () => {
  const before = await session.execute(
    "return Object.fromEntries([...document.querySelectorAll('[data-zantro-tool]')].map((e) => [e.dataset.zantroTool, JSON.stringify(e.getBoundingClientRect())]))",
  );
  const list = await placements();
  await session.close();
  await start();
  await settle();
  const afterRestart = await session.execute(
    "return Object.fromEntries([...document.querySelectorAll('[data-zantro-tool]')].map((e) => [e.dataset.zantroTool, JSON.stringify(e.getBoundingClientRect())]))",
  );
  assert.deepEqual(afterRestart, before);
  assert.deepEqual(await placements(), list);
  assert.deepEqual(
    list.map((entry) => [entry.id, entry.mode]),
    [
      ["search", "upper-right"],
      ["counter", "canvas-top"],
      ["ai-terminal", "lower-left"],
    ],
  );
  // Records as the page writes them: id, mode and position first, absent fields left out.
  const raw = await session.execute("return localStorage.getItem('vorlix:dravenko:workspace-panels:v3')");
  for (const record of raw.match(/\{[^}]*\}/g)) {
    assert.match(record, /^\{"id":"[a-z-]+","mode":"[a-z-]+","x":\d+(\.\d+)?,"y":\d+(\.\d+)?,"dockX":\d+(\.\d+)?,"dockY":\d+(\.\d+)?(,"canvasPosition":true)?\}$/);
  }
  assert.deepEqual(await stored("vorlix:dravenko:canvas-dock-columns:v1"), [1 / 3, 1 / 3, 1 / 3]);
  assert.equal(await stored("vorlix:dravenko:workspace-terminal-share:v1"), 45);
  assert.equal(await stored("vorlix:canvas-dock-visible:v1"), true);
});

test("a smaller window draws a full-height docked frame once, straight at its new size", async () => {
  // Search fills the upper-right zone's height. Until the dock draws it again
  // it overflows the shorter zone, and the scrollbar that comes and goes must
  // not draw it a second time: every style the frame takes is recorded.
  const { width, height } = await session.windowRect();
  await session.execute(
    `const element = document.querySelector(arguments[0]);
     const styles = (window.__searchStyles = []);
     new MutationObserver(() => {
       if (styles.at(-1) !== element.style.cssText) styles.push(element.style.cssText);
     }).observe(element, { attributes: true, attributeFilter: ["style"] });`,
    [frame("search")],
  );
  await session.setWindowRect({ width: width - 300, height: height - 200 });
  await session.waitFor(`return innerHeight < ${height - 100}`);
  await settle();
  const styles = await session.execute("return window.__searchStyles");
  const zone = '[data-zantro-dock="upper-right"]';
  const [search, box] = [await rectOf(frame("search")), await rectOf(zone)];
  assert.equal(search.height, box.height, "Search fills the shorter zone");
  assert.equal(await session.execute("const z = document.querySelector(arguments[0]); return z.scrollHeight > z.clientHeight", [zone]), false);
  assert.equal(styles.length, 1, styles.join("\n"));
  await session.setWindowRect({ width, height });
});
