// What the assistant's read-only bridge tools see of the currency and market
// bridges: the configured providers, currency quotes and OpenSea market data,
// never keys or custom addresses. Every text taken from a provider answer is
// cut to a fixed length.
import { exchangeRateState, readExchangeRateSettings, refreshExchangeRates } from "../currency/ExchangeRateService";
import { invoke } from "../invoke";
import { readDidaziZivariSettings } from "../market/didaziZivariConfig";
import { currentMarketData, openMarketDatabase, writeMarketData } from "../market/marketDatabase";
import { assertMarketOnline, readSyncScheduler } from "../market/syncScheduler";

export type BridgeGuard = () => void;

/** The currency bridge the quotes read: the exchange-rate service, or a stand-in that tests connect. */
export interface CurrencyBridge {
  provider(): string;
  refresh(coinIds: readonly string[], check: () => void): Promise<void>;
  state(): {
    rates: Record<string, Partial<Record<"eur" | "usd", number>>>;
    observations: Record<string, { provider: string; updatedAt: number }>;
    error: string | null;
  };
}

// The exchange-rate service that the calculator and the Counter read: the
// provider the user chose, its cached rates and its refresh, which settles
// with the failure kept in the state. Observation times are kept there as
// ISO texts; a time that does not read as one leaves that quote without its
// observation rather than with a made-up time.
const exchangeRateBridge: CurrencyBridge = {
  provider: () => readExchangeRateSettings().provider,
  refresh: (coinIds, check) => refreshExchangeRates(coinIds, check),
  state: () => {
    const { rates, observations, error } = exchangeRateState();
    const timed: Record<string, { provider: string; updatedAt: number }> = {};
    for (const [key, observation] of Object.entries(observations)) {
      const updatedAt = typeof observation?.updatedAt === "string" ? Date.parse(observation.updatedAt) : Number.NaN;
      if (Number.isFinite(updatedAt)) timed[key] = { provider: String(observation.provider), updatedAt };
    }
    return { rates, observations: timed, error };
  },
};

let currency: CurrencyBridge = exchangeRateBridge;

/** Puts another currency bridge in place of the exchange-rate service; returns the undo. */
export function connectCurrencyBridge(bridge: CurrencyBridge): () => void {
  const previous = currency;
  currency = bridge;
  return () => {
    if (currency === bridge) currency = previous;
  };
}

export type MarketChain = "ethereum" | "solana";
export type MarketMode = "cached" | "refresh";
export type MarketRequest =
  | { kind: "collection"; chain: MarketChain; slug: string; mode: MarketMode }
  | { kind: "metadata" | "events"; chain: MarketChain; contract: string; tokenId: string; mode: MarketMode };

const floorResearchNote =
  "Zantro AI floor research reads the public collection pages of Magic Eden and Ord.net; it needs its own Read/Write and Scheduled permissions.";

export async function bridgeStatus() {
  const market = readDidaziZivariSettings();
  let apiKeyStored: boolean | null;
  try {
    apiKeyStored = (await invoke<boolean>("opensea_key_status")) === true;
  } catch {
    apiKeyStored = null;
  }
  return {
    currency: { provider: currency.provider(), quoteCurrencies: ["eur", "usd"] },
    market: {
      apiKeyStored,
      ethereum: market.ethereum,
      solana: market.solana,
      bitcoin: { configured: market.bitcoin, connected: false, aiFloorResearch: floorResearchNote },
      offline: readSyncScheduler().offline,
    },
    note: "Use exact coin IDs, collection slugs and NFT identifiers. API keys and custom URLs are never returned. External MCP server connections are not configured by these tools.",
  };
}

export async function bridgeQuotes(coinIds: readonly string[], fiat: "eur" | "usd", refresh: boolean, guard: BridgeGuard) {
  const started = Date.now();
  if (refresh) {
    assertMarketOnline();
    guard();
    await currency.refresh(coinIds, () => {
      guard();
      assertMarketOnline();
    });
    guard();
    const failure = currency.state().error;
    if (failure) throw new Error(`Currency refresh failed: ${failure}. Cached values were not refreshed.`);
  }
  const state = currency.state();
  const quotes = [];
  const missing = [];
  for (const coinId of coinIds) {
    const price = state.rates[coinId]?.[fiat];
    if (typeof price !== "number" || !Number.isFinite(price) || price <= 0) {
      missing.push(coinId);
      continue;
    }
    const observation = state.observations[`${coinId}:${fiat}`];
    quotes.push({
      coinId,
      currency: fiat.toUpperCase(),
      price,
      provider: observation?.provider ?? "unknown",
      fetchedAt: observation?.updatedAt ?? null,
      refreshed: refresh && observation !== undefined && observation.updatedAt >= started,
    });
  }
  return {
    mode: refresh ? "refresh" : "cached",
    quotes,
    missing,
    note: "Currency conversion quotes, not NFT floor prices. Cached quotes are not live prices; see each fetchedAt. No currencies or schedules were enabled or changed.",
  };
}

function marketCacheKey(request: MarketRequest): string {
  if (request.kind === "collection") return `collection:${request.slug}`;
  const prefix = request.kind === "metadata" ? "metadata" : "nft";
  return `${prefix}:${request.chain}:${request.contract}:${request.tokenId}`;
}

function openSeaOn(chain: MarketChain): boolean {
  return readDidaziZivariSettings()[chain] === "opensea";
}

function plain(value: unknown): Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value) && Object.getPrototypeOf(value) === Object.prototype
    ? (value as Record<string, unknown>)
    : {};
}

function cut(value: unknown, length = 300): string | null {
  return typeof value === "string" ? value.slice(0, length) : null;
}

function finite(value: unknown): number | null {
  return typeof value === "number" && Number.isFinite(value) ? value : null;
}

function statsFigures(value: unknown) {
  const entry = plain(value);
  return {
    floor: finite(entry.floor_price),
    floorCurrency: cut(entry.floor_price_symbol, 30),
    sales: finite(entry.sales),
    volume: finite(entry.volume),
    volumeCurrency: cut(entry.volume_symbol, 30),
  };
}

function marketData(kind: MarketRequest["kind"], answer: unknown) {
  const root = plain(answer);
  if (kind === "collection") {
    const intervals = Array.isArray(root.intervals) ? root.intervals.slice(0, 12) : [];
    return {
      total: statsFigures(root.total),
      intervals: intervals.map((entry) => ({ interval: cut(plain(entry).interval, 40), ...statsFigures(entry) })),
    };
  }
  if (kind === "metadata") {
    const nft = plain(root.nft ?? root);
    const traits = Array.isArray(nft.traits) ? nft.traits : [];
    return {
      name: cut(nft.name),
      description: cut(nft.description, 1000),
      collection: cut(nft.collection, 120),
      identifier: cut(nft.identifier, 128),
      tokenStandard: cut(nft.token_standard, 40),
      traits: traits.slice(0, 60).map((value) => {
        const trait = plain(value);
        return { trait_type: cut(trait.trait_type, 100), value: cut(trait.value) ?? finite(trait.value) };
      }),
      traitsTruncated: traits.length > 60,
    };
  }
  const events = Array.isArray(root.asset_events) ? root.asset_events : [];
  return {
    events: events.slice(0, 20).map((value) => {
      const event = plain(value);
      const payment = plain(event.payment);
      return {
        type: cut(event.event_type, 80),
        timestamp: finite(event.event_timestamp) ?? cut(event.event_timestamp),
        transaction: cut(event.transaction, 160),
        payment: { quantity: cut(payment.quantity, 100), symbol: cut(payment.symbol, 30), decimals: finite(payment.decimals) },
      };
    }),
    moreAvailable: typeof root.next === "string" && root.next !== "",
    note: "Provider-reported events. Payment quantities may be base units; not proof of ownership or a completed sale.",
  };
}

export async function bridgeMarket(request: MarketRequest, guard: BridgeGuard) {
  if (!openSeaOn(request.chain)) throw new Error("OpenSea is disabled for this chain in Settings → Market Bridge.");
  await openMarketDatabase();
  guard();
  const key = marketCacheKey(request);
  if (request.mode === "refresh") {
    assertMarketOnline();
    guard();
    let answer: unknown;
    if (request.kind === "collection") {
      answer = await invoke("opensea_collection_stats", { slug: request.slug });
    } else {
      const command =
        request.kind === "events" ? "opensea_nft_events" : request.chain === "ethereum" ? "opensea_ethereum_nft" : "opensea_solana_nft";
      answer = await invoke(command, { chain: request.chain, contract: request.contract, tokenId: request.tokenId });
    }
    guard();
    assertMarketOnline();
    if (!openSeaOn(request.chain)) throw new Error("OpenSea was disabled during the request. The result was not shared.");
    await writeMarketData({ results: { [key]: { provider: "opensea", fetchedAt: Date.now(), result: answer } }, links: {} });
    guard();
  }
  const entry = currentMarketData().results[key];
  const available = entry !== undefined && entry.provider === "opensea";
  const stamp = available && typeof entry.fetchedAt === "number" ? new Date(entry.fetchedAt) : null;
  const time = stamp !== null && Number.isFinite(stamp.getTime()) ? stamp : null;
  return {
    provider: "opensea",
    ...request,
    status: available ? "available" : "unavailable",
    fetchedAt: time === null ? null : time.toISOString(),
    ageSeconds: time === null ? null : Math.max(0, Math.floor((Date.now() - time.getTime()) / 1000)),
    data: available ? marketData(request.kind, entry.result) : null,
  };
}

export const bridgeServices = { status: bridgeStatus, quotes: bridgeQuotes, market: bridgeMarket };
export type BridgeServices = typeof bridgeServices;
