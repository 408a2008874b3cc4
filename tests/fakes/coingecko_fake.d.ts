export interface CoinGeckoFake {
  requests: { method: string; path: string; query: Record<string, string>; headers: Record<string, string> }[];
  mode: "ok" | "status500" | "notJson" | "zero" | "hang";
  catalogMode: "ok" | "status500" | "notJson" | "hang";
  prices: Record<string, { eur?: number; usd?: number }>;
  catalog: { id: string; symbol: string; name: string }[];
  base: string;
  close(): Promise<void>;
}
export function startCoinGeckoFake(): Promise<CoinGeckoFake>;
