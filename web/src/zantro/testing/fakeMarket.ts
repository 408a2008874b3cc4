// Page-test stand-ins for the market commands: an in-memory market store
// (open, write, floor history), the researched floors read, the key status
// and the OpenSea reads, each recorded through the fake shell. Tests replace
// single handlers to make a command fail or answer something else.
import { installFakeShell, type FakeShell } from "./fakeShell";
import type { MarketData } from "../market/marketDatabase";

export interface FakeMarket {
  shell: FakeShell;
  stored: MarketData;
  /** The Solana wallet's NFTs, served 50 to a page with cursors "c1", "c2", ... */
  solanaNfts: Record<string, unknown>[];
  keyStored: boolean;
}

export const ethereumContract = "0x" + "ab".repeat(20);
export const solanaOwner = "Fv7rU6mGy9ZCeZsWVtnS3X5L7sFzi9gTZk6v8s2Yq6xN";

export function solanaMint(n: number): string {
  // 44 Base58 characters (no 0) that differ by their last digits; n below 9.
  return ("So1anaMint" + "x".repeat(34)).slice(0, 40) + String(1111 + n);
}

export function statsReply(floor: number) {
  return { total: { floor_price: floor, floor_price_symbol: "ETH", sales: 10, volume: 99.5, volume_symbol: "ETH" } };
}

export function installFakeMarket(): FakeMarket {
  const market: FakeMarket = {
    shell: installFakeShell(),
    stored: { results: {}, links: {} },
    solanaNfts: [],
    keyStored: true,
  };
  const copy = () => structuredClone(market.stored);
  market.shell
    .on("market_store_open", () => copy())
    .on("market_store_write", (args) => {
      const data = args.data as MarketData;
      Object.assign(market.stored.results, data.results);
      Object.assign(market.stored.links, data.links);
      return null;
    })
    .on("market_floor_history", () => [])
    .on("zantro_ai_floors_read", () => ({}))
    .on("opensea_key_status", () => market.keyStored)
    .on("opensea_save_key", () => {
      market.keyStored = true;
      return null;
    })
    .on("opensea_delete_key", () => {
      market.keyStored = false;
      return null;
    })
    .on("opensea_test", () => "OpenSea API connected")
    .on("opensea_collection_stats", () => statsReply(0.5))
    .on("opensea_ethereum_nft", (args) => ({
      identifier: args.tokenId,
      contract: args.contract,
      collection: "eth-cats",
      image_url: "https://img.example/a.png",
      display_image_url: "",
    }))
    .on("opensea_nft_events", () => ({ asset_events: [] }))
    .on("opensea_solana_nft", (args) => ({ nft: { identifier: args.tokenId } }))
    .on("opensea_solana_account_nfts", (args) => {
      const page = args.cursor === null ? 0 : Number(String(args.cursor).slice(1));
      const nfts = market.solanaNfts.slice(page * 50, page * 50 + 50);
      const more = (page + 1) * 50 < market.solanaNfts.length;
      return more ? { nfts, next: `c${page + 1}` } : { nfts };
    });
  return market;
}
