// The Counter's "Floor Value": the scope's collection floors summed per
// currency and, when every currency has a dollar rate, one dollar amount.
import type { ProjectState } from "../projectDocument";
import type { CoinRate } from "../currency/ExchangeRateService";
import type { FloorLookup } from "../market/collectionFloor";
import { noValue } from "./counterData";

export interface FloorValue {
  value: string;
  coverage: string;
}

const coinOfCurrency: Readonly<Record<string, string>> = { BTC: "bitcoin", ETH: "ethereum", SOL: "solana" };
// Made at first use: the first Intl object loads the engine's locale data.
let dollars: Intl.NumberFormat | undefined;

function usdRate(code: string, rates: Record<string, CoinRate>): number | null {
  if (code === "USD") return 1;
  const coin = coinOfCurrency[code];
  const rate = coin === undefined ? undefined : rates[coin]?.usd;
  return typeof rate === "number" && Number.isFinite(rate) && rate > 0 ? rate : null;
}

export function counterFloorValue(
  state: ProjectState,
  assetIds: readonly string[] | null,
  lookup: FloorLookup,
  rates: Record<string, CoinRate>,
): FloorValue {
  const wanted = assetIds === null ? null : new Set(assetIds);
  const totals = new Map<string, number>();
  let counted = 0;
  let covered = 0;
  for (const item of Object.values(state.items)) {
    if (wanted && !wanted.has(item.id)) continue;
    counted += 1;
    const floor = lookup(item);
    if (!floor || !(floor.amount > 0)) continue;
    const code = floor.currency.trim().toUpperCase();
    totals.set(code, (totals.get(code) ?? 0) + floor.amount);
    covered += 1;
  }
  const coverage = `${covered}/${counted} assets with floor data`;
  if (totals.size === 0) return { value: noValue, coverage };
  let sum = 0;
  let converted = true;
  for (const [code, amount] of totals) {
    const rate = usdRate(code, rates);
    if (rate === null) {
      converted = false;
      break;
    }
    sum += amount * rate;
  }
  if (converted) {
    dollars ??= new Intl.NumberFormat("en-US", { style: "currency", currency: "USD" });
    return { value: dollars.format(sum), coverage };
  }
  const parts = [...totals].map(([code, amount]) => `${Number(amount.toPrecision(8))} ${code}`);
  return { value: parts.join(" + "), coverage };
}
