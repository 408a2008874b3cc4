// Tool window gestures in the real window, where pointer capture, popovers
// and layout exist: the drag threshold, the lifted frame and its exact
// restoration, drop highlights, cancelling, handle clamps, corner resize,
// the on-screen rule with a hidden zone, and content that survives a move.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { makeDataHome, removeDataHome, startProgram, DEADLINE_MS } from "./webdriver.js";

let dataHome;
let session;

before(async () => {
  dataHome = makeDataHome();
  session = await startProgram({ dataHome });
  await session.waitFor("return !!document.querySelector('[data-zantro-tool]') && !document.querySelector('.zantro-startup')", {
    timeout: DEADLINE_MS,
  });
});

after(async () => {
  await session?.close();
  removeDataHome(dataHome);
});

const frame = (id) => `[data-zantro-tool="${id}"]`;
const rectOf = (selector) =>
  session.execute(
    `const element = document.querySelector(arguments[0]);
     if (!element) return null;
     const r = element.getBoundingClientRect();
     return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };`,
    [selector],
  );
const stored = (key) => session.execute("return JSON.parse(localStorage.getItem(arguments[0]))", [key]);
const placements = () => stored("vorlix:dravenko:workspace-panels:v3");
const placement = async (id) => (await placements())?.find((entry) => entry.id === id);
const open = (id) => session.execute("window.dispatchEvent(new CustomEvent('zantro:open-workspace-panel', { detail: arguments[0] }))", [id]);
const settle = () => session.executeAsync("requestAnimationFrame(() => requestAnimationFrame(arguments[0]))");

async function headingPoint(id) {
  const heading = await rectOf(`${frame(id)} .zantro-tool-frame-heading`);
  return { x: Math.round(heading.left + 24), y: Math.round(heading.top + heading.height / 2) };
}

async function dragBy(id, dx, dy) {
  const from = await headingPoint(id);
  await session.mouse([from, "down", { x: from.x + dx, y: from.y + dy, duration: 16 }, "up"]);
  await settle();
}

async function dragTo(id, to) {
  const from = await headingPoint(id);
  const mid = { x: (from.x + to.x) / 2, y: (from.y + to.y) / 2, duration: 16 };
  await session.mouse([from, "down", { x: from.x + 10, y: from.y, duration: 16 }, mid, { ...to, duration: 16 }, "up"]);
  await settle();
}

test("5 px of movement changes nothing; 6 px moves the panel", async () => {
  await open("counter");
  await settle();
  const canvas = await rectOf(".zantro-canvas-viewport");
  await dragTo("counter", { x: canvas.left + 300, y: canvas.top + 200 });
  const before = await placement("counter");
  assert.equal(before.mode, "float");
  await dragBy("counter", 3, 2);
  assert.deepEqual(await placement("counter"), before);
  await dragBy("counter", 4, 2);
  const moved = await placement("counter");
  assert.deepEqual([moved.x, moved.y], [before.x + 4, before.y + 2]);
});

test("the lifted frame is a manual popover and a cancelled drag restores it exactly and changes nothing", async () => {
  const selector = frame("counter");
  const styleBefore = await session.execute("return document.querySelector(arguments[0]).getAttribute('style')", [selector]);
  const listBefore = await placements();
  const from = await headingPoint("counter");
  const top = await rectOf('[data-zantro-dock="canvas-top"]');
  await session.mouse([from, "down", { x: from.x + 20, y: from.y, duration: 16 }, { x: top.left + 100, y: top.top - 4, duration: 16 }]);
  const during = await session.execute(
    `const frame = document.querySelector(arguments[0]);
     const placeholder = frame.previousElementSibling;
     return {
       popover: frame.getAttribute('popover'),
       open: frame.matches(':popover-open'),
       position: frame.style.getPropertyValue('position'),
       priority: frame.style.getPropertyPriority('position'),
       topDrop: frame.hasAttribute('data-zantro-top-drop'),
       zoneActive: document.querySelector('[data-zantro-dock="canvas-top"]').hasAttribute('data-drop-active'),
       placeholder: placeholder && {
         hidden: placeholder.getAttribute('aria-hidden'),
         dataAttributes: placeholder.getAttributeNames().filter((name) => name.startsWith('data-') || name === 'tabindex'),
         width: placeholder.style.width,
       },
     };`,
    [selector],
  );
  assert.deepEqual(during, {
    popover: "manual",
    open: true,
    position: "fixed",
    priority: "important",
    topDrop: true,
    zoneActive: true,
    placeholder: { hidden: "true", dataAttributes: [], width: `${(await rectOf(selector)).width}px` },
  });
  // The window losing focus ends the gesture without a change.
  await session.execute("window.dispatchEvent(new Event('blur'))");
  await session.mouse(["up"]);
  await settle();
  const afterCancel = await session.execute(
    `const frame = document.querySelector(arguments[0]);
     return {
       style: frame.getAttribute('style'),
       popover: frame.hasAttribute('popover'),
       placeholders: document.querySelectorAll('[aria-hidden="true"].zantro-tool-frame').length,
       zoneActive: document.querySelector('[data-zantro-dock="canvas-top"]').hasAttribute('data-drop-active'),
     };`,
    [selector],
  );
  assert.deepEqual(afterCancel, { style: styleBefore, popover: false, placeholders: 0, zoneActive: false });
  assert.deepEqual(await placements(), listBefore);
});

test("losing the pointer capture ends a drag without a change", async () => {
  const listBefore = await placements();
  const from = await headingPoint("counter");
  await session.mouse([from, "down", { x: from.x + 30, y: from.y + 30, duration: 16 }, { x: from.x + 60, y: from.y + 40, duration: 16 }]);
  const captured = await session.execute(
    `const shell = document.querySelector('.zantro-shell');
     const lifted = document.querySelector(arguments[0]).matches(':popover-open');
     for (let id = 0; id < 8; id++) if (shell.hasPointerCapture(id)) { shell.releasePointerCapture(id); return { lifted, id }; }
     return { lifted, id: null };`,
    [frame("counter")],
  );
  assert.equal(captured.lifted, true);
  assert.notEqual(captured.id, null, "the workspace frame holds the pointer during a drag");
  await session.mouse([{ x: from.x + 200, y: from.y + 10, duration: 16 }, "up"]);
  await settle();
  assert.deepEqual(await placements(), listBefore);
  assert.equal(await session.execute("return document.querySelector(arguments[0]).matches(':popover-open')", [frame("counter")]), false);
});

test("text typed into a panel survives its move into a zone", async () => {
  await session.execute(
    `const content = document.querySelector(arguments[0] + ' .zantro-tool-frame-content');
     const input = document.createElement('input');
     input.value = 'kept across moves';
     content.appendChild(input);
     window.__dockProbe = input;`,
    [frame("counter")],
  );
  const right = await rectOf('[data-zantro-dock="upper-right"]');
  await dragTo("counter", { x: right.left + 60, y: right.top + 20 });
  assert.equal((await placement("counter")).mode, "upper-right");
  const probe = await session.execute(
    "const input = window.__dockProbe; return { connected: input.isConnected, value: input.value, zone: input.closest('[data-zantro-dock]')?.dataset.zantroDock }",
  );
  assert.deepEqual(probe, { connected: true, value: "kept across moves", zone: "upper-right" });
});

test("the handle clamps a docked panel's height between 54 px and half the window", async () => {
  await open("calculator");
  await settle();
  const top = await rectOf('[data-zantro-dock="canvas-top"]');
  await dragTo("calculator", { x: top.left + 60, y: top.top - 4 });
  assert.equal((await placement("calculator")).mode, "canvas-top");
  const handle = async () => {
    const r = await rectOf(`${frame("calculator")} .zantro-dock-resize-handle`);
    return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };
  };
  let from = await handle();
  await session.mouse([from, "down", { x: from.x, y: from.y - 40, duration: 16 }, "up"]);
  await settle();
  let size = (await stored("vorlix:dravenko:dock-tool-geometry:v1")).calculator;
  assert.equal(size.height, 54);
  assert.equal(size.userHeight, true);
  assert.equal((await rectOf(frame("calculator"))).height, 54);
  from = await handle();
  const innerHeight = await session.execute("return window.innerHeight");
  await session.mouse([from, "down", { x: from.x, y: innerHeight - 4, duration: 16 }, "up"]);
  await settle();
  size = (await stored("vorlix:dravenko:dock-tool-geometry:v1")).calculator;
  assert.equal(size.height, Math.round(innerHeight / 2));
});

test("narrowing a canvas-top frame with its handle moves its column boundary", async () => {
  const zone = '[data-zantro-dock="canvas-top"]';
  const columnsBefore = await session.execute("return getComputedStyle(document.querySelector(arguments[0])).gridTemplateColumns", [zone]);
  const widths = columnsBefore.split(" ").map(Number.parseFloat);
  const frameRect = await rectOf(frame("calculator"));
  const zoneRect = await rectOf(zone);
  const column = [0, widths[0] + 8, widths[0] + widths[1] + 16]
    .map((start, index) => [Math.abs(start - (frameRect.left - zoneRect.left)), index])
    .sort((a, b) => a[0] - b[0])[0][1];
  await session.execute("document.querySelector(arguments[0] + ' .zantro-dock-resize-handle').focus()", [frame("calculator")]);
  await session.keys("\uE012"); // Arrow Left
  await settle();
  const fractions = await stored("vorlix:dravenko:canvas-dock-columns:v1");
  const available = zoneRect.width - 24;
  const expected = widths.slice(0, 3);
  expected[column] -= 10;
  fractions.forEach((fraction, index) => assert.ok(Math.abs(fraction * available - expected[index]) < 0.5, JSON.stringify({ fractions, expected })));
  const template = await session.execute("return document.querySelector(arguments[0]).style.getPropertyValue('--zantro-dock-columns')", [zone]);
  assert.match(template, /^minmax\(0, calc\(\d+\.\d{6}% - \d+\.\d{6}px\)\)( minmax\(0, calc\(\d+\.\d{6}% - \d+\.\d{6}px\)\)){2} minmax\(0, 1fr\)$/);
});

test("a floating frame's corner resize stores nothing for 2 px and the new size for 3 px", async () => {
  await open("reports");
  await settle();
  const canvas = await rectOf(".zantro-canvas-viewport");
  await dragTo("reports", { x: canvas.left + 500, y: canvas.top + 12 });
  // The frame floats on the canvas, which the panels docked above leave low: scroll its corner into view.
  await session.execute(
    `const canvas = document.querySelector('.zantro-canvas');
     const frame = document.querySelector(arguments[0]).getBoundingClientRect();
     canvas.scrollTop += Math.max(0, frame.bottom - (canvas.getBoundingClientRect().bottom - 24));`,
    [frame("reports")],
  );
  await settle();
  const corner = async () => {
    const r = await rectOf(frame("reports"));
    return { x: Math.floor(r.right) - 3, y: Math.floor(r.bottom) - 3 };
  };
  const before = await rectOf(frame("reports"));
  let from = await corner();
  await session.mouse([from, "down", { x: from.x + 2, y: from.y, duration: 16 }, "up"]);
  await settle();
  assert.equal((await stored("vorlix:dravenko:tool-geometry:v1"))?.reports, undefined);
  from = await corner();
  await session.mouse([from, "down", { x: from.x + 3, y: from.y + 5, duration: 16 }, "up"]);
  await settle();
  const after = await rectOf(frame("reports"));
  assert.ok(after.width > before.width + 2, `the engine resized the frame: ${before.width} -> ${after.width}`);
  assert.deepEqual((await stored("vorlix:dravenko:tool-geometry:v1")).reports, {
    width: Math.round(after.width),
    height: Math.round(after.height),
  });
  await session.execute("document.querySelector('.zantro-canvas').scrollTop = 0");
  await settle();
});

test("a docked panel in a hidden zone is not on screen: opening it floats it anew", async () => {
  // Search sits docked at the top left; hiding the top panel hides its zone.
  assert.equal((await placement("search"))?.mode ?? "upper-left", "upper-left");
  await session.execute("document.querySelector('.zantro-top-panel-toggle').click()");
  await settle();
  const announced = await session.executeAsync(
    `const done = arguments[0];
     window.addEventListener('zantro:workspace-panels-changed', (event) => done(event.detail), { once: true });
     window.dispatchEvent(new CustomEvent('zantro:request-workspace-panels'));`,
  );
  assert.ok(!announced.includes("search"));
  await open("search");
  await settle();
  const search = await placement("search");
  assert.equal(search.mode, "float");
  assert.equal((await placements()).at(-1).id, "search");
  assert.ok((await rectOf(frame("search"))).height > 0);
  await session.execute("document.querySelector('.zantro-top-panel-toggle').click()");
  await settle();
});

test("the context menu undocks a docked frame where it sits in the list", async () => {
  const list = await placements();
  const index = list.findIndex((entry) => entry.id === "counter");
  await session.execute(
    "document.querySelector(arguments[0]).dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true }))",
    [frame("counter")],
  );
  await settle();
  const after = await placements();
  assert.equal(after[index].id, "counter");
  assert.equal(after[index].mode, "float");
  assert.deepEqual([after[index].x, after[index].y, after[index].canvasPosition], [60, 60, true]);
});

test("toggling a panel on screen removes it, and the next announcement leaves it out", async () => {
  await open("gamefi");
  // The toggle measures the frame on screen, so wait until it is laid out.
  await session.waitFor(
    `const r = document.querySelector('[data-zantro-tool="gamefi"]')?.getBoundingClientRect();
     return !!r && r.width > 0 && r.height > 0;`,
  );
  await settle();
  await session.execute(
    `window.__panelAnnouncements = [];
     window.__listenPanels = (event) => window.__panelAnnouncements.push(event.detail);
     window.addEventListener('zantro:workspace-panels-changed', window.__listenPanels);
     window.dispatchEvent(new CustomEvent('zantro:toggle-workspace-panel', { detail: 'gamefi' }));
     return null;`,
  );
  // The announcement follows the render that took the panel away, whenever
  // the page gets to it.
  const last = await session.waitFor(
    `const last = window.__panelAnnouncements.at(-1);
     return Array.isArray(last) && !last.includes('gamefi') && last;`,
  );
  await session.execute("window.removeEventListener('zantro:workspace-panels-changed', window.__listenPanels); return null;");
  assert.equal(await placement("gamefi"), undefined);
  assert.ok(last.includes("counter"));
});

test("a panel dropped where its zone has no room lands below and the zone scrolls to it", async () => {
  const zone = '[data-zantro-dock="upper-left"]';
  const zoneRect = await rectOf(zone);
  for (const id of ["counter", "search", "currency"]) {
    if (!(await placement(id))) await open(id);
    await settle();
    const current = await rectOf(zone);
    await dragTo(id, { x: current.left + 30, y: current.top + 20 });
    assert.equal((await placement(id)).mode, "upper-left", id);
  }
  const frames = await session.execute(
    `return ['counter', 'search', 'currency'].map((id) => {
       const frame = document.querySelector('[data-zantro-tool="' + id + '"]');
       return { id, left: frame.offsetLeft, top: frame.offsetTop, height: frame.offsetHeight };
     });`,
  );
  const widths = frames.map((entry) => entry.left);
  assert.ok(frames[2].top >= zoneRect.height, JSON.stringify(frames)); // no room beside the first two
  assert.ok(widths[0] !== widths[1] || frames[0].top !== frames[1].top);
  const scrollTop = await session.execute("return document.querySelector(arguments[0]).scrollTop", [zone]);
  assert.equal(scrollTop, frames[2].top);
});

test("a panel dragged over the canvas grows the surface under it during the gesture and lands where released", async () => {
  await open("counter");
  await settle();
  const canvas = await rectOf(".zantro-canvas-viewport");
  await dragTo("counter", { x: canvas.left + 200, y: canvas.top + 150 });
  assert.equal((await placement("counter")).mode, "float");
  const surfaceWidth = () =>
    session.execute("const m = /(\\d+(?:\\.\\d+)?)px/.exec(document.querySelector('.canvas-surface').style.minWidth); return m ? Number(m[1]) : 0");
  const before = await surfaceWidth();
  const from = await headingPoint("counter");
  // Held near the canvas's right edge the canvas scrolls, and the surface must keep reaching the panel.
  await session.mouse([from, "down", { x: from.x + 20, y: from.y, duration: 16 }, { x: Math.round(canvas.right - 10), y: from.y, duration: 16 }]);
  await session.waitFor("return Number(/(\\d+(?:\\.\\d+)?)px/.exec(document.querySelector('.canvas-surface').style.minWidth)?.[1] ?? 0) > arguments[0] + 50", {
    args: [before],
  });
  await session.mouse(["up"]);
  await settle();
  const dropped = await placement("counter");
  assert.equal(dropped.mode, "float");
  assert.ok(dropped.x > 200, `dropped at x ${dropped.x}`);
  // The stored place and the drawn surface agree once the drop is committed.
  assert.ok((await surfaceWidth()) >= dropped.x + 800);
});

test("a drag across the zones lays nothing out per pointer move, the lifted frame follows the pointer, and carried out and back it leaves the surface as it was", async () => {
  // (The growth itself during a drag is the test above.)
  // A panel of its own, opened where the canvas shows it (earlier tests left the counter out of view).
  await open("metadata");
  await settle();
  const canvas = await rectOf(".zantro-canvas-viewport");
  await dragTo("metadata", { x: canvas.left + 160, y: canvas.top + 140 });
  const before = await placement("metadata");
  const surfaceBefore = await session.execute("return document.querySelector('.canvas-surface').style.minWidth");
  // Reading a box lays the page out when anything changed since the last
  // layout, as moving the lifted frame does: count every read the page makes.
  await session.execute(
    `if (!window.__boxReads) {
       window.__boxReads = { on: false, count: 0 };
       for (const name of ['getBoundingClientRect', 'getClientRects']) {
         const read = Element.prototype[name];
         Element.prototype[name] = function () {
           if (window.__boxReads.on) window.__boxReads.count++;
           return read.call(this);
         };
       }
     }
     window.__boxReads.count = 0;`,
  );
  const from = await headingPoint("metadata");
  const frameStart = await rectOf(frame("metadata"));
  // Over every zone that shows (earlier tests may have hidden one), then out over the canvas.
  const zones = await session.execute(
    `return ['upper-right', 'canvas-top', 'upper-left']
       .map((zone) => document.querySelector('[data-zantro-dock="' + zone + '"]').getBoundingClientRect())
       .filter((r) => r.width > 0 && r.height > 0 && r.top >= 0 && r.left >= 0)
       .map((r) => ({ x: Math.round(r.left + Math.min(60, r.width / 2)), y: Math.round(r.top + r.height / 2) }));`,
  );
  assert.ok(zones.length > 0);
  const far = { x: Math.round(canvas.right - 90), y: Math.round(canvas.bottom - 90) };
  // The dock draws once as the frame lifts, and announces the panels on
  // screen after that render: wait for that announcement, which may come
  // after the driver's answer on a busy machine, before counting reads.
  await session.execute(
    `window.__liftAnnounced = false;
     const lifted = document.querySelector(arguments[0]);
     window.addEventListener('zantro:workspace-panels-changed', function seen() {
       if (lifted.style.getPropertyValue('will-change') !== 'transform') return;
       window.__liftAnnounced = true;
       window.removeEventListener('zantro:workspace-panels-changed', seen);
     });`,
    [frame("metadata")],
  );
  await session.mouse([from, "down", { x: from.x + 20, y: from.y, duration: 16 }]); // lifted
  await session.waitFor("return window.__liftAnnounced === true");
  await session.execute("window.__boxReads.on = true");
  const path = [...zones, far];
  for (let index = 0; index < path.length; index++) {
    const previous = index === 0 ? { x: from.x + 20, y: from.y } : path[index - 1];
    const steps = [1, 2, 3, 4].map((step) => ({
      x: previous.x + ((path[index].x - previous.x) * step) / 4,
      y: previous.y + ((path[index].y - previous.y) * step) / 4,
      duration: 16,
    }));
    await session.mouse(steps);
  }
  const reads = await session.execute("window.__boxReads.on = false; return window.__boxReads.count");
  assert.equal(reads, 0, "boxes read during the pointer moves");
  const lifted = await rectOf(frame("metadata"));
  assert.deepEqual(
    [Math.round(lifted.left - frameStart.left), Math.round(lifted.top - frameStart.top)],
    [far.x - from.x, far.y - from.y],
  );
  await session.mouse([{ ...from, duration: 16 }, "up"]);
  await settle();
  assert.deepEqual(await placement("metadata"), before);
  assert.equal(await session.execute("return document.querySelector('.canvas-surface').style.minWidth"), surfaceBefore);
});
