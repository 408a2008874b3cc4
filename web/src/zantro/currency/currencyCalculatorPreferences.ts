// The calculator's choice of coins and money, kept in browser storage. A
// failure to write is ignored: the calculator goes on with the new choice.
import { readStored, writeStored } from "../browserStorage";

export interface Coin {
  id: string;
  symbol: string;
  name: string;
}

export type Fiat = "eur" | "usd";

export interface CalculatorPreferences {
  activeCoins: Coin[];
  fiat: Fiat;
}

export const calculatorPreferencesKey = "vorlix:currency:calculator:v1";

const coinIdPattern = /^[a-z0-9][a-z0-9._-]*$/;

export function isCoinId(value: unknown): value is string {
  return typeof value === "string" && coinIdPattern.test(value);
}

/** The stored preferences; `defaults` gives the coins when nothing usable is stored. */
export function readCalculatorPreferences(defaults: () => Coin[]): CalculatorPreferences {
  const text = readStored(calculatorPreferencesKey);
  let parsed: unknown;
  try {
    parsed = text === null ? null : JSON.parse(text);
  } catch {
    parsed = null;
  }
  if (typeof parsed !== "object" || parsed === null || Array.isArray(parsed)) {
    return { activeCoins: defaults(), fiat: "eur" };
  }
  const record = parsed as Record<string, unknown>;
  let activeCoins: Coin[];
  if (Array.isArray(record.activeCoins)) {
    // A repeated id keeps the place of its first entry and the fields of its last.
    const byId = new Map<string, Coin>();
    for (const entry of record.activeCoins as unknown[]) {
      if (typeof entry !== "object" || entry === null) continue;
      const { id, symbol, name } = entry as Record<string, unknown>;
      if (!isCoinId(id) || typeof symbol !== "string" || typeof name !== "string") continue;
      byId.set(id, { id, symbol, name });
    }
    activeCoins = [...byId.values()];
  } else {
    activeCoins = defaults();
  }
  return { activeCoins, fiat: record.fiat === "usd" ? "usd" : "eur" };
}

export function writeCalculatorPreferences(preferences: CalculatorPreferences): void {
  writeStored(calculatorPreferencesKey, JSON.stringify(preferences));
}
