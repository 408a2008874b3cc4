// The EVM networks the workspace knows, in display order: key, chain id,
// name, colour, whether NFT inventories can be loaded for it and which NFT
// API serves it by default. Every list of networks is built from this order.

export type NftProvider = "alchemy" | "moralis";

export interface EvmNetwork {
  key: string;
  id: number;
  name: string;
  color: string;
  inventory: boolean;
  defaultNftProvider: NftProvider;
}

export const evmNetworks: readonly EvmNetwork[] = [
  { key: "ethereum", id: 1, name: "Ethereum", color: "#627eea", inventory: true, defaultNftProvider: "alchemy" },
  { key: "base", id: 8453, name: "Base", color: "#0052ff", inventory: true, defaultNftProvider: "alchemy" },
  { key: "optimism", id: 10, name: "Optimism", color: "#ff0420", inventory: true, defaultNftProvider: "alchemy" },
  {
    key: "robinhood",
    id: 4663,
    name: "Robinhood Chain",
    color: "#00c805",
    inventory: false,
    defaultNftProvider: "alchemy",
  },
  { key: "polygon", id: 137, name: "Polygon", color: "#8247e5", inventory: true, defaultNftProvider: "alchemy" },
  { key: "cronos", id: 25, name: "Cronos", color: "#153b71", inventory: true, defaultNftProvider: "moralis" },
  { key: "ronin", id: 2020, name: "Ronin", color: "#326bb5", inventory: true, defaultNftProvider: "moralis" },
  { key: "bsc", id: 56, name: "BNB Smart Chain", color: "#f0b90b", inventory: true, defaultNftProvider: "moralis" },
];

export function evmNetworkById(id: number): EvmNetwork | undefined {
  return evmNetworks.find((network) => network.id === id);
}

export function evmNetworkByKey(key: string): EvmNetwork | undefined {
  return evmNetworks.find((network) => network.key === key);
}

/** True only for the table's own keys ("toString" is not a network). */
export function isEvmNetworkKey(key: unknown): key is string {
  return typeof key === "string" && evmNetworks.some((network) => network.key === key);
}

/**
 * The network of an explorer item id "<key>:<chain id>:...": both the key and
 * its own chain id must lead the id, else it belongs to no network.
 */
export function evmNetworkOfItemId(itemId: string): EvmNetwork | undefined {
  const [key, chain] = itemId.split(":", 3);
  const network = evmNetworkByKey(key ?? "");
  if (!network || itemId.split(":").length < 3 || chain !== String(network.id)) return undefined;
  return network;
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
