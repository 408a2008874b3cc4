// The Counter over a 5,000-item project (floor value, built-in tiles and
// three formulas) against the same document without it; and one exchange
// rate refresh of 120 ids from the loopback fake against three bare fetches.
// Run by hand: cd web && npx vitest bench --run --root .. --config web/vite.config.ts bench/counter_rates.bench.ts
import { afterAll, beforeAll, bench, describe } from "vitest";
import { startCoinGeckoFake, type CoinGeckoFake } from "../tests/fakes/coingecko_fake.js";
import { defaultProjectState, type ZantroItem } from "../web/src/zantro/projectDocument";
import { builtInFormulas, type CounterFormula } from "../web/src/zantro/counter/counterData";
import { counterTiles } from "../web/src/zantro/counter/counterTiles";
import { counterFloorValue } from "../web/src/zantro/counter/counterFloorValue";
import { scopedCounterEvaluator } from "../web/src/zantro/gateway/zantroAssetQuery";
import { collectionFloorLookup } from "../web/src/zantro/market/collectionFloor";
import { installFakeShell } from "../web/src/zantro/testing/fakeShell";
import { refreshExchangeRates, resetExchangeRatesForTests } from "../web/src/zantro/currency/ExchangeRateService";
import { resetChainEndpoints } from "../web/src/zantro/chains/chainEndpoints";

const state = defaultProjectState();
state.sources = [{ id: "w", label: "W", address: "a", enabled: true, color: "", createdAt: 1 }];
for (let i = 0; i < 5000; i++) {
  const id = `${i.toString(16).padStart(64, "0")}i0`;
  state.items[id] = { id, sourceId: "w", label: id, name: null, collection: `c${i % 50}`, postage: 546 } as unknown as ZantroItem;
}
state.manualCollectionFloors = Object.fromEntries(
  Array.from({ length: 50 }, (_, i) => [JSON.stringify(["bitcoin", `c${i}`]), { amount: 0.01, currency: "BTC" as const }]),
);
const records = { states: {}, transactions: [], categories: {}, personal: {} };
const formula = (id: string, over: Partial<CounterFormula>): CounterFormula => ({
  id, label: id, source: "assets", operation: "count", field: "postage", currency: "USD", conditions: [], ...over,
});
const formulas = [
  formula("formula:1", { conditions: [{ field: "collection", match: "equals", value: "c7" }] }),
  formula("formula:2", { operation: "sum", field: "postage" }),
  formula("formula:3", { conditions: [{ field: "name", match: "present", value: "" }] }),
];
const outcomes = { "Personal records": "open", Transactions: "open", Categories: "open", "Asset statuses": "open" } as const;

describe("counter over 5,000 items", () => {
  bench("document walk without the Counter", () => {
    let n = 0;
    for (const item of Object.values(state.items)) n += item.id.length;
    if (n < 0) throw new Error();
  });
  bench("Counter: floor value, built-in tiles, three formulas", () => {
    const floor = counterFloorValue(state, null, collectionFloorLookup(state, { links: {}, results: {} }), { bitcoin: { usd: 1 } });
    counterTiles({ state, wholeWorkspace: true, floor, formulas, outcomes, evaluate: scopedCounterEvaluator(state, null, records) });
  });
  void builtInFormulas;
});

let fake: CoinGeckoFake;
beforeAll(async () => {
  fake = await startCoinGeckoFake();
  installFakeShell().on("chain_api_endpoints", () => ({ coingecko: fake.base }));
  resetChainEndpoints();
});
afterAll(() => fake.close());
const ids = Array.from({ length: 120 }, (_, i) => `coin-${i}`);

describe("rate refresh of 120 ids", () => {
  bench("three bare fetches", async () => {
    for (let start = 0; start < 120; start += 50) {
      await (await fetch(`${fake.base}/api/v3/simple/price?ids=${ids.slice(start, start + 50).join(",")}&vs_currencies=eur,usd`)).text();
    }
  });
  bench("refreshExchangeRates", async () => {
    localStorage.setItem("vorlix:currency:settings:v1", JSON.stringify({ coins: ids.slice(0, 27) }));
    localStorage.setItem(
      "vorlix:currency:calculator:v1",
      JSON.stringify({ activeCoins: ids.slice(27, 117).map((id) => ({ id, symbol: id, name: id })), fiat: "eur" }),
    );
    resetExchangeRatesForTests();
    await refreshExchangeRates();
  });
});
