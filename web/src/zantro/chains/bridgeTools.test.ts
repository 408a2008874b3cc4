import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { exchangeCacheKey, exchangeSettingsKey, resetExchangeRatesForTests } from "../currency/ExchangeRateService";
import { marketBridgeSettingsKey } from "../market/didaziZivariConfig";
import { resetMarketDatabaseForTests } from "../market/marketDatabase";
import { syncSchedulerKey } from "../market/syncScheduler";
import { installFakeShell, removeFakeShell, type FakeShell } from "../testing/fakeShell";
import { bridgeServices, connectCurrencyBridge, type CurrencyBridge } from "./bridgeServices";
import { connectToolGrantCheck, runBridgeTool, summarizeBridgeTool } from "./bridgeTools";

const contract = "0x00000000000000000000000000000000000000cc";
const connection = { id: "model-1" };
let granted: Set<string>;
let shell: FakeShell;
let disconnectGrants: () => void;

beforeEach(() => {
  localStorage.clear();
  resetExchangeRatesForTests();
  resetMarketDatabaseForTests();
  granted = new Set(["bridge.status:read", "currency.quotes:read", "market.collection:read", "market.nft_metadata:read", "market.nft_events:read"]);
  disconnectGrants = connectToolGrantCheck((id, access, given) => given === connection && granted.has(`${id}:${access}`));
  const stored: Record<string, unknown> = {};
  shell = installFakeShell({
    market_store_open: () => ({ results: { ...stored }, links: {} }),
    market_store_write: (args) => {
      Object.assign(stored, (args.data as { results: Record<string, unknown> }).results);
      return null;
    },
    opensea_key_status: () => true,
    zantro_ai_floors_read: () => ({}),
  });
});
afterEach(() => {
  disconnectGrants();
  removeFakeShell();
});

const run = (name: string, args: unknown, check = () => {}) => runBridgeTool(name, args, connection, check, bridgeServices);

describe("bridge tool checks", () => {
  it("accepts exactly the tool's keys in any order and refuses bad values in order", async () => {
    const cases: [string, unknown, string][] = [
      ["currency_quotes", { mode: "cached", fiat: "eur", coinIds: ["bitcoin"], extra: 1 }, "Invalid bridge tool arguments."],
      ["currency_quotes", ["bitcoin"], "Invalid bridge tool arguments."],
      ["currency_quotes", { coinIds: [], fiat: "eur", mode: "cached" }, "Provide 1–20 exact coin IDs, such as bitcoin, ethereum or solana."],
      ["currency_quotes", { coinIds: ["Bitcoin"], fiat: "eur", mode: "cached" }, "Provide 1–20 exact coin IDs, such as bitcoin, ethereum or solana."],
      ["currency_quotes", { coinIds: ["bitcoin"], fiat: "gbp", mode: "cached" }, "Quote currency must be eur or usd."],
      ["currency_quotes", { coinIds: ["bitcoin"], fiat: "usd", mode: "live" }, "Choose cached or refresh mode."],
      ["market_collection_stats", { chain: "bitcoin", slug: "https://x", mode: "x" }, "Market data currently supports ethereum and solana. Bitcoin market provider is not connected."],
      ["market_collection_stats", { chain: "ethereum", slug: "https://x", mode: "x" }, "Choose cached or refresh mode."],
      ["market_collection_stats", { chain: "ethereum", slug: "https://x", mode: "cached" }, "Enter an exact OpenSea collection slug, not a URL or display name."],
      ["market_nft_metadata", { chain: "solana", contract: "So11111111111111111111111111111111111111112", tokenId: "1".repeat(21), mode: "cached" }, "Enter an exact valid contract and token identifier for the selected chain."],
      ["market_nft_events", { chain: "ethereum", contract, tokenId: "0x1", mode: "cached" }, "Enter an exact valid contract and token identifier for the selected chain."],
      ["market_floor", {}, "Unknown bridge tool."],
    ];
    for (const [name, args, message] of cases) await expect(run(name, args), name).rejects.toThrow(message);
    await expect(run("currency_quotes", { mode: "cached", fiat: "eur", coinIds: ["bitcoin", "bitcoin"] })).resolves.toMatchObject({
      mode: "cached",
      quotes: [],
      missing: ["bitcoin"],
    });
  });

  it("asks the Tool Gateway before and after, and names the grant to enable", async () => {
    granted.delete("market.collection:read");
    await expect(run("market_collection_stats", { chain: "ethereum", slug: "apes", mode: "cached" })).rejects.toThrow(
      "Enable Read Collection Market Data (read) in Tools → AI Settings → Permissions.",
    );
    let checks = 0;
    const revokeLater = () => {
      checks += 1;
      if (checks === 2) granted.delete("bridge.status:read");
    };
    await expect(run("zantro_bridge_status", {}, revokeLater)).rejects.toThrow("Enable Read Bridge Status (read)");
    await expect(runBridgeTool("zantro_bridge_status", {}, { id: "other" }, () => {}, bridgeServices)).rejects.toThrow("Enable Read Bridge Status");
  });
});

describe("bridge services", () => {
  it("reports providers and offline mode without keys", async () => {
    localStorage.setItem(marketBridgeSettingsKey, JSON.stringify({ solana: "none", bitcoin: "xverse" }));
    localStorage.setItem(syncSchedulerKey, JSON.stringify({ offline: true }));
    const status = (await run("zantro_bridge_status", {})) as Record<string, any>;
    expect(status.currency).toEqual({ provider: "coingecko", quoteCurrencies: ["eur", "usd"] });
    expect(status.market).toMatchObject({ apiKeyStored: true, ethereum: "opensea", solana: "none", offline: true, bitcoin: { configured: "xverse", connected: false } });
    expect(summarizeBridgeTool("zantro_bridge_status", status)).toBe("Read currency and market bridge status.");
  });

  it("reads the provider and the cached rates of the exchange-rate service", async () => {
    const updatedAt = "2026-03-01T10:00:00.000Z";
    localStorage.setItem(exchangeSettingsKey, JSON.stringify({ provider: "custom", customUrl: "https://rates.example/latest" }));
    localStorage.setItem(
      exchangeCacheKey,
      JSON.stringify({
        rates: { bitcoin: { eur: 61_000, usd: 66_000 }, ethereum: { eur: 2_000 } },
        observations: { "bitcoin:eur": { updatedAt, provider: "custom" }, "ethereum:eur": { updatedAt: "not a time", provider: "custom" } },
        updatedAt,
      }),
    );
    resetExchangeRatesForTests();
    expect(((await run("zantro_bridge_status", {})) as Record<string, any>).currency.provider).toBe("custom");
    const cached = (await run("currency_quotes", { coinIds: ["bitcoin", "ethereum", "solana"], fiat: "eur", mode: "cached" })) as Record<string, any>;
    expect(cached.quotes).toEqual([
      { coinId: "bitcoin", currency: "EUR", price: 61_000, provider: "custom", fetchedAt: Date.parse(updatedAt), refreshed: false },
      { coinId: "ethereum", currency: "EUR", price: 2_000, provider: "unknown", fetchedAt: null, refreshed: false },
    ]);
    expect(cached.missing).toEqual(["solana"]);
  });

  it("refreshes quotes through the currency bridge and refuses a failed refresh", async () => {
    const state: ReturnType<CurrencyBridge["state"]> = { rates: {}, observations: {}, error: null };
    const undo = connectCurrencyBridge({
      provider: () => "custom",
      refresh: async (ids, check) => {
        check();
        for (const id of ids) state.rates[id] = { eur: id === "bitcoin" ? 90_000 : 0, usd: 1 };
        state.observations["bitcoin:eur"] = { provider: "coingecko", updatedAt: Date.now() };
      },
      state: () => state,
    });
    const result = (await run("currency_quotes", { coinIds: ["bitcoin", "dust"], fiat: "eur", mode: "refresh" })) as Record<string, any>;
    expect(result.quotes).toEqual([
      { coinId: "bitcoin", currency: "EUR", price: 90_000, provider: "coingecko", fetchedAt: state.observations["bitcoin:eur"].updatedAt, refreshed: true },
    ]);
    expect(result.missing).toEqual(["dust"]);
    expect(summarizeBridgeTool("currency_quotes", result)).toBe("1 currency quotes (refresh).");
    state.error = "HTTP 429";
    await expect(run("currency_quotes", { coinIds: ["bitcoin"], fiat: "eur", mode: "refresh" })).rejects.toThrow(
      "Currency refresh failed: HTTP 429. Cached values were not refreshed.",
    );
    localStorage.setItem(syncSchedulerKey, JSON.stringify({ offline: true }));
    await expect(run("currency_quotes", { coinIds: ["bitcoin"], fiat: "eur", mode: "refresh" })).rejects.toThrow(
      "Offline mode active: Market Bridge request blocked.",
    );
    undo();
  });

  it("reads an empty cache as unavailable, refreshes through OpenSea and cuts provider texts", async () => {
    const cached = (await run("market_collection_stats", { chain: "ethereum", slug: "apes", mode: "cached" })) as Record<string, any>;
    expect(cached).toMatchObject({ provider: "opensea", slug: "apes", status: "unavailable", fetchedAt: null, ageSeconds: null, data: null });
    expect(summarizeBridgeTool("market_collection_stats", cached)).toBe("No cached market data (cached): apes.");

    shell.on("opensea_ethereum_nft", () => ({
      nft: { name: "n".repeat(400), description: 7, token_standard: "erc721", traits: Array.from({ length: 61 }, (_, i) => ({ trait_type: "T", value: i })) },
    }));
    const fresh = (await run("market_nft_metadata", { chain: "ethereum", contract, tokenId: "5", mode: "refresh" })) as Record<string, any>;
    expect(shell.callsOf("opensea_ethereum_nft")[0].args).toEqual({ chain: "ethereum", contract, tokenId: "5" });
    expect(shell.callsOf("market_store_write")[0].args.data).toMatchObject({ results: { [`metadata:ethereum:${contract}:5`]: { provider: "opensea" } } });
    expect(fresh.status).toBe("available");
    expect(fresh.ageSeconds).toBe(0);
    expect(fresh.data.name).toHaveLength(300);
    expect(fresh.data.description).toBeNull();
    expect(fresh.data.traits).toHaveLength(60);
    expect(fresh.data.traitsTruncated).toBe(true);
    expect(fresh.data.traits[1]).toEqual({ trait_type: "T", value: 1 });

    localStorage.setItem(marketBridgeSettingsKey, JSON.stringify({ solana: "none" }));
    await expect(run("market_nft_events", { chain: "solana", contract: "So11111111111111111111111111111111111111112", tokenId: "1", mode: "cached" })).rejects.toThrow(
      "OpenSea is disabled for this chain in Settings → Market Bridge.",
    );
    shell.on("opensea_collection_stats", () => {
      localStorage.setItem(marketBridgeSettingsKey, JSON.stringify({ ethereum: "none" }));
      return {};
    });
    await expect(run("market_collection_stats", { chain: "ethereum", slug: "apes", mode: "refresh" })).rejects.toThrow(
      "OpenSea was disabled during the request. The result was not shared.",
    );
    expect(shell.callsOf("market_store_write")).toHaveLength(1);
  });
});
