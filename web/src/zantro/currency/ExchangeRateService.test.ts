import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { startCoinGeckoFake, type CoinGeckoFake } from "../../../../tests/fakes/coingecko_fake.js";
import { installFakeShell, removeFakeShell } from "../testing/fakeShell";
import { resetChainEndpoints } from "../chains/chainEndpoints";
import {
  autoRefreshTick,
  exchangeCacheKey,
  exchangeRateState,
  exchangeSettingsKey,
  loadCoinCatalog,
  readExchangeRateSettings,
  refreshExchangeRates,
  resetExchangeRatesForTests,
} from "./ExchangeRateService";

let fake: CoinGeckoFake;

beforeAll(async () => {
  fake = await startCoinGeckoFake();
});
afterAll(() => fake.close());

beforeEach(() => {
  localStorage.clear();
  fake.requests.length = 0;
  fake.mode = "ok";
  fake.catalogMode = "ok";
  installFakeShell().on("chain_api_endpoints", () => ({ coingecko: fake.base }));
  resetChainEndpoints();
  resetExchangeRatesForTests();
});
afterEach(() => {
  vi.useRealTimers();
  removeFakeShell();
});

const settings = (value: unknown) => localStorage.setItem(exchangeSettingsKey, JSON.stringify(value));
const priceRequests = () => fake.requests.filter((request) => request.path === "/api/v3/simple/price");

describe("exchange rate settings", () => {
  it.each([
    [undefined, { auto: false, intervalMinutes: 1440, coins: ["bitcoin", "ethereum", "solana"], provider: "coingecko", customUrl: "" }],
    [{ auto: "yes", intervalMinutes: 2, coins: ["dogecoin", "DOGECOIN", "avalanche-2", "bitcoin", 7], provider: "x", customUrl: 5 },
      { auto: false, intervalMinutes: 1440, coins: ["bitcoin", "ethereum", "solana", "dogecoin", "avalanche-2"], provider: "coingecko", customUrl: "" }],
    [{ auto: true, intervalMinutes: 60, coins: Array.from({ length: 40 }, (_, i) => `c${i}`), provider: "custom", customUrl: "https://x" },
      { auto: true, intervalMinutes: 60, coins: ["bitcoin", "ethereum", "solana", ...Array.from({ length: 27 }, (_, i) => `c${i}`)], provider: "custom", customUrl: "https://x" }],
  ])("reads %j", (stored, read) => {
    if (stored !== undefined) settings(stored);
    expect(readExchangeRateSettings()).toEqual(read);
  });
});

describe("refreshing rates", () => {
  it("asks in batches of 50, in order, and merges positive prices into the cache", async () => {
    const ids = Array.from({ length: 120 }, (_, i) => `coin-${i}`);
    settings({ coins: ids.slice(0, 27) });
    localStorage.setItem("vorlix:currency:calculator:v1", JSON.stringify({ activeCoins: ids.slice(27, 117).map((id) => ({ id, symbol: id, name: id })), fiat: "eur" }));
    fake.prices["coin-116"] = { eur: 0, usd: 12.5 };
    await refreshExchangeRates();
    const batches = priceRequests().map((request) => request.query.ids.split(","));
    expect(batches.map((batch) => batch.length)).toEqual([50, 50, 20]);
    expect(batches.flat()).toEqual(["bitcoin", "ethereum", "solana", ...ids.slice(0, 117)]);
    expect(priceRequests()[0].query.vs_currencies).toBe("eur,usd");
    expect(priceRequests()[0].headers.accept).toBe("application/json");
    const state = exchangeRateState();
    expect(state.rates["coin-116"]).toEqual({ usd: 12.5 });
    expect(state.observations["coin-116:usd"]).toMatchObject({ provider: "coingecko" });
    expect(state.observations["coin-116:eur"]).toBeUndefined();
    expect(JSON.parse(localStorage.getItem(exchangeCacheKey)!).rates.bitcoin).toEqual({ eur: 90000, usd: 100000 });
  });

  it.each([
    ["status500", "Rate service HTTP 500"],
    ["notJson", "Invalid exchange rate response"],
    ["zero", "No supported rates returned"],
  ] as const)("keeps earlier rates and cache when the service answers %s", async (mode, error) => {
    await refreshExchangeRates();
    const cache = localStorage.getItem(exchangeCacheKey);
    fake.mode = mode;
    await refreshExchangeRates();
    expect(exchangeRateState()).toMatchObject({ error, loading: false, rates: { bitcoin: { eur: 90000, usd: 100000 } } });
    expect(localStorage.getItem(exchangeCacheKey)).toBe(cache);
  });

  it.each([
    ["http://127.0.0.1/rates", "Custom provider must use HTTPS"],
    ["https://user:pw@rates.example/", "Credentials in URL are not allowed"],
    ["not a url", "Invalid URL"],
  ])("refuses the custom endpoint %s without a request", async (customUrl, error) => {
    settings({ provider: "custom", customUrl });
    await refreshExchangeRates();
    expect(exchangeRateState().error).toContain(error);
    expect(fake.requests).toEqual([]);
    expect(localStorage.getItem(exchangeCacheKey)).toBeNull();
  });

  it("validates given ids before anything starts", async () => {
    for (const ids of [[], Array.from({ length: 21 }, () => "a"), ["Bitcoin"], ["a".repeat(101)]]) {
      await expect(refreshExchangeRates(ids)).rejects.toThrow("Provide 1–20 valid currency IDs.");
    }
    expect(fake.requests).toEqual([]);
  });

  it("shares a running refresh, runs one with ids afterwards, and stops on the check", async () => {
    const first = refreshExchangeRates();
    const joined = refreshExchangeRates();
    const withIds = refreshExchangeRates(["dogecoin"]);
    await Promise.all([first, joined, withIds]);
    expect(priceRequests().map((request) => request.query.ids)).toEqual(["bitcoin,ethereum,solana", "dogecoin"]);
    // The check runs before the start and before every request.
    let checks = 0;
    await refreshExchangeRates(undefined, () => {
      if (++checks > 1) throw new Error("stopped");
    });
    expect(exchangeRateState().error).toBe("stopped");
    expect(priceRequests()).toHaveLength(2);
    await expect(refreshExchangeRates(undefined, () => {
      throw new Error("gone");
    })).rejects.toThrow("gone");
  });

  it("starts the automatic refresh once the interval has passed", async () => {
    settings({ auto: true, intervalMinutes: 60 });
    await refreshExchangeRates();
    const last = Date.parse(exchangeRateState().updatedAt!);
    autoRefreshTick(last + 59 * 60_000);
    expect(priceRequests()).toHaveLength(1);
    autoRefreshTick(last + 60 * 60_000);
    await vi.waitFor(() => expect(priceRequests()).toHaveLength(2));
    settings({ auto: false, intervalMinutes: 60 });
    autoRefreshTick(last + 600 * 60_000);
    expect(priceRequests()).toHaveLength(2);
  });
});

describe("coin catalogue", () => {
  it("loads once, forgets a failure and keeps valid entries", async () => {
    fake.catalogMode = "status500";
    await expect(loadCoinCatalog()).rejects.toThrow("Currency catalog HTTP 500");
    fake.catalogMode = "ok";
    fake.catalog.push({ id: "Bad Id", symbol: "x", name: "x" });
    const [a, b] = await Promise.all([loadCoinCatalog(), loadCoinCatalog()]);
    expect(a).toBe(b);
    expect(a.map((entry) => entry.id)).toEqual(["bitcoin", "sol", "solana", "wrapped-solana"]);
    expect(a[0].symbol).toBe("BTC");
    expect(fake.requests.filter((request) => request.path === "/api/v3/coins/list")).toHaveLength(2);
    expect(fake.requests[1].query).toEqual({ include_platform: "false" });
  });
});
