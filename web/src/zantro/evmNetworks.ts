// The EVM networks the workspace knows, in display order: key, chain id,
// name, colour and whether NFT inventories can be loaded for it.

export interface EvmNetwork {
  key: string;
  id: number;
  name: string;
  color: string;
  inventory: boolean;
}

export const evmNetworks: readonly EvmNetwork[] = [
  { key: "ethereum", id: 1, name: "Ethereum", color: "#627eea", inventory: true },
  { key: "base", id: 8453, name: "Base", color: "#0052ff", inventory: true },
  { key: "optimism", id: 10, name: "Optimism", color: "#ff0420", inventory: true },
  { key: "robinhood", id: 4663, name: "Robinhood Chain", color: "#ccff00", inventory: false },
  { key: "polygon", id: 137, name: "Polygon", color: "#8247e5", inventory: true },
  { key: "cronos", id: 25, name: "Cronos", color: "#002d74", inventory: true },
  { key: "ronin", id: 2020, name: "Ronin", color: "#1273ea", inventory: true },
  { key: "bsc", id: 56, name: "BNB Smart Chain", color: "#f0b90b", inventory: true },
];

export function evmNetworkById(id: number): EvmNetwork | undefined {
  return evmNetworks.find((network) => network.id === id);
}

export function evmNetworkByKey(key: string): EvmNetwork | undefined {
  return evmNetworks.find((network) => network.key === key);
}

/** Whether a chain key names one of the known EVM networks. */
export function isEvmNetworkKey(key: string): boolean {
  return evmNetworkByKey(key) !== undefined;
}

/**
 * The network an id names by its start: the network key, a colon and that
 * network's chain number ("base:8453" or "base:8453:0x..."), else none.
 */
export function evmNetworkOfId(id: string): EvmNetwork | undefined {
  const [key, chainNumber] = id.split(":");
  const network = evmNetworkByKey(key ?? "");
  return network && chainNumber === String(network.id) ? network : undefined;
}
