// Bases of the outside APIs the page calls itself (Alchemy's Ethereum NFT
// API, Helius, Hiro, an IPFS gateway, the CoinGecko coin prices). The back end keeps every outside address;
// the page asks it once and keeps the answer for the session.
import { invoke } from "../invoke";

export type PageChainEndpoint = "alchemy-nft-ethereum" | "helius" | "hiro" | "ipfs-gateway" | "coingecko";

let bases: Promise<Record<string, string>> | null = null;

export async function chainEndpoint(name: PageChainEndpoint): Promise<string> {
  bases ??= invoke<Record<string, string>>("chain_api_endpoints").catch((error: unknown) => {
    bases = null;
    throw error;
  });
  const base = (await bases)[name];
  if (typeof base !== "string" || base === "") throw new Error(`Unknown chain API endpoint: ${name}`);
  return base;
}

/** Forgets the cached bases (tests point them elsewhere). */
export function resetChainEndpoints(): void {
  bases = null;
}
