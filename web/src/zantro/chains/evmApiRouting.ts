// Which NFT API serves an EVM network and which key goes with it, and how the
// settings form swaps the EVM provider without losing typed keys.
import { evmNetworkByKey, type NftProvider } from "../evmNetworks";
import type { BlockchainApiConfig, EvmApiProvider, EvmKeyedNetwork } from "./blockchainApiConfig";

// Robinhood Chain has no Moralis index: it stays with Alchemy whatever the
// EVM provider says.
function moralisRouted(networkKey: string, config: BlockchainApiConfig): boolean {
  return config.ethereum.provider === "moralis" && networkKey !== "robinhood";
}

export function evmNftProvider(networkKey: string, config: BlockchainApiConfig): NftProvider {
  if (moralisRouted(networkKey, config)) return "moralis";
  return evmNetworkByKey(networkKey)?.defaultNftProvider ?? "alchemy";
}

export function evmApiKey(networkKey: string, config: BlockchainApiConfig): string {
  const perNetwork = (config.evmApiKeys[networkKey as EvmKeyedNetwork] ?? "").trim();
  if (moralisRouted(networkKey, config)) {
    return (config.moralisApiKeys[networkKey] ?? "").trim() || config.ethereum.apiKey.trim();
  }
  if (evmNetworkByKey(networkKey)?.defaultNftProvider === "moralis") {
    return perNetwork || config.evmSharedKeys.moralis.trim();
  }
  if (networkKey === "ethereum") return config.ethereum.apiKey.trim();
  if (perNetwork) return perNetwork;
  return config.ethereum.provider === "alchemy" ? config.ethereum.apiKey.trim() : config.evmSharedKeys.alchemy.trim();
}

/**
 * The settings after the form changed the EVM provider record to `next`: the
 * old key is kept as its provider's shared key, and a changed provider brings
 * back the key last typed for it.
 */
export function changeEvmProviderRecord(
  config: BlockchainApiConfig,
  next: BlockchainApiConfig["ethereum"],
): BlockchainApiConfig {
  const shared: Record<EvmApiProvider, string> = { ...config.evmSharedKeys };
  shared[config.ethereum.provider] = config.ethereum.apiKey;
  const key = next.provider === config.ethereum.provider ? next.apiKey : (shared[next.provider] ?? "");
  shared[next.provider] = key;
  return { ...config, ethereum: { ...next, apiKey: key }, evmSharedKeys: shared };
}
