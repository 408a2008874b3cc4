// Pure rules of the currency calculator: reading amounts, showing money,
// laying out the rate tiles and choosing the picker's candidates.
import type { CatalogEntry, CoinRate } from "./ExchangeRateService";
import type { Coin, Fiat } from "./currencyCalculatorPreferences";

/** Blank is 0; the first "," is a decimal point; negative or unreadable text is no value. */
export function readAmount(text: string): number | null {
  const trimmed = text.trim();
  if (trimmed === "") return 0;
  const normalized = trimmed.replace(",", ".");
  if (!/^[+-]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?$/i.test(normalized)) return null;
  const value = Number(normalized);
  return Number.isFinite(value) && value >= 0 ? value : null;
}

export function formatFiat(value: number | null, fiat: Fiat): string {
  if (value === null) return "—";
  const currency = fiat.toUpperCase();
  if (value > 0 && value < 0.01) {
    return new Intl.NumberFormat("en-US", {
      style: "currency",
      currency,
      maximumSignificantDigits: 3,
      notation: value < 0.000001 ? "scientific" : "standard",
    }).format(value);
  }
  return new Intl.NumberFormat("en-US", { style: "currency", currency, maximumFractionDigits: 2 }).format(value);
}

export function priceOf(rates: Record<string, CoinRate>, id: string, fiat: Fiat): number | null {
  const price = rates[id]?.[fiat];
  return typeof price === "number" && Number.isFinite(price) && price > 0 ? price : null;
}

export interface TileLayout {
  compact: boolean;
  tileHeight: number;
  columns: number;
  singleLine: boolean;
}

const tileHeightPx = 32;
const minTileWidth = 104;
const gap = 4;
const compactBelow = 220;

/** The tile grid for the measured size; a height of 0 means not measured yet. */
export function tileLayout(width: number, height: number, coins: number, docked: boolean): TileLayout {
  const compact = docked || (height > 0 && height < compactBelow);
  const tileHeight = compact && height > 0 && height < tileHeightPx ? height : tileHeightPx;
  const tileWidth = Math.min(minTileWidth, width);
  let columns = Math.max(1, Math.floor((width + gap) / (tileWidth + gap)));
  if (compact && height > 0) {
    const rows = Math.max(1, Math.floor((height + gap) / (tileHeight + gap)));
    columns = Math.max(columns, Math.ceil(coins / rows));
  }
  columns = Math.max(1, Math.min(columns, coins));
  return { compact, tileHeight, columns, singleLine: tileHeight < tileHeightPx };
}

export const popularCoins: readonly Coin[] = [
  { id: "bitcoin", symbol: "BTC", name: "Bitcoin" },
  { id: "solana", symbol: "SOL", name: "Solana" },
  { id: "ethereum", symbol: "ETH", name: "Ethereum" },
  { id: "binancecoin", symbol: "BNB", name: "BNB" },
  { id: "ripple", symbol: "XRP", name: "XRP" },
  { id: "cardano", symbol: "ADA", name: "Cardano" },
  { id: "dogecoin", symbol: "DOGE", name: "Dogecoin" },
  { id: "avalanche-2", symbol: "AVAX", name: "Avalanche" },
  { id: "chainlink", symbol: "LINK", name: "Chainlink" },
  { id: "polkadot", symbol: "DOT", name: "Polkadot" },
  { id: "litecoin", symbol: "LTC", name: "Litecoin" },
  { id: "blockstack", symbol: "STX", name: "Stacks" },
  { id: "sui", symbol: "SUI", name: "Sui" },
  { id: "tether", symbol: "USDT", name: "Tether" },
  { id: "usd-coin", symbol: "USDC", name: "USDC" },
];

export const pickerPage = 50;

/** The picker's rows for the search text, exact matches first; `extra` are settings coins and rated coins. */
export function pickerCandidates(options: {
  active: readonly Coin[];
  extra: readonly Coin[];
  catalog: readonly CatalogEntry[] | null;
  search: string;
  custom: boolean;
}): Coin[] {
  const byId = new Map<string, Coin>();
  for (const coin of options.active) byId.set(coin.id, coin);
  for (const coin of popularCoins) byId.set(coin.id, coin);
  const query = options.search.trim().toLowerCase();
  if (query !== "" || options.custom) for (const coin of options.extra) if (!byId.has(coin.id)) byId.set(coin.id, coin);
  if (query === "") return [...byId.values()];
  for (const coin of options.catalog ?? []) byId.set(coin.id, coin);
  const all = [...byId.values()];
  const fields = (coin: Coin) => [coin.name.toLowerCase(), coin.symbol.toLowerCase(), coin.id];
  const exact = all.filter((coin) => fields(coin).some((field) => field === query));
  const partial = all.filter((coin) => !exact.includes(coin) && fields(coin).some((field) => field.includes(query)));
  return [...exact, ...partial];
}
