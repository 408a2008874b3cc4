#!/usr/bin/env node
// Draft previews in the real window:
// - a canvas of 12 previews (four 16-slot layouts, four suitcases of 48
//   children, four albums of 40 pages) against the same 12 cards showing
//   their roots' plain thumbnails;
// - one album page turn with 40 pages against one with 3.
//   xvfb-run -a -s "-screen 0 1920x1080x24" node bench/draft_previews_bench.mjs [rounds]
//
// Times are taken in the page (performance.now()): from the call that
// draws (or the click that turns) until every picture in the host has
// decoded and no preview is still loading, plus one more animation frame so
// the drawing has been composited. Pictures come through the real media
// commands from a real store, as on a user's canvas. The two kinds of
// canvas alternate round by round; the previews are the stand-in host that
// the end-to-end test uses (cards of scale 2, interactive).
import { readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { makeDataHome, removeDataHome, startProgram } from "../tests/e2e/webdriver.js";

const ROOT = resolve(import.meta.dirname, "..");
const FIXTURES = join(ROOT, "tests", "e2e", "fixtures", "draft-previews");
const rounds = Number(process.argv[2] ?? 7);
const MEMBERS = 64;

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

const fixture = JSON.parse(readFileSync(join(FIXTURES, "project.json"), "utf8"));
const base = fixture.items["ins-1"];
const suitcaseSpec = fixture.items["suitcase-1"].spec;
const albumSpec = fixture.items["album-1"].spec;

function item(id, fields) {
  return {
    ...base,
    id,
    label: id,
    name: id,
    rawThumbnail: { key: `bitcoin:thumbnail:${id}`, mime: "image/png", version: "1" },
    ...fields,
  };
}

function benchDocument() {
  const items = {};
  const drafts = {};
  const cards = [];
  const members = Array.from({ length: MEMBERS }, (_, i) => `m-${i + 1}`);
  for (const id of members) items[id] = item(id, {});
  const roots = [];
  for (let i = 0; i < 4; i += 1) {
    roots.push([`layout-${i}`, "layout", { vorlixKind: "layout", slotCount: 16 }, members.slice(i, i + 16)]);
    roots.push([`suitcase-${i}`, "suitcase", { vorlixKind: "suitcase", spec: suitcaseSpec }, members.slice(i, i + 48)]);
    roots.push([`album-${i}`, "album", { vorlixKind: "album", spec: albumSpec }, members.slice(i, i + 40)]);
  }
  // Two pages for the page turn: 40 pages and 3.
  roots.push(["album-long", "album", { vorlixKind: "album", spec: albumSpec }, members.slice(0, 40)]);
  roots.push(["album-short", "album", { vorlixKind: "album", spec: albumSpec }, members.slice(0, 3)]);
  roots.forEach(([id, kind, fields, itemIds], index) => {
    items[id] = item(id, fields);
    drafts[id] = { rootId: id, rootKind: kind, itemIds };
    const x = 24 + (index % 4) * 380;
    const y = 24 + Math.floor(index / 4) * 460;
    cards.push({
      id: `card-${id}`,
      itemId: id,
      objectType: kind === "layout" ? "grid" : kind,
      x,
      y,
      z: index + 2,
      scale: 2,
    });
  });
  return {
    ...fixture,
    items,
    drafts,
    canvas: {
      activeCanvasId: "canvas-1",
      canvases: [
        {
          id: "canvas-1",
          name: "Previews",
          topZ: 20,
          cards: cards.filter((card) => !card.id.includes("album-long") && !card.id.includes("album-short")),
        },
        {
          id: "canvas-2",
          name: "Page turn",
          topZ: 20,
          cards: cards
            .filter((card) => card.id.includes("album-long") || card.id.includes("album-short"))
            .map((card, i) => ({ ...card, x: 24 + i * 400, y: 24 })),
        },
      ],
    },
  };
}

function mediaRecords(document) {
  const pictures = JSON.parse(readFileSync(join(FIXTURES, "media.json"), "utf8"));
  const memberFiles = pictures.filter((entry) => entry.key.startsWith("bitcoin:thumbnail:ins-"));
  const records = pictures.filter((entry) => entry.key.startsWith("runtime:")).map((entry) => ({ ...entry }));
  Object.keys(document.items).forEach((id, index) => {
    records.push({
      key: `bitcoin:thumbnail:${id}`,
      file: memberFiles[index % memberFiles.length].file,
      mime: "image/png",
    });
  });
  return records;
}

// Resolves with the page time from `start` until the host has settled.
const SETTLE = `
  const start = arguments[0];
  const done = arguments[arguments.length - 1];
  const host = () => document.getElementById('zantro-draft-preview-host');
  const settled = () => {
    const root = host();
    if (!root || root.querySelectorAll('[data-canvas-card-id]').length === 0) return false;
    if (root.querySelector('.zantro-runtime-loading, .zantro-thumbnail-placeholder[data-state="loading"], [data-runtime-state="loading"]')) return false;
    return [...root.querySelectorAll('img')].every((img) => img.complete && img.naturalWidth > 0);
  };
  const poll = () => settled() ? requestAnimationFrame(() => done(performance.now() - start)) : requestAnimationFrame(poll);
  poll();`;

async function drawCanvas(session, plain, canvasId = "canvas-1") {
  await session.execute("window.__ZANTRO_AUTOMATION__.hideDraftPreviews(); return null");
  await session.execute("return new Promise((done) => setTimeout(() => done(null), 50))");
  return session.executeAsync(
    `const start = performance.now(); window.__ZANTRO_AUTOMATION__.showDraftPreviews({ plain: arguments[0], canvasId: arguments[1] }); (function () { ${SETTLE} }).apply(null, [start, arguments[arguments.length - 1]]);`,
    [plain, canvasId],
  );
}

async function turnPage(session, cardId, direction) {
  return session.executeAsync(
    `const button = document.querySelector('#zantro-draft-preview-host [data-canvas-card-id="' + arguments[0] + '"] [aria-label="' + arguments[1] + '"]');
     const start = performance.now(); button.click();
     (function () { ${SETTLE} }).apply(null, [start, arguments[arguments.length - 1]]);`,
    [cardId, direction],
  );
}

const dataHome = makeDataHome();
try {
  const document = benchDocument();
  let session = await startProgram({ dataHome });
  try {
    await session.waitFor("return !!document.querySelector('main.zantro-shell')");
    for (const { key, file, mime } of mediaRecords(document)) {
      const base64 = readFileSync(join(FIXTURES, file)).toString("base64");
      const reply = await session.invoke("zantro_media_put", {
        record: { key, mime, version: "1", updatedAt: 1, base64 },
        batch: null,
        legacy: false,
      });
      if ("err" in reply) throw new Error(reply.err);
    }
    const saved = await session.invoke("zantro_project_store_save", { document: JSON.stringify(document) });
    if ("err" in saved) throw new Error(saved.err);
  } finally {
    await session.close();
  }

  session = await startProgram({ dataHome });
  try {
    await session.waitFor(
      "return !!document.querySelector('main.zantro-shell') && !document.querySelector('.zantro-startup')",
    );
    await drawCanvas(session, false); // warm-up: code paths, decoder, caches
    await drawCanvas(session, true);
    const previews = [];
    const plain = [];
    for (let round = 0; round < rounds; round += 1) {
      if (round % 2 === 0) {
        previews.push(await drawCanvas(session, false));
        plain.push(await drawCanvas(session, true));
      } else {
        plain.push(await drawCanvas(session, true));
        previews.push(await drawCanvas(session, false));
      }
    }
    console.log(
      `canvas of 12 previews:   median ${median(previews).toFixed(1)} ms  (${previews.map((v) => v.toFixed(0)).join(", ")})`,
    );
    console.log(
      `same 12 plain thumbnails: median ${median(plain).toFixed(1)} ms  (${plain.map((v) => v.toFixed(0)).join(", ")})`,
    );
    console.log(`ratio previews / plain: ${(median(previews) / median(plain)).toFixed(2)}`);

    // Page turns: switch the host to the second canvas and open both albums.
    await drawCanvas(session, false, "canvas-2");
    const turns = { "card-album-long": [], "card-album-short": [] };
    for (const card of Object.keys(turns)) {
      await session.execute(
        `document.querySelector('#zantro-draft-preview-host [data-canvas-card-id="${card}"] [aria-label="Open or close album"]').click(); return null`,
      );
    }
    for (let round = 0; round < rounds * 2; round += 1) {
      const order = round % 2 === 0 ? ["card-album-long", "card-album-short"] : ["card-album-short", "card-album-long"];
      for (const card of order) {
        // Forward across the middle pages, back again, so each turn mounts a page it had not drawn.
        turns[card].push(await turnPage(session, card, "Next album page"));
        turns[card].push(await turnPage(session, card, "Previous album page"));
      }
    }
    const long = median(turns["card-album-long"]);
    const short = median(turns["card-album-short"]);
    console.log(`page turn, 40 pages: median ${long.toFixed(1)} ms`);
    console.log(`page turn, 3 pages:  median ${short.toFixed(1)} ms`);
    console.log(`ratio 40 / 3: ${(long / short).toFixed(2)}`);
  } finally {
    await session.close();
  }
} finally {
  removeDataHome(dataHome);
}
