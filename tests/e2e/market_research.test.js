// Floor research through the real program: a scripted model in the AI
// Terminal calls the floor research tools, the back end fetches the
// collection page from a fake marketplace on loopback, the page proves
// title, membership and one floor, saves it, and the floating Counter counts
// it. A page that states two different floors saves nothing.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { RESPONSES, messageItem, responsesReply, startModelApiFake } from "../fakes/model_api_fake.js";
import { makeDataHome, removeDataHome, startProgram } from "./webdriver.js";
import { installZantroAi, saveOpenAi, seedGrants, textShown } from "./zantro_ai_setup.js";

const FRAME = "return document.querySelector('.zantro-shell') !== null && document.querySelector('.zantro-startup') === null";
const frog = "f".repeat(64) + "i3";
const pagePath = "/ordinals/collections/bitcoin-frogs";
const pageUrl = `https://ordinals.gamma.io${pagePath}`;
const MODEL = "gpt-e2e-research";
const terminal = "//form[contains(@class,'zantro-ai-terminal')]";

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

/** Sends a prompt in the AI Terminal and waits for the model's closing answer. */
async function ask(session, prompt, answer) {
  await session.type(`${terminal}//textarea`, prompt);
  await session.click(`${terminal}//button[normalize-space()='Send']`);
  await session.waitFor(textShown(answer));
}

test("market_floor_research saves a proven floor from the fake marketplace that the Counter then counts", async () => {
  const dataHome = makeDataHome();
  const marketplace = await startMarketplace();
  const model = await startModelApiFake();
  // The connection check when the key is saved.
  model.route(RESPONSES, { body: responsesReply([messageItem("OK")]) });
  const endpoints = join(dataHome, "endpoints.json");
  writeFileSync(endpoints, JSON.stringify({ "ordinals.gamma.io": marketplace.base, openai: model.baseUrl }));
  mkdirSync(join(dataHome, "config"), { recursive: true });
  let session;
  try {
    session = await startProgram({ dataHome, env: { ZANTRO_ENDPOINTS_FILE: endpoints, XDG_CONFIG_HOME: join(dataHome, "config") } });
    await session.waitFor(FRAME);
    // The user's set-up: the Zantro AI plug-in, an OpenAI connection, both
    // research tools granted, the Counter showing the floor value, and a
    // project with one frog, opened again on the next load.
    await installZantroAi(session);
    await saveOpenAi(session, MODEL, "sk-e2e-research-7781");
    await seedGrants(session, MODEL, ["market.research.read:read", "market.research.write:write"]);
    await session.execute(
      `localStorage.setItem("vorlix:dravenko:counter:v1", JSON.stringify({ active: ["floor-value"], formulas: [] }))`,
    );
    const stored = await session.invoke("zantro_project_store_save", { document: JSON.stringify(project) });
    assert.ok(!("err" in stored), stored.err);
    await session.refresh();
    await session.waitFor(FRAME);
    await session.execute("window.dispatchEvent(new CustomEvent('zantro:open-workspace-panel', { detail: 'counter' }))");
    await session.waitFor(`return (() => { ${floorTile} })() === "—"`);
    await session.execute("window.dispatchEvent(new CustomEvent('zantro:open-workspace-panel', { detail: 'ai-terminal' }))");
    await session.waitFor(textShown("Zantro tools: 2 of 45 tools enabled."));

    // Two different floors on the page: nothing is saved.
    marketplace.floors = ["0.0123", "0.02"];
    model.script({
      steps: [
        { call: "market_floor_gaps", arguments: { offset: 0 } },
        { call: "market_floor_research", arguments: { assetId: frog, sourceUrl: pageUrl } },
        { text: "No floor proven yet." },
      ],
    });
    await ask(session, "Find the floor of my Bitcoin Frogs.", "No floor proven yet.");
    const [gaps, refused] = model.toolOutputs;
    assert.deepEqual([gaps.name, refused.name], ["market_floor_gaps", "market_floor_research"]);
    assert.deepEqual(gaps.parsed.result?.collections, [
      { assetId: frog, collection: "Bitcoin Frogs", sourceUrl: null, candidateUrls: [pageUrl], status: "missing" },
    ]);
    assert.match(refused.parsed.error ?? "", /No unambiguous positive BTC floor found/);
    assert.deepEqual((await session.invoke("zantro_ai_floors_read")).ok, {});

    marketplace.floors = ["0.0123"];
    model.script({
      steps: [{ call: "market_floor_research", arguments: { assetId: frog, sourceUrl: pageUrl } }, { text: "Floor saved." }],
    });
    await ask(session, "Try the page once more.", "Floor saved.");
    const saved = model.toolOutputs[2];
    assert.equal(saved.parsed.result?.saved, true, saved.output);
    assert.equal(saved.parsed.result.amount, 0.0123);
    assert.equal(saved.parsed.result.sourceUrl, pageUrl);
    assert.deepEqual(
      marketplace.requests.map((request) => request.path),
      [pagePath, pagePath],
    );
    assert.notEqual(marketplace.requests[0].userAgent, "");

    const floors = (await session.invoke("zantro_ai_floors_read")).ok;
    assert.deepEqual(Object.keys(floors), [JSON.stringify(["bitcoin", "bitcoin frogs"])]);
    assert.equal(Object.values(floors)[0].evidence, "Floor 0.0123 BTC");
    await session.waitFor(`return (() => { ${floorTile} })() === "0.0123 BTC"`);
    assert.ok(await session.execute("return document.body.innerText.includes('1/1 assets with floor data')"));
  } finally {
    await session?.close();
    await marketplace.close();
    await model.close();
    removeDataHome(dataHome);
  }
});
