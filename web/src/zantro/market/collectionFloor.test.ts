import { afterEach, describe, expect, it } from "vitest";
import { defaultProjectState, type ProjectState, type ZantroItem } from "../projectDocument";
import { removeFakeShell } from "../testing/fakeShell";
import { installFakeMarket } from "../testing/fakeMarket";
import { loadAiFloors } from "./aiFloorStore";
import { collectionFloorLookup, collectionKey, floorTotalOf, scopedFloorTotal } from "./collectionFloor";
import { resetMarketDatabaseForTests, type MarketData } from "./marketDatabase";

const contract = "0x" + "ab".repeat(20);
const item = (id: string, fields: Partial<ZantroItem> = {}): ZantroItem =>
  ({ id, sourceId: "w", label: id, name: null, collection: null, ...fields }) as ZantroItem;
const stats = (floor: unknown, symbol?: unknown, fetchedAt = 1000) => ({
  provider: "OpenSea",
  fetchedAt,
  result: { total: { floor_price: floor, ...(symbol === undefined ? {} : { floor_price_symbol: symbol }) } },
});

function project(items: ZantroItem[], manual: ProjectState["manualCollectionFloors"] = {}): ProjectState {
  const state = defaultProjectState();
  state.sources = [{ id: "w", label: "W", address: "a", enabled: true, color: "", createdAt: 1 }];
  state.items = Object.fromEntries(items.map((entry) => [entry.id, entry]));
  state.manualCollectionFloors = manual;
  return state;
}

afterEach(() => {
  removeFakeShell();
  resetMarketDatabaseForTests();
});

describe("collection keys", () => {
  it.each([
    [item(`ethereum:1:${contract.toUpperCase().replace("0X", "0x")}:7`), `["ethereum","1","${contract}"]`],
    [item(`ETHEREUM:1:${contract}:7`, { chain: "ethereum" }), `["ethereum","1","${contract}"]`],
    [item("solana:mint", { collection: " Mad Lads " }), `["solana","Mad Lads"]`],
    [item("i0", { collection: "Name" }), `["bitcoin","name"]`],
    [item("i1", { collection: "  " }), null],
  ])("%s", (entry, key) => {
    expect(collectionKey(entry)).toBe(key);
  });
});

describe("floor lookup", () => {
  const ethA = item(`ethereum:1:${contract}:1`, { chain: "ethereum" });
  const ethB = item(`ethereum:1:${contract}:2`, { chain: "ethereum" });
  const btc = item("b1", { collection: "Punks" });
  const btcKey = JSON.stringify(["bitcoin", "punks"]);

  it("shares the newest market floor of a key and ranks market, manual, researched", async () => {
    const data: MarketData = {
      links: { [ethA.id]: "cats", [ethB.id]: "cats-old" },
      results: { "collection:cats": stats(2, "ETH", 2000), "collection:cats-old": stats(1, "ETH", 1000) },
    };
    const lookup = collectionFloorLookup(project([ethA, ethB]), data);
    expect(lookup(ethB)).toMatchObject({ amount: 2, currency: "ETH", source: "market", fetchedAt: 2000 });

    const market = installFakeMarket();
    market.shell.on("zantro_ai_floors_read", () => ({
      [btcKey]: { key: btcKey, amount: 0.2, currency: "BTC", sourceUrl: "https://m/x", observedAt: 5, evidence: "" },
    }));
    await loadAiFloors();
    const empty: MarketData = { links: {}, results: {} };
    for (const manual of [{ amount: 0, currency: "BTC" }, { amount: -1, currency: "BTC" }, { amount: 1, currency: "USD" }]) {
      const found = collectionFloorLookup(project([btc], { [btcKey]: manual as never }), empty)(btc);
      expect(found).toEqual({ amount: 0.2, currency: "BTC", fetchedAt: 5, source: "ai", sourceUrl: "https://m/x" });
    }
    const manual = collectionFloorLookup(project([btc], { [btcKey]: { amount: 0.1, currency: "BTC" } }), empty);
    expect(manual(btc)).toEqual({ amount: 0.1, currency: "BTC", source: "manual" });
    const zeroMarket = { links: { b1: "punks" }, results: { "collection:punks": stats(0) } };
    expect(collectionFloorLookup(project([btc], { [btcKey]: { amount: 0.1, currency: "BTC" } }), zeroMarket)(btc)).toMatchObject({
      amount: 0,
      currency: "",
      source: "market",
    });
  });

  it.each([
    ["positive without symbol", stats(1)],
    ["blank symbol", stats(1, " ")],
    ["negative", stats(-1, "ETH")],
    ["text floor", stats("1", "ETH")],
    ["another provider", { ...stats(1, "ETH"), provider: "magic" }],
  ])("gives no market floor for %s", (_, record) => {
    const data = { links: { [ethA.id]: "cats" }, results: { "collection:cats": record } };
    expect(collectionFloorLookup(project([ethA]), data)(ethA)).toBeNull();
  });
});

describe("scoped floor total", () => {
  it("sums per currency, counts no listings and caps linked collections", () => {
    const items = Array.from({ length: 250 }, (_, i) => item(`i${i}`, { collection: `c${i}` }));
    const links = Object.fromEntries(items.map((entry, i) => [entry.id, `slug-${i}`]));
    const results: MarketData["results"] = {
      "collection:slug-0": stats(0.5, "BTC", Date.UTC(2026, 0, 2)),
      "collection:slug-1": stats(1, "ETH", Date.UTC(2026, 0, 1)),
      "collection:slug-2": stats(0.25, "BTC", Date.UTC(2026, 0, 3)),
      "collection:slug-3": stats(0),
    };
    const manualKey = JSON.stringify(["bitcoin", "c4"]);
    const state = project(items, { [manualKey]: { amount: 3, currency: "SOL" } });
    const report = floorTotalOf(state, null, { links, results });
    expect(report).toMatchObject({
      assets: 250,
      covered: 4,
      missing: 246,
      noListings: 1,
      manualFloorAssets: 1,
      aiFloorAssets: 0,
      totals: [
        { currency: "BTC", amount: 0.75 },
        { currency: "ETH", amount: 1 },
        { currency: "SOL", amount: 3 },
      ],
      oldestMarketObservation: "2026-01-01T00:00:00.000Z",
      linkedCollectionsTruncated: true,
    });
    expect(report.linkedCollections).toHaveLength(200);
    expect(report.linkedCollections[0]).toEqual({ chain: "bitcoin", slug: "slug-0" });
    const scoped = floorTotalOf(state, ["i1", "i3"], { links, results });
    expect(scoped).toMatchObject({ assets: 2, covered: 1, noListings: 1, linkedCollectionsTruncated: false });
  });

  it("fails when a total leaves the number range, and with the store's message", async () => {
    const items = [item("x", { collection: "a" }), item("y", { collection: "b" })];
    const results = { "collection:a": stats(Number.MAX_VALUE, "BTC"), "collection:b": stats(Number.MAX_VALUE, "BTC") };
    expect(() => floorTotalOf(project(items), null, { links: { x: "a", y: "b" }, results })).toThrow(
      "Floor total exceeds the numeric range.",
    );
    installFakeMarket().shell.on("market_store_open", () => {
      throw new Error("database is locked");
    });
    await expect(scopedFloorTotal(project(items), null)).rejects.toThrow("database is locked");
  });
});
