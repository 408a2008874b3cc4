// The floating Counter and currency calculator through the real program: a
// stored project of Bitcoin and Ethereum items whose floors come from three
// places (a manual floor, a market result linked to its collection, a
// researched floor), with SOLD transactions recorded. Before any Ethereum
// rate is known the floor value is a per-currency list; "Refresh Rates" in
// the floating calculator fetches from a fake CoinGecko and the floor value
// becomes one dollar amount.
import { test } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { makeDataHome, removeDataHome, startProgram } from "./webdriver.js";
import { startCoinGeckoFake } from "../fakes/coingecko_fake.js";

const FRAME = "return document.querySelector('.zantro-shell') !== null && document.querySelector('.zantro-startup') === null";
const punk = "a".repeat(64) + "i0";
const frog = "b".repeat(64) + "i0";
const cat = `ethereum:1:0x${"cd".repeat(20)}:7`;

function item(id, fields) {
  return {
    id, sourceId: fields.sourceId, label: id, name: null, collection: null, number: null, mime: null, utxo: null, satpoint: null,
    offset: null, postage: null, vorlixSupported: false, vorlixKind: null, serial: null, slotCount: null, spec: null,
    composition: null, surfacePairs: [], rawThumbnail: null, compositionThumbnail: null, syncedAt: 1, ...fields,
  };
}

const project = {
  schema: "vorlix-zantro",
  version: 1,
  sources: [
    { id: "btc", label: "Ordinals", address: "bc1qcounterflow", enabled: true, color: "#f90", createdAt: 1 },
    { id: "eth", label: "Cats", address: `0x${"ab".repeat(20)}`, enabled: true, color: "#09f", createdAt: 1 },
  ],
  items: {
    [punk]: item(punk, { sourceId: "btc", collection: "Punks" }),
    [frog]: item(frog, { sourceId: "btc", collection: "Frogs" }),
    [cat]: item(cat, { sourceId: "eth", collection: "Cats", chain: "ethereum" }),
  },
  explorer: { folders: [], folderItems: {} },
  canvas: { activeCanvasId: "main", canvases: [{ id: "main", name: "Canvas 1", topZ: 0, cards: [] }] },
  drafts: {},
  notes: {},
  manualCollectionFloors: { [JSON.stringify(["bitcoin", "punks"])]: { amount: 0.5, currency: "BTC" } },
  updatedAt: 1,
};

const counterSettings = {
  active: ["floor-value", "revenue-usd", "formula:punks"],
  formulas: [
    {
      id: "formula:punks",
      label: "Punks owned",
      source: "assets",
      operation: "count",
      field: "postage",
      currency: "USD",
      conditions: [{ field: "collection", match: "equals", value: "punks" }],
    },
  ],
};

const tileValue = (label) =>
  `const tile = [...document.querySelectorAll('[data-zantro-tool="counter"] .zantro-counter-tile')]
     .find((node) => node.querySelector('span')?.textContent === ${JSON.stringify(label)});
   return tile ? tile.querySelector('b').textContent : null;`;

async function ok(reply) {
  const answer = await reply;
  assert.ok("ok" in answer, JSON.stringify(answer));
  return answer.ok;
}

test("the floating Counter counts stored floors and SOLD revenue; the calculator's refresh turns the floor value into dollars", async () => {
  const dataHome = makeDataHome();
  const fake = await startCoinGeckoFake();
  const endpoints = join(dataHome, "endpoints.json");
  writeFileSync(endpoints, JSON.stringify({ coingecko: fake.base }));
  const env = { ZANTRO_ENDPOINTS_FILE: endpoints, XDG_CONFIG_HOME: join(dataHome, "config"), XDG_CACHE_HOME: join(dataHome, "cache") };
  let session;
  try {
    session = await startProgram({ dataHome, env });
    await session.waitFor(FRAME);
    await ok(session.invoke("zantro_project_store_save", { document: JSON.stringify(project) }));
    // The Ethereum item's collection has a market result; the frogs have a researched floor.
    await ok(session.invoke("market_store_open", { legacy: { results: {}, links: {} } }));
    await ok(
      session.invoke("market_store_write", {
        data: {
          results: { "collection:cats": { provider: "opensea", fetchedAt: 1_700_000_000_000, result: { total: { floor_price: 1, floor_price_symbol: "ETH" } } } },
          links: { [cat]: "cats" },
        },
      }),
    );
    await ok(
      session.invoke("zantro_ai_floor_save", {
        row: {
          key: JSON.stringify(["bitcoin", "frogs"]),
          amount: 0.01,
          currency: "BTC",
          evidence: "Floor 0.01 BTC",
          sourceUrl: "https://ordinals.gamma.io/ordinals/collections/frogs",
          // The store takes only a recent observation.
          observedAt: Date.now() - 60_000,
        },
      }),
    );
    await ok(session.invoke("asset_transaction_store_open", { legacy: [] }));
    for (const [id, assetIds, amount, currency] of [
      ["sale-1", [punk], "10.50", "USD"],
      ["sale-2", [frog], "0.25", "USD"],
      ["sale-3", [punk], "0.1", "BTC"],
    ]) {
      await ok(session.invoke("asset_transaction_store_save", { record: { id, chain: "bitcoin", assetIds, badge: "sold", amount, currency } }));
    }
    // Only the Bitcoin rate is known so far.
    await session.execute(
      `localStorage.setItem("vorlix:dravenko:counter:v1", arguments[0]);
       localStorage.setItem("vorlix:currency:cache:v1", arguments[1]);`,
      [JSON.stringify(counterSettings), JSON.stringify({ rates: { bitcoin: { eur: 90000, usd: 100000 } }, observations: {}, updatedAt: null })],
    );
    await session.close();

    session = await startProgram({ dataHome, env });
    await session.waitFor(FRAME);
    await session.execute("window.dispatchEvent(new CustomEvent('zantro:open-workspace-panel', { detail: 'counter' }))");
    await session.waitFor(`return document.querySelector('[data-zantro-tool="counter"]')?.classList.contains('is-floating') === true`);
    await session.waitFor(`return (${`(() => { ${tileValue("Revenue (USD)")} })()`}) === "$10.75"`);
    assert.equal(await session.execute(tileValue("Floor Value")), "0.51 BTC + 1 ETH");
    assert.equal(await session.execute(tileValue("Punks owned")), "1");
    assert.ok(await session.execute("return document.body.innerText.includes('3/3 assets with floor data')"));

    // The floating calculator: refresh from the fake, then convert "1,5" BTC.
    await session.execute("window.dispatchEvent(new CustomEvent('zantro:open-workspace-panel', { detail: 'currency' }))");
    await session.waitFor(`return document.querySelector('[data-zantro-tool="currency"]')?.classList.contains('is-floating') === true`);
    await session.click("//*[@data-zantro-tool='currency']//button[normalize-space()='Refresh Rates']");
    await session.waitFor(`return (${`(() => { ${tileValue("Floor Value")} })()`}) === "$54,500.00"`);
    const asked = fake.requests.filter((request) => request.path === "/api/v3/simple/price");
    assert.equal(asked.length, 1);
    assert.deepEqual(asked[0].query.vs_currencies, "eur,usd");

    await session.execute(
      `const select = document.querySelector('[data-zantro-tool="currency"] [aria-label="Quote currency"], [data-zantro-tool="currency"] select');
       const set = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set;
       set.call(select, 'usd'); select.dispatchEvent(new Event('change', { bubbles: true }));`,
    );
    await session.type("//*[@data-zantro-tool='currency']//input[@aria-label='BTC amount']", "1,5");
    await session.waitFor(
      `return [...document.querySelectorAll('[data-zantro-tool="currency"] .zantro-currency-row')]
         .find((row) => row.textContent.includes('BTC'))?.querySelector('b')?.textContent === "$150,000.00"`,
    );
  } finally {
    await session?.close();
    await fake.close();
    removeDataHome(dataHome);
  }
});
