import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { deferred, removeFakeShell, settle } from "../testing/fakeShell";
import { installFakeMarket, type FakeMarket } from "../testing/fakeMarket";
import { getAiFloor } from "./aiFloorStore";
import {
  currentMarketData,
  legacyCollectionLinksKey,
  legacyMarketCacheKey,
  marketFloorHistory,
  openMarketDatabase,
  resetMarketDatabaseForTests,
  writeMarketData,
  type MarketResult,
} from "./marketDatabase";

let market: FakeMarket;

beforeEach(() => {
  resetMarketDatabaseForTests();
  market = installFakeMarket();
});
afterEach(() => {
  removeFakeShell();
  localStorage.clear();
});

const floor = {
  key: '["bitcoin","quiet cats"]',
  amount: 0.01,
  currency: "BTC",
  sourceUrl: "https://magisat.io/collections/quiet-cats",
  observedAt: 5,
  evidence: "Floor 0.01",
};

describe("opening", () => {
  it("carries the older cache in once, loads the researched floors and removes the older keys", async () => {
    localStorage.setItem(legacyMarketCacheKey, JSON.stringify({ "collection:a": { provider: "opensea", result: 1 } }));
    localStorage.setItem(legacyCollectionLinksKey, JSON.stringify({ "solana:x": "a" }));
    market.stored.links = { "ethereum:1:0x1": "b" };
    market.shell.on("zantro_ai_floors_read", () => ({ [floor.key]: floor }));

    await Promise.all([openMarketDatabase(), openMarketDatabase()]);
    await openMarketDatabase();

    expect(market.shell.callsOf("market_store_open")).toEqual([
      {
        name: "market_store_open",
        args: { legacy: { results: { "collection:a": { provider: "opensea", result: 1 } }, links: { "solana:x": "a" } } },
      },
    ]);
    expect(currentMarketData().links).toEqual({ "ethereum:1:0x1": "b" });
    expect(getAiFloor(floor.key)).toEqual(floor);
    expect(getAiFloor('["bitcoin","other"]')).toBeUndefined();
    expect(localStorage.getItem(legacyMarketCacheKey)).toBeNull();
    expect(localStorage.getItem(legacyCollectionLinksKey)).toBeNull();
  });

  it.each([
    ["[]", "Existing market data could not be migrated."],
    ["null", "Existing market data could not be migrated."],
    ['"text"', "Existing market data could not be migrated."],
    ["{oops", /JSON/],
  ])("fails on an older value %s, keeps it, and tries again from the start next time", async (value, error) => {
    localStorage.setItem(legacyCollectionLinksKey, value);
    await expect(openMarketDatabase()).rejects.toThrow(error);
    expect(market.shell.callsOf("market_store_open")).toHaveLength(0);
    expect(localStorage.getItem(legacyCollectionLinksKey)).toBe(value);

    localStorage.setItem(legacyCollectionLinksKey, "{}");
    await openMarketDatabase();
    expect(market.shell.callsOf("market_store_open")).toHaveLength(1);
  });

  it("a failed floors read fails the open, which is retried", async () => {
    market.shell.on("zantro_ai_floors_read", () => {
      throw "database is locked";
    });
    await expect(openMarketDatabase()).rejects.toBe("database is locked");
    market.shell.on("zantro_ai_floors_read", () => ({}));
    await openMarketDatabase();
    expect(market.shell.callsOf("market_store_open")).toHaveLength(2);
  });
});

describe("writes", () => {
  const result = (fetchedAt: number | null | undefined, value: unknown): MarketResult =>
    fetchedAt === undefined ? { provider: "opensea", result: value } : { provider: "opensea", fetchedAt, result: value };

  it.each([
    [2000, 1000, "old"],
    [2000, 2000, "new"],
    [2000, 3000, "new"],
    [2000, null, "old"],
    [2000, undefined, "old"],
    [null, 1000, "new"],
    [null, null, "new"],
    [undefined, undefined, "new"],
  ])("a copy at %s meeting a write at %s keeps the %s result", async (known, incoming, kept) => {
    await writeMarketData({ results: { "collection:a": result(known, "old") }, links: {} });
    await writeMarketData({ results: { "collection:a": result(incoming, "new") }, links: { "solana:x": "a" } });
    expect(currentMarketData().results["collection:a"].result).toBe(kept);
    expect(currentMarketData().links).toEqual({ "solana:x": "a" });
  });

  it("go one at a time, in order, and a failed one neither stops the queue nor reaches the copy", async () => {
    const first = deferred();
    const order: string[] = [];
    market.shell.on("market_store_write", async (args) => {
      const key = Object.keys((args.data as { links: object }).links)[0];
      order.push(`start ${key}`);
      if (key === "solana:1") await first.promise;
      if (key === "solana:2") throw "Invalid market collection link.";
      order.push(`end ${key}`);
      return null;
    });
    const one = writeMarketData({ results: {}, links: { "solana:1": "a" } });
    const two = writeMarketData({ results: {}, links: { "solana:2": "b" } });
    const three = writeMarketData({ results: {}, links: { "solana:3": "c" } });
    await settle(20);
    expect(order).toEqual(["start solana:1"]);
    first.resolve(null);
    await one;
    await expect(two).rejects.toBe("Invalid market collection link.");
    await three;
    expect(order).toEqual(["start solana:1", "end solana:1", "start solana:2", "start solana:3", "end solana:3"]);
    expect(currentMarketData().links).toEqual({ "solana:1": "a", "solana:3": "c" });
  });

  it("floor history opens the store first and passes the reply through", async () => {
    market.shell.on("market_floor_history", (args) => [{ asked: args.assetId }]);
    expect(await marketFloorHistory("solana:x")).toEqual([{ asked: "solana:x" }]);
    expect(market.shell.names().slice(0, 1)).toEqual(["market_store_open"]);
  });
});
