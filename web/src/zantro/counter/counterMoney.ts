// Exact money for the Counter: decimal texts read into integers of the
// currency's smallest unit, summed as BigInt and written back in the
// Counter's formats ("$10.75", "0.1 BTC").

export type CounterCurrency = "USD" | "EUR" | "BTC" | "ETH" | "SOL";
export const counterCurrencies: readonly CounterCurrency[] = ["USD", "EUR", "BTC", "ETH", "SOL"];
export const currencyDecimals: Readonly<Record<CounterCurrency, number>> = { USD: 2, EUR: 2, BTC: 8, ETH: 18, SOL: 9 };

// Longer texts are refused before any digit is read.
const maxAmountText = 40;
const amountPattern = /^(\d+)(?:\.(\d+))?$/;

/** The amount in smallest units, or null when the text is no valid amount of that currency. */
export function readMoneyUnits(value: unknown, currency: CounterCurrency): bigint | null {
  if (typeof value !== "string" || value.length > maxAmountText) return null;
  const match = amountPattern.exec(value);
  if (!match) return null;
  const places = currencyDecimals[currency];
  const fraction = match[2] ?? "";
  if (fraction.length > places) return null;
  return BigInt(match[1] + fraction.padEnd(places, "0"));
}

/** Digits with en-US thousands separators. */
export function groupDigits(digits: bigint | number): string {
  return BigInt(digits).toString().replace(/\B(?=(\d{3})+(?!\d))/g, ",");
}

export function formatMoneyUnits(units: bigint, currency: CounterCurrency): string {
  const places = currencyDecimals[currency];
  const scale = 10n ** BigInt(places);
  const whole = groupDigits(units / scale);
  const fraction = (units % scale).toString().padStart(places, "0");
  if (currency === "USD" || currency === "EUR") return `${currency === "USD" ? "$" : "€"}${whole}.${fraction}`;
  const trimmed = fraction.replace(/0+$/, "");
  return `${whole}${trimmed === "" ? "" : `.${trimmed}`} ${currency}`;
}
