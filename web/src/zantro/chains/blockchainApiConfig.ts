// The chain API settings: which provider serves EVM NFTs and Solana assets,
// their custom endpoints, and the keys. The plain fields live in page
// storage; the keys are sealed by the back end (chain_api_keys_*) and held
// here only in memory, each to be sent to its own provider. Keys that an
// older version left in page storage are read once and leave it on the next
// save.
import { invoke, isZantroDesktop } from "../invoke";
import { readStored, writeStored } from "../browserStorage";

export const blockchainApiSettingsKey = "vorlix:dravenko:api-settings:v1";
export const blockchainApiSettingsChangedEvent = "vorlix:blockchain-api-settings:changed";

export type EvmApiProvider = "alchemy" | "moralis" | "custom";
export type SolanaApiProvider = "helius" | "custom";

export const evmKeyedNetworks = ["base", "optimism", "robinhood", "polygon", "cronos", "bsc", "ronin"] as const;
export type EvmKeyedNetwork = (typeof evmKeyedNetworks)[number];

export interface BlockchainApiConfig {
  ethereum: { provider: EvmApiProvider; apiKey: string; endpoint: string };
  evmSharedKeys: Record<EvmApiProvider, string>;
  evmApiKeys: Record<EvmKeyedNetwork, string>;
  moralisApiKeys: Record<string, string>;
  solana: { provider: SolanaApiProvider; apiKey: string; endpoint: string };
  tronApiKey: string;
}

export function defaultBlockchainApiConfig(): BlockchainApiConfig {
  return {
    ethereum: { provider: "alchemy", apiKey: "", endpoint: "" },
    evmSharedKeys: { alchemy: "", moralis: "", custom: "" },
    evmApiKeys: { base: "", optimism: "", robinhood: "", polygon: "", cronos: "", bsc: "", ronin: "" },
    moralisApiKeys: {},
    solana: { provider: "helius", apiKey: "", endpoint: "" },
    tronApiKey: "",
  };
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

/** Any stored value to a complete record; never fails. */
export function normalizeBlockchainApiConfig(stored: unknown): BlockchainApiConfig {
  const config = defaultBlockchainApiConfig();
  if (!isRecord(stored)) return config;
  const evm = isRecord(stored.ethereum) ? stored.ethereum : {};
  const evmProviders: EvmApiProvider[] = ["alchemy", "moralis", "custom"];
  config.ethereum = {
    provider: evmProviders.includes(evm.provider as EvmApiProvider) ? (evm.provider as EvmApiProvider) : "alchemy",
    apiKey: text(evm.apiKey),
    endpoint: text(evm.endpoint),
  };
  const shared = isRecord(stored.evmSharedKeys) ? stored.evmSharedKeys : {};
  for (const provider of evmProviders) {
    if (typeof shared[provider] === "string") config.evmSharedKeys[provider] = shared[provider] as string;
    else if (evm.provider === provider && typeof evm.apiKey === "string") config.evmSharedKeys[provider] = evm.apiKey;
  }
  const perNetwork = isRecord(stored.evmApiKeys) ? stored.evmApiKeys : {};
  for (const network of evmKeyedNetworks) config.evmApiKeys[network] = text(perNetwork[network]);
  if (typeof perNetwork.base !== "string" && typeof stored.baseApiKey === "string") {
    config.evmApiKeys.base = stored.baseApiKey;
  }
  if (isRecord(stored.moralisApiKeys)) {
    for (const [network, key] of Object.entries(stored.moralisApiKeys)) {
      if (typeof key === "string") config.moralisApiKeys[network] = key;
    }
  }
  const solana = isRecord(stored.solana) ? stored.solana : {};
  config.solana = {
    provider: solana.provider === "custom" ? "custom" : "helius",
    apiKey: text(solana.apiKey),
    endpoint: text(solana.endpoint),
  };
  config.tronApiKey = text(stored.tronApiKey);
  return config;
}

// The key fields as flat names for the sealed store, and back.
function keyEntries(config: BlockchainApiConfig): Record<string, string> {
  const keys: Record<string, string> = {
    "ethereum.apiKey": config.ethereum.apiKey,
    "solana.apiKey": config.solana.apiKey,
    tronApiKey: config.tronApiKey,
  };
  for (const [provider, key] of Object.entries(config.evmSharedKeys)) keys[`evmSharedKeys.${provider}`] = key;
  for (const [network, key] of Object.entries(config.evmApiKeys)) keys[`evmApiKeys.${network}`] = key;
  for (const [network, key] of Object.entries(config.moralisApiKeys)) {
    if (/^[A-Za-z0-9]{1,40}$/.test(network)) keys[`moralisApiKeys.${network}`] = key;
  }
  return keys;
}

function applyKeyEntries(config: BlockchainApiConfig, keys: Record<string, unknown>): void {
  for (const [name, key] of Object.entries(keys)) {
    if (typeof key !== "string" || key === "") continue;
    const [group, field] = name.split(".", 2);
    if (name === "tronApiKey") config.tronApiKey = key;
    else if (group === "ethereum" && field === "apiKey") config.ethereum.apiKey = key;
    else if (group === "solana" && field === "apiKey") config.solana.apiKey = key;
    else if (group === "evmSharedKeys" && field in config.evmSharedKeys) config.evmSharedKeys[field as EvmApiProvider] = key;
    else if (group === "evmApiKeys" && field in config.evmApiKeys) config.evmApiKeys[field as EvmKeyedNetwork] = key;
    else if (group === "moralisApiKeys" && field) config.moralisApiKeys[field] = key;
  }
}

/** The plain part that page storage keeps: every key left out. */
function withoutKeys(config: BlockchainApiConfig): Record<string, unknown> {
  return {
    ethereum: { provider: config.ethereum.provider, endpoint: config.ethereum.endpoint },
    solana: { provider: config.solana.provider, endpoint: config.solana.endpoint },
  };
}

/**
 * The settings in force: page storage for the plain fields (and keys an older
 * version left there), the sealed store for the keys. Never fails: an
 * unreadable store costs the keys, not the settings.
 */
export async function readBlockchainApiConfig(): Promise<BlockchainApiConfig> {
  let stored: unknown = null;
  try {
    stored = JSON.parse(readStored(blockchainApiSettingsKey) ?? "null");
  } catch {
    stored = null;
  }
  const config = normalizeBlockchainApiConfig(stored);
  if (isZantroDesktop()) {
    try {
      const keys = await invoke<Record<string, unknown>>("chain_api_keys_load");
      if (isRecord(keys)) applyKeyEntries(config, keys);
    } catch {
      // The keys stay as page storage had them (none, normally).
    }
  }
  return config;
}

const loopbackHosts = new Set(["localhost", "127.0.0.1", "[::1]"]);

/** The custom endpoint rule; the error text, or null when it passes. */
export function customEndpointProblem(endpoint: string): string | null {
  const trimmed = endpoint.trim();
  if (trimmed === "") return "Custom API endpoint is required.";
  let url: URL;
  try {
    url = new URL(trimmed);
  } catch {
    return "Custom API endpoint must be a valid URL.";
  }
  if (!(url.protocol === "https:" || (url.protocol === "http:" && loopbackHosts.has(url.hostname)))) {
    return "Custom API endpoint must use HTTPS.";
  }
  if (url.username !== "" || url.password !== "") return "API credentials must not be embedded in the URL.";
  return null;
}

/** Checks, seals the keys, stores the rest and announces the change. */
export async function saveBlockchainApiConfig(config: BlockchainApiConfig): Promise<void> {
  for (const record of [config.ethereum, config.solana]) {
    if (record.provider !== "custom") continue;
    const problem = customEndpointProblem(record.endpoint);
    if (problem) throw new Error(problem);
  }
  await invoke("chain_api_keys_save", { keys: keyEntries(config) });
  // Written only after the keys are sealed: the old text (with any legacy
  // keys) stays until they are safe elsewhere.
  writeStored(blockchainApiSettingsKey, JSON.stringify(withoutKeys(config)));
  window.dispatchEvent(new Event(blockchainApiSettingsChangedEvent));
}
