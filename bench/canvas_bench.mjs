#!/usr/bin/env node
// The canvas with many cards, in the real window, against the same steps on
// a canvas holding only the cards the steps touch:
// - opening a canvas (its tab) until the cards the steps touch are drawn, and
//   the page's start-up until the active canvas has drawn them (the canvas
//   draws only the cards near its visible part);
// - ms per frame (requestAnimationFrame intervals) while a card is dragged
//   across the canvas with 500 cards selected;
// - Move to Canvas of those 500 selected cards.
//   xvfb-run -a -s "-screen 0 1920x1080x24" node bench/canvas_bench.mjs [cards] [rounds]
// (Under Xvfb's software GL, WebKit's GPU rendering worker crashed during Move
// to Canvas; without a GPU render node the program paints on the CPU, which
// avoids it.)
//
// The big canvas holds `cards` cards (5,000 by default): a block of 500
// overlapping cards near the top left, selected by a real rectangle gesture
// inside the viewport, one card to drag, and the rest far to the right. The
// small canvas holds the same block and the card to drag only.
import { makeDataHome, removeDataHome, startProgram } from "../tests/e2e/webdriver.js";

const total = Number(process.argv[2] ?? 5000);
const rounds = Number(process.argv[3] ?? 3);
const BLOCK = 500;
const SHIFT = "\uE008";
const FRAME = "return !!document.querySelector('main.zantro-shell') && !document.querySelector('.zantro-startup')";

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

function item(id) {
  return {
    id, sourceId: "s1", label: id, name: id, collection: null, number: null, mime: null, utxo: null, satpoint: null,
    offset: null, postage: null, vorlixSupported: false, vorlixKind: null, serial: null, slotCount: null, spec: null,
    composition: null, surfacePairs: [], rawThumbnail: null, compositionThumbnail: null, syncedAt: 1,
  };
}

function canvasCards(prefix, count) {
  const cards = [];
  for (let i = 0; i < BLOCK; i += 1) {
    cards.push({ id: `${prefix}-b${i}`, itemId: `b${i}`, objectType: "ordinal", x: 900 + (i % 25) * 8, y: 260 + Math.floor(i / 25) * 8, z: i + 1, scale: 1 });
  }
  cards.push({ id: `${prefix}-drag`, itemId: "drag", objectType: "ordinal", x: 500, y: 260, z: BLOCK + 1, scale: 1 });
  for (let i = 0; i < count - BLOCK - 1; i += 1) {
    cards.push({ id: `${prefix}-r${i}`, itemId: `r${i}`, objectType: "ordinal", x: 2400 + (i % 60) * 200, y: 40 + Math.floor(i / 60) * 240, z: BLOCK + 2 + i, scale: 1 });
  }
  return cards;
}

function benchDocument(active) {
  const items = { drag: item("drag") };
  for (let i = 0; i < BLOCK; i += 1) items[`b${i}`] = item(`b${i}`);
  for (let i = 0; i < total - BLOCK - 1; i += 1) items[`r${i}`] = item(`r${i}`);
  return {
    schema: "vorlix-zantro",
    version: 1,
    sources: [{ id: "s1", label: "Bench", address: "bc1qbench", enabled: true, color: "#0af", createdAt: 1 }],
    items,
    explorer: { folders: [], folderItems: {} },
    canvas: {
      activeCanvasId: active,
      canvases: [
        { id: "big", name: "Big", topZ: total + 2, cards: canvasCards("big", total) },
        { id: "small", name: "Small", topZ: BLOCK + 2, cards: canvasCards("small", BLOCK + 1) },
        { id: "big-target", name: "Big target", topZ: 1, cards: [] },
        { id: "small-target", name: "Small target", topZ: 1, cards: [] },
      ],
    },
    drafts: {},
    notes: {},
    updatedAt: 1,
  };
}

const drawnCount = "document.querySelectorAll('.canvas-surface > [data-canvas-card-id]').length";
// The canvas draws only the cards near its visible part: a canvas is ready once the block's
// last card and the card to drag are drawn.
const ready = (prefix) =>
  `!!document.querySelector('.canvas-surface > [data-canvas-card-id="${prefix}-b${BLOCK - 1}"]') && !!document.querySelector('.canvas-surface > [data-canvas-card-id="${prefix}-drag"]')`;
const blockGone = (prefix) => `!document.querySelector('.canvas-surface > [data-canvas-card-id^="${prefix}-b"]')`;

/**
 * Errors of a page too busy to answer: the request outlived its time-out, or
 * WebKit's driver lost the script's result while the page was redrawing.
 */
function pageBusy(error) {
  return error.name === "TimeoutError" || error.webdriver?.message === "Could not parse script result";
}

/**
 * Page time (performance.now()) at the first painted frame after `condition`
 * holds. Polls in slices of 5 s so that no single WebDriver call outlives its
 * request timeout, however long the drawing takes.
 */
// A wait that outlasts this has gone wrong (a gesture missed, a count that never comes):
// fail with the condition rather than hang.
const GIVE_UP_MS = 10 * 60_000;
function giveUpAt(condition) {
  const end = Date.now() + GIVE_UP_MS;
  return () => {
    if (Date.now() > end) throw new Error(`gave up waiting for: ${condition}`);
  };
}

async function pageTimeWhen(session, condition) {
  const check = giveUpAt(condition);
  for (;;) {
    check();
    let reply;
    try {
      reply = await session.executeAsync(
      `const done = arguments[0]; const end = performance.now() + 5000;
       const poll = () => (${condition}) ? requestAnimationFrame(() => done({ at: performance.now() }))
         : performance.now() > end ? done({}) : setTimeout(poll, 2);
       poll();`,
      );
    } catch (error) {
      // A page busy drawing for longer than one request lets the request time
      // out; the next poll runs once the page is free again.
      if (!pageBusy(error)) throw error;
      continue;
    }
    if (reply.at !== undefined) return reply.at;
  }
}

/** Waits for a script to answer truthy, outlasting request timeouts while the page is busy. */
async function patientWait(session, script) {
  const check = giveUpAt(script);
  for (;;) {
    check();
    try {
      if (await session.execute(script)) return;
    } catch (error) {
      if (!pageBusy(error)) throw error;
    }
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
}

/** Runs a script whose effect may be repeated, again while the page is too busy to answer. */
async function patientExecute(session, script, args = []) {
  for (;;) {
    try {
      return await session.execute(script, args);
    } catch (error) {
      if (!pageBusy(error)) throw error;
    }
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
}

/** Starts `action` in the page after this call returns; answers the page time it started. */
async function startInPage(session, action, args = []) {
  await session.execute(`window.__benchStart = null; setTimeout(() => { window.__benchStart = performance.now(); (${action})(...arguments[0]); }, 0); return null`, [args]);
  await patientWait(session, "return window.__benchStart !== null");
  return patientExecute(session, "return window.__benchStart");
}

async function saveDocument(session, document) {
  const saved = await session.invoke("zantro_project_store_save", { document: JSON.stringify(document) });
  if ("err" in saved) throw new Error(saved.err);
}

/** Page time from start-up until the active canvas has drawn the cards the steps touch. */
async function startupTime(dataHome, document, prefix) {
  let session = await startProgram({ dataHome });
  await patientWait(session, FRAME);
  await saveDocument(session, document);
  await session.close();
  session = await startProgram({ dataHome });
  try {
    return await pageTimeWhen(session, ready(prefix));
  } finally {
    await session.close();
  }
}

/** Page time from a tab click until the canvas has drawn the cards the steps touch and painted. */
async function openTab(session, canvasId) {
  const start = await startInPage(session, "(id) => document.querySelector('[data-canvas-tab=\"' + id + '\"]').click()", [canvasId]);
  const at = await pageTimeWhen(session, ready(canvasId));
  drawnOn[canvasId] = await patientExecute(session, `return ${drawnCount}`);
  return at - start;
}
const drawnOn = {};

/** Real pointer input; a reply that times out while the page is busy is waited out. */
async function pointer(session, steps) {
  try {
    await session.mouse(steps);
    await session.releaseActions();
  } catch (error) {
    if (!pageBusy(error)) throw error;
  }
  await patientWait(session, "return true");
}

/**
 * Clicks a control from a timer in the page, so the request returns at once
 * however long the canvas then takes to redraw (WebKit's driver answers a
 * native click on such a page with an empty error); then waits the redraw out.
 */
async function patientClick(session, xpath) {
  await patientExecute(
    session,
    `const node = document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
     if (!node) throw new Error('no element for ' + arguments[0]);
     setTimeout(() => node.click(), 0); return null`,
    [xpath],
  );
  await patientWait(session, "return true");
}

async function selectBlock(session) {
  await patientClick(session, "//button[@aria-label='Rectangle selection']");
  const box = await patientExecute(
    session,
    "const r = document.querySelector('.canvas-surface').getBoundingClientRect(); return { left: r.left, top: r.top }",
  );
  // From the empty space left of the block to past the block's last centre.
  await pointer(session, [{ x: box.left + 880, y: box.top + 240 }, "down", { x: box.left + 1200, y: box.top + 600, duration: 40 }, "up"]);
  await patientWait(session, "return true");
  const selected = await patientExecute(session, "return document.querySelectorAll('[data-canvas-selected]').length");
  await patientClick(session, "//button[@aria-label='Pointer']");
  return selected;
}

/** rAF intervals while the lone card is dragged 600 px to the right in 20 steps, Shift held. */
async function dragFrames(session, prefix) {
  const start = await patientExecute(
    session,
    `const r = document.querySelector('[data-canvas-card-id="${prefix}-drag"]').getBoundingClientRect(); return { x: r.left + 90, y: r.top + 40 }`,
  );
  await patientExecute(
    session,
    "window.__benchFrames = []; const tick = (t) => { if (!window.__benchFrames) return; window.__benchFrames.push(t); requestAnimationFrame(tick); }; requestAnimationFrame(tick); return null",
  );
  const steps = [{ x: start.x, y: start.y }, "down"];
  for (let i = 1; i <= 20; i += 1) steps.push({ x: start.x + i * 30, y: start.y + (i % 2), duration: 16 });
  steps.push("up");
  // Shift keeps the 500 selected (the dragged card joins them), so Move to Canvas then moves them all.
  await session.performActions([{ type: "key", id: "keyboard", actions: [{ type: "keyDown", value: SHIFT }] }]);
  await pointer(session, steps);
  const frames = await patientExecute(session, "return window.__benchFrames");
  await patientExecute(session, "window.__benchFrames = null; return null");
  const selected = await patientExecute(session, "return document.querySelectorAll('[data-canvas-selected]').length");
  const gaps = frames.slice(1).map((t, i) => t - frames[i]);
  return { perFrame: median(gaps), worst: Math.max(...gaps), selected };
}

/** Page time from choosing the target in the card menu until the moved cards have left and the canvas painted. */
async function moveSelected(session, prefix, target) {
  await session.execute(
    `const el = document.querySelector('[data-canvas-card-id="${prefix}-b499"]'); const r = el.getBoundingClientRect();
     el.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: r.left + 150, clientY: r.top + 30 }));
     return null`,
  );
  await patientClick(session, "//div[contains(@class,'canvas-card-menu')]//button[normalize-space(.)='Move to Canvas']");
  const start = await startInPage(
    session,
    "(name) => [...document.querySelectorAll('.canvas-card-submenu button')].find((node) => node.textContent.trim() === name).click()",
    [target],
  );
  return (await pageTimeWhen(session, blockGone(prefix))) - start;
}

const began = Date.now();
const step = (text) => console.error(`[${((Date.now() - began) / 1000).toFixed(0)} s] ${text}`);

const homes = [makeDataHome(), makeDataHome()];
try {
  const startBig = await startupTime(homes[0], benchDocument("big"), "big");
  const startSmall = await startupTime(homes[1], benchDocument("small"), "small");
  console.log(`start-up to cards drawn: ${total} cards ${startBig.toFixed(0)} ms, ${BLOCK + 1} cards ${startSmall.toFixed(0)} ms, ratio ${(startBig / startSmall).toFixed(2)}`);

  const session = await startProgram({ dataHome: homes[0] });
  try {
    await patientWait(session, FRAME);
    await patientWait(session, `return ${ready("big")}`);
    // The rectangle gesture reaches past x 1,200 of the canvas: the default 1440x900 window cuts it off once the
    // selection panel narrows the canvas, so the window fills the 1920x1080 screen.
    try {
      await session.setWindowRect({ x: 0, y: 0, width: 1920, height: 1080 });
    } catch (error) {
      if (!pageBusy(error)) throw error;
    }
    await patientWait(session, "return true");
    await patientExecute(session, "window.dispatchEvent(new CustomEvent('zantro:open-workspace-panel', { detail: 'selection' })); return null");
    await patientWait(session, "return document.querySelector('[aria-label=\"Rectangle selection\"]') !== null");
    const results = { big: { open: [], frame: [], worst: [], move: [], selected: [] }, small: { open: [], frame: [], worst: [], move: [], selected: [] } };
    const fresh = benchDocument("big");
    for (let round = 0; round < rounds; round += 1) {
      for (const [prefix, name] of round % 2 === 0 ? [["big", "Big"], ["small", "Small"]] : [["small", "Small"], ["big", "Big"]]) {
        await patientExecute(session, "const next = arguments[0]; setTimeout(() => window.__ZANTRO_AUTOMATION__.updateProjectState(() => next), 0); return null", [fresh]);
        await patientWait(session, `return ${drawnCount} > 0`);
        await openTab(session, prefix === "big" ? "small" : "big");
        results[prefix].open.push(await openTab(session, prefix));
        step(`${prefix}: tab open`);
        results[prefix].selected.push(await selectBlock(session));
        step(`${prefix}: ${results[prefix].selected.at(-1)} selected by the rectangle`);
        const drag = await dragFrames(session, prefix);
        step(`${prefix}: dragged, ${drag.selected} selected`);
        results[prefix].frame.push(drag.perFrame);
        results[prefix].worst.push(drag.worst);
        results[prefix].selected.push(drag.selected);
        results[prefix].move.push(await moveSelected(session, prefix, `${name} target`));
        console.error(`round ${round + 1} ${prefix}: open ${results[prefix].open.at(-1).toFixed(0)} ms, frame ${results[prefix].frame.at(-1).toFixed(1)} ms (worst ${results[prefix].worst.at(-1).toFixed(0)}), move ${results[prefix].move.at(-1).toFixed(0)} ms`);
      }
    }
    const line = (label, key) => {
      const big = median(results.big[key]);
      const small = median(results.small[key]);
      console.log(`${label}: ${total} cards ${big.toFixed(1)} ms, ${BLOCK + 1} cards ${small.toFixed(1)} ms, ratio ${(big / small).toFixed(2)}  (${results.big[key].map((v) => v.toFixed(0)).join(", ")} | ${results.small[key].map((v) => v.toFixed(0)).join(", ")})`);
    };
    line("open canvas tab until drawn", "open");
    line("ms per frame while dragging", "frame");
    line("worst frame while dragging", "worst");
    line(`Move to Canvas of ${BLOCK} selected`, "move");
    console.log(`cards drawn after opening the tab: big ${drawnOn.big}, small ${drawnOn.small}`);
    console.log(`selected after rectangle / after drag: big ${results.big.selected.join(", ")}; small ${results.small.selected.join(", ")}`);
  } finally {
    await session.close();
  }
} finally {
  for (const home of homes) removeDataHome(home);
}
