// EUR and USD prices of coins, fetched by the page from CoinGecko or the
// user's HTTPS endpoint and cached in browser storage. One refresh runs at a
// time; a failed refresh leaves rates and cache as they were and keeps its
// text in `error`. Every change is announced with `vorlix:currency:changed`.
import { useEffect, useSyncExternalStore } from "react";
import { readStored, writeStored } from "../browserStorage";
import { chainEndpoint } from "../chains/chainEndpoints";
import { isCoinId, readCalculatorPreferences, type Coin } from "./currencyCalculatorPreferences";

export const currencyChangedEvent = "vorlix:currency:changed";
export const exchangeSettingsKey = "vorlix:currency:settings:v1";
export const exchangeCacheKey = "vorlix:currency:cache:v1";

export type RateProvider = "coingecko" | "custom";

export interface ExchangeRateSettings {
  auto: boolean;
  intervalMinutes: number;
  coins: string[];
  provider: RateProvider;
  customUrl: string;
}

export interface CoinRate {
  eur?: number;
  usd?: number;
}

export interface ExchangeRateState {
  rates: Record<string, CoinRate>;
  observations: Record<string, { updatedAt: string; provider: RateProvider }>;
  updatedAt: string | null;
  error: string | null;
  loading: boolean;
}

export const baseCoins = ["bitcoin", "ethereum", "solana"] as const;
const baseSymbols: Readonly<Record<string, string>> = { bitcoin: "BTC", ethereum: "ETH", solana: "SOL" };
export const rateIntervals = [1, 5, 15, 30, 60, 360, 720, 1440, 4320, 10080] as const;
// Limits of the stored coin list: each id short, the whole list small.
const maxSettingsCoins = 30;
const settingsCoinPattern = /^[a-z0-9-]{1,60}$/;
// CoinGecko takes this many ids per price request.
const priceBatch = 50;
// Every outside request ends here at the latest.
export const rateRequestTimeoutMs = 20_000;
// How often the automatic refresh looks at the clock.
export const autoRefreshCheckMs = 60_000;
const maxRequestedIds = 20;
const maxRequestedIdLength = 100;

export const badIdList = "Provide 1–20 valid currency IDs.";

// ---- settings ----

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export function readExchangeRateSettings(): ExchangeRateSettings {
  let stored: unknown = null;
  try {
    stored = JSON.parse(readStored(exchangeSettingsKey) ?? "null");
  } catch {
    stored = null;
  }
  const record = isRecord(stored) ? stored : {};
  const coins: string[] = [...baseCoins];
  if (Array.isArray(record.coins)) {
    for (const id of record.coins as unknown[]) {
      if (coins.length >= maxSettingsCoins) break;
      if (typeof id === "string" && settingsCoinPattern.test(id) && !coins.includes(id)) coins.push(id);
    }
  }
  const interval = record.intervalMinutes;
  return {
    auto: typeof record.auto === "boolean" ? record.auto : false,
    intervalMinutes: rateIntervals.includes(interval as (typeof rateIntervals)[number]) ? (interval as number) : 1440,
    coins,
    provider: record.provider === "custom" ? "custom" : "coingecko",
    customUrl: typeof record.customUrl === "string" ? record.customUrl : "",
  };
}

export function saveExchangeRateSettings(settings: ExchangeRateSettings): void {
  writeStored(exchangeSettingsKey, JSON.stringify(settings));
  window.dispatchEvent(new Event(currencyChangedEvent));
}

export function coinRecord(id: string): Coin {
  return { id, symbol: baseSymbols[id] ?? id.toUpperCase(), name: id.replace(/-/g, " ") };
}

export function defaultActiveCoins(): Coin[] {
  const ids = [...new Set(["bitcoin", "solana", "ethereum", ...readExchangeRateSettings().coins])];
  return ids.map(coinRecord);
}

// ---- state ----

function cachedState(): ExchangeRateState {
  let cache: unknown = null;
  try {
    cache = JSON.parse(readStored(exchangeCacheKey) ?? "null");
  } catch {
    cache = null;
  }
  const record = isRecord(cache) ? cache : {};
  return {
    rates: isRecord(record.rates) ? (record.rates as ExchangeRateState["rates"]) : {},
    observations: isRecord(record.observations) ? (record.observations as ExchangeRateState["observations"]) : {},
    updatedAt: typeof record.updatedAt === "string" ? record.updatedAt : null,
    error: null,
    loading: false,
  };
}

let state: ExchangeRateState = cachedState();
let running: Promise<void> | null = null;

function change(next: Partial<ExchangeRateState>): void {
  state = { ...state, ...next };
  window.dispatchEvent(new Event(currencyChangedEvent));
}

export function exchangeRateState(): ExchangeRateState {
  return state;
}

export function subscribeExchangeRates(listener: () => void): () => void {
  window.addEventListener(currencyChangedEvent, listener);
  return () => window.removeEventListener(currencyChangedEvent, listener);
}

export function useExchangeRates(): ExchangeRateState {
  return useSyncExternalStore(subscribeExchangeRates, exchangeRateState);
}

export function formatRateTime(iso: string | null): string {
  if (iso === null) return "Never updated";
  const when = new Date(iso);
  return Number.isNaN(when.getTime()) ? "Never updated" : when.toLocaleString();
}

// ---- requests ----

type Check = () => unknown;

async function getJson(url: string, check: Check | undefined, failure: (status: number) => string): Promise<unknown> {
  await check?.();
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), rateRequestTimeoutMs);
  try {
    const response = await fetch(url, { headers: { Accept: "application/json" }, signal: controller.signal });
    if (response.status < 200 || response.status > 299) throw new Error(failure(response.status));
    const text = await response.text();
    try {
      return JSON.parse(text);
    } catch {
      return undefined;
    }
  } finally {
    clearTimeout(timer);
  }
}

async function coinGeckoBase(): Promise<string> {
  return (await chainEndpoint("coingecko")).replace(/\/+$/, "");
}

export interface CatalogEntry {
  id: string;
  name: string;
  symbol: string;
}

let catalog: Promise<CatalogEntry[]> | null = null;

/** Every coin the price service knows; one shared request until it fails. */
export function loadCoinCatalog(): Promise<CatalogEntry[]> {
  if (catalog) return catalog;
  const attempt = (async () => {
    const url = `${await coinGeckoBase()}/api/v3/coins/list?include_platform=false`;
    const reply = await getJson(url, undefined, (status) => `Currency catalog HTTP ${status}`);
    if (!Array.isArray(reply)) throw new Error("Invalid currency catalog response");
    const entries: CatalogEntry[] = [];
    for (const entry of reply as unknown[]) {
      if (!isRecord(entry)) continue;
      const { id, name, symbol } = entry;
      if (isCoinId(id) && typeof name === "string" && typeof symbol === "string") {
        entries.push({ id, name, symbol: symbol.toUpperCase() });
      }
    }
    return entries;
  })();
  catalog = attempt;
  attempt.catch(() => {
    if (catalog === attempt) catalog = null;
  });
  return attempt;
}

function collect(reply: unknown, ids: readonly string[] | null, into: Map<string, CoinRate>): void {
  if (!isRecord(reply)) throw new Error("Invalid exchange rate response");
  for (const id of ids ?? Object.keys(reply).filter(isCoinId)) {
    const value = Object.prototype.hasOwnProperty.call(reply, id) ? reply[id] : undefined;
    if (!isRecord(value)) continue;
    const rate: CoinRate = {};
    for (const fiat of ["eur", "usd"] as const) {
      const number = value[fiat];
      if (typeof number === "number" && Number.isFinite(number) && number > 0) rate[fiat] = number;
    }
    if (rate.eur !== undefined || rate.usd !== undefined) into.set(id, { ...into.get(id), ...rate });
  }
}

function customEndpoint(text: string): string {
  const url = new URL(text.trim());
  if (url.protocol !== "https:") throw new Error("Custom provider must use HTTPS");
  if (url.username !== "" || url.password !== "") throw new Error("Credentials in URL are not allowed");
  return url.href;
}

function refreshIds(settings: ExchangeRateSettings, ids: readonly string[] | undefined): string[] {
  if (ids) return [...new Set(ids)];
  const active = readCalculatorPreferences(defaultActiveCoins).activeCoins.map((coin) => coin.id);
  return [...new Set([...settings.coins, ...active])];
}

async function runRefresh(ids: readonly string[] | undefined, check: Check | undefined): Promise<void> {
  const settings = readExchangeRateSettings();
  const wanted = refreshIds(settings, ids);
  change({ loading: true, error: null });
  try {
    const collected = new Map<string, CoinRate>();
    const rateFailure = (status: number) => `Rate service HTTP ${status}`;
    if (settings.provider === "custom") {
      const url = customEndpoint(settings.customUrl);
      collect(await getJson(url, check, rateFailure), null, collected);
    } else {
      const base = await coinGeckoBase();
      for (let start = 0; start < wanted.length; start += priceBatch) {
        const batch = wanted.slice(start, start + priceBatch);
        const query = new URLSearchParams({ ids: batch.join(","), vs_currencies: "eur,usd" });
        collect(await getJson(`${base}/api/v3/simple/price?${query}`, check, rateFailure), batch, collected);
      }
    }
    if (collected.size === 0) throw new Error("No supported rates returned");
    if (settings.provider === "custom") {
      const complete = baseCoins.every((id) => collected.get(id)?.eur !== undefined && collected.get(id)?.usd !== undefined);
      if (!complete) {
        throw new Error("Custom provider must return positive EUR and USD rates for bitcoin, ethereum and solana");
      }
    }
    await check?.();
    const now = readExchangeRateSettings();
    if (now.provider !== settings.provider || now.customUrl !== settings.customUrl) {
      throw new Error("Currency provider changed during refresh.");
    }
    const updatedAt = new Date().toISOString();
    const rates = { ...state.rates };
    const observations = { ...state.observations };
    for (const [id, rate] of collected) {
      rates[id] = { ...rates[id], ...rate };
      for (const fiat of ["eur", "usd"] as const) {
        if (rate[fiat] !== undefined) observations[`${id}:${fiat}`] = { updatedAt, provider: settings.provider };
      }
    }
    writeStored(exchangeCacheKey, JSON.stringify({ rates, observations, updatedAt }));
    state = { ...state, rates, observations, updatedAt, loading: false, error: null };
  } catch (error) {
    const message = error instanceof Error ? error.message : typeof error === "string" ? error : "";
    state = { ...state, loading: false, error: message !== "" ? message : "Rate update failed" };
  }
}

/**
 * Refreshes the rates of the given ids, or of the settings' and the
 * calculator's coins. A call without ids joins a running refresh; one with
 * ids runs after it. Settles normally when the refresh fails.
 */
export async function refreshExchangeRates(ids?: readonly string[], check?: Check): Promise<void> {
  if (ids !== undefined) {
    const valid =
      Array.isArray(ids) &&
      ids.length >= 1 &&
      ids.length <= maxRequestedIds &&
      ids.every((id) => isCoinId(id) && id.length <= maxRequestedIdLength);
    if (!valid) throw new Error(badIdList);
  }
  await check?.();
  if (running) {
    if (ids === undefined) return running;
    await running;
    await check?.();
    return refreshExchangeRates(ids, check);
  }
  const refresh = runRefresh(ids, check).finally(() => {
    running = null;
    window.dispatchEvent(new Event(currencyChangedEvent));
  });
  running = refresh;
  return refresh;
}

export function isRefreshingRates(): boolean {
  return running !== null;
}

/** Starts a refresh when automatic refresh is on and the interval has passed since the last one. */
export function autoRefreshTick(now = Date.now()): void {
  const settings = readExchangeRateSettings();
  if (!settings.auto || running) return;
  const last = state.updatedAt === null ? Number.NaN : Date.parse(state.updatedAt);
  if (Number.isNaN(last) || now - last >= settings.intervalMinutes * 60_000) void refreshExchangeRates();
}

export function useExchangeRateAutoRefresh(): void {
  useEffect(() => {
    const timer = setInterval(() => autoRefreshTick(), autoRefreshCheckMs);
    return () => clearInterval(timer);
  }, []);
}

/** For page tests: the state from the cache again, no refresh running, no catalogue. */
export function resetExchangeRatesForTests(): void {
  state = cachedState();
  running = null;
  catalog = null;
}
