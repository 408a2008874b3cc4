// Floor research through the real program: the floor research tools run
// through the automation hooks as the agent loop would call them, the back
// end fetches the collection page from a fake marketplace on loopback, the
// page proves title, membership and one floor, saves it, and the floating
// Counter counts it. A page that states two different floors saves nothing.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { makeDataHome, removeDataHome, startProgram } from "./webdriver.js";

const FRAME = "return document.querySelector('.zantro-shell') !== null && document.querySelector('.zantro-startup') === null";
const frog = "f".repeat(64) + "i3";
const pagePath = "/ordinals/collections/bitcoin-frogs";
const pageUrl = `https://ordinals.gamma.io${pagePath}`;

function collectionPage(floors) {
  return (
    `<!doctype html><html><head><title>Bitcoin Frogs | Collection</title></head><body>` +
    `<header>Floor 9 BTC</header><main><h1>Bitcoin Frogs</h1>` +
    floors.map((floor) => `<div class="stat">Floor ${floor} BTC</div>`).join("") +
    `<ul><li><a href="/ordinals/inscription/${frog}">Frog #3</a></li></ul>` +
    `<script>document.title = "changed";</script></main></body></html>`
  );
}

async function startMarketplace() {
  const requests = [];
  const fake = { requests, floors: ["0.0123"], base: "" };
  const server = createServer((req, res) => {
    requests.push({ path: req.url, userAgent: req.headers["user-agent"] ?? "" });
    if (req.url !== pagePath) {
      res.writeHead(404, { "content-type": "text/plain" });
      res.end("not found");
      return;
    }
    res.writeHead(200, { "content-type": "text/html; charset=utf-8" });
    res.end(collectionPage(fake.floors));
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  fake.base = `http://127.0.0.1:${server.address().port}`;
  fake.close = () => new Promise((resolve) => server.close(resolve));
  return fake;
}

function item(id, fields) {
  return {
    id, sourceId: "btc", label: id, name: null, collection: null, number: null, mime: null, utxo: null, satpoint: null,
    offset: null, postage: null, vorlixSupported: false, vorlixKind: null, serial: null, slotCount: null, spec: null,
    composition: null, surfacePairs: [], rawThumbnail: null, compositionThumbnail: null, syncedAt: 1, ...fields,
  };
}

const project = {
  schema: "vorlix-zantro",
  version: 1,
  sources: [{ id: "btc", label: "Ordinals", address: "bc1qresearchflow", enabled: true, color: "#f90", createdAt: 1 }],
  items: { [frog]: item(frog, { collection: "Bitcoin Frogs" }) },
  explorer: { folders: [], folderItems: {} },
  canvas: { activeCanvasId: "main", canvases: [{ id: "main", name: "Canvas 1", topZ: 0, cards: [] }] },
  drafts: {},
  notes: {},
  updatedAt: 1,
};

const floorTile = `const tile = [...document.querySelectorAll('[data-zantro-tool="counter"] .zantro-counter-tile')]
  .find((node) => node.querySelector('span')?.textContent === 'Floor Value');
  return tile ? tile.querySelector('b').textContent : null;`;

function research(session, name, args) {
  return session.executeAsync(
    `const done = arguments[arguments.length - 1];
     window.__ZANTRO_AUTOMATION__.runMarketResearch(arguments[0], arguments[1])
       .then((ok) => done({ ok }), (err) => done({ err: String(err && err.message ? err.message : err) }));`,
    [name, args],
  );
}

test("market_floor_research saves a proven floor from the fake marketplace that the Counter then counts", async () => {
  const dataHome = makeDataHome();
  const marketplace = await startMarketplace();
  const endpoints = join(dataHome, "endpoints.json");
  writeFileSync(endpoints, JSON.stringify({ "ordinals.gamma.io": marketplace.base }));
  let session;
  try {
    session = await startProgram({ dataHome, env: { ZANTRO_ENDPOINTS_FILE: endpoints } });
    await session.waitFor(FRAME);
    await session.execute(
      `localStorage.setItem("vorlix:dravenko:counter:v1", JSON.stringify({ active: ["floor-value"], formulas: [] }));
       const next = arguments[0]; window.__ZANTRO_AUTOMATION__.updateProjectState(() => next);`,
      [project],
    );
    await session.execute("window.dispatchEvent(new CustomEvent('zantro:open-workspace-panel', { detail: 'counter' }))");
    await session.waitFor(`return (() => { ${floorTile} })() === "—"`);

    const gaps = await research(session, "market_floor_gaps", { offset: 0 });
    assert.deepEqual(gaps.ok?.collections, [
      { assetId: frog, collection: "Bitcoin Frogs", sourceUrl: null, candidateUrls: [pageUrl], status: "missing" },
    ]);

    // Two different floors on the page: nothing is saved.
    marketplace.floors = ["0.0123", "0.02"];
    const refused = await research(session, "market_floor_research", { assetId: frog, sourceUrl: pageUrl });
    assert.match(refused.err ?? "", /No unambiguous positive BTC floor found/);
    assert.deepEqual((await session.invoke("zantro_ai_floors_read")).ok, {});

    marketplace.floors = ["0.0123"];
    const saved = await research(session, "market_floor_research", { assetId: frog, sourceUrl: pageUrl });
    assert.equal(saved.ok?.saved, true, JSON.stringify(saved));
    assert.equal(saved.ok.amount, 0.0123);
    assert.equal(saved.ok.sourceUrl, pageUrl);
    assert.deepEqual(
      marketplace.requests.map((request) => request.path),
      [pagePath, pagePath],
    );
    assert.notEqual(marketplace.requests[0].userAgent, "");

    const stored = (await session.invoke("zantro_ai_floors_read")).ok;
    assert.deepEqual(Object.keys(stored), [JSON.stringify(["bitcoin", "bitcoin frogs"])]);
    assert.equal(Object.values(stored)[0].evidence, "Floor 0.0123 BTC");
    await session.waitFor(`return (() => { ${floorTile} })() === "0.0123 BTC"`);
    assert.ok(await session.execute("return document.body.innerText.includes('1/1 assets with floor data')"));
  } finally {
    await session?.close();
    await marketplace.close();
    removeDataHome(dataHome);
  }
});
