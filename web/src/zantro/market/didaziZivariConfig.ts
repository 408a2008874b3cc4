// The market bridge settings: the provider per chain and the time of the
// last explicit request, kept in the page's local storage. Written only by
// the Market Bridge dialog; the assistant's market tools read the providers.
import { readStored, writeStored } from "../browserStorage";

export const marketBridgeSettingsKey = "vorlix:dravenko:market-bridge-settings:v1";

export type SyncInterval = "manual" | "12" | "24" | "72" | "168";
export type ChainProvider = "opensea" | "none";
// The planned ordinals marketplace option is stored as its short name.
export type BitcoinProvider = "none" | "xverse" | "magisat" | "vorlix";

export const syncIntervals: readonly SyncInterval[] = ["manual", "12", "24", "72", "168"];
export const bitcoinProviders: readonly BitcoinProvider[] = ["none", "xverse", "magisat", "vorlix"];

export interface MarketBridgeSettings {
  interval: SyncInterval;
  ethereum: ChainProvider;
  solana: ChainProvider;
  bitcoin: BitcoinProvider;
  lastSyncAt: number | null;
}

export function defaultMarketBridgeSettings(): MarketBridgeSettings {
  return { interval: "24", ethereum: "opensea", solana: "opensea", bitcoin: "none", lastSyncAt: null };
}

function parsedObject(text: string | null): Record<string, unknown> {
  if (text === null) return {};
  try {
    const value: unknown = JSON.parse(text);
    return value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

/** The stored settings read field by field over the defaults. */
export function readDidaziZivariSettings(): MarketBridgeSettings {
  const stored = parsedObject(readStored(marketBridgeSettingsKey));
  const defaults = defaultMarketBridgeSettings();
  const interval = syncIntervals.includes(stored.interval as SyncInterval)
    ? (stored.interval as SyncInterval)
    : defaults.interval;
  const bitcoin = bitcoinProviders.includes(stored.bitcoin as BitcoinProvider)
    ? (stored.bitcoin as BitcoinProvider)
    : defaults.bitcoin;
  const lastSyncAt =
    typeof stored.lastSyncAt === "number" && Number.isFinite(stored.lastSyncAt) ? stored.lastSyncAt : null;
  return {
    interval,
    ethereum: stored.ethereum === "none" ? "none" : "opensea",
    solana: stored.solana === "none" ? "none" : "opensea",
    bitcoin,
    lastSyncAt,
  };
}

export function writeDidaziZivariSettings(settings: MarketBridgeSettings): void {
  writeStored(marketBridgeSettingsKey, JSON.stringify(settings));
}
