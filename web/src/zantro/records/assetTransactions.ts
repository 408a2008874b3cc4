// The page's copy of the transactions store: one open per page (handing over
// what older pages kept in local storage), saves queued one after another,
// and exact amounts read and written as whole smallest units with BigInt.
import { readStored, removeStored } from "../browserStorage";
import { invoke } from "../invoke";

export const assetTransactionsChangedEvent = "zantro:asset-transactions-changed";
export const legacyAssetTransactionsKey = "vorlix:dravenko:asset-transactions:v1";

export const transactionCurrencies = ["USD", "EUR", "BTC", "ETH", "SOL"] as const;
export type TransactionCurrency = (typeof transactionCurrencies)[number];
export const transactionDecimals: Readonly<Record<TransactionCurrency, number>> = { USD: 2, EUR: 2, BTC: 8, ETH: 18, SOL: 9 };
export type TransactionChain = "bitcoin" | "ethereum" | "solana";

export interface AssetTransaction {
  id: string;
  chain: TransactionChain;
  assetIds: string[];
  badge: "sold" | "none";
  amount: string;
  currency: TransactionCurrency;
}

const amountPattern = /^\d+(?:\.\d+)?$/;
const maxAmountLength = 40;
const maxIdLength = 160;

let cache: AssetTransaction[] = [];
let opening: Promise<void> | null = null;
let queue: Promise<void> = Promise.resolve();

export function isTransactionCurrency(value: unknown): value is TransactionCurrency {
  return typeof value === "string" && (transactionCurrencies as readonly string[]).includes(value);
}

/** Smallest units of the currency, or undefined when the text is not an amount for it. */
export function parseTransactionAmount(text: string, currency: TransactionCurrency): bigint | undefined {
  if (text.length > maxAmountLength || !amountPattern.test(text)) return undefined;
  const decimals = transactionDecimals[currency];
  const [whole, fraction = ""] = text.split(".");
  if (fraction.length > decimals) return undefined;
  return BigInt(whole + fraction.padEnd(decimals, "0"));
}

// Made at first use, as every Intl object of the page: the first one made
// loads the engine's locale data, some 15 ms that the start-up spent before
// it could draw anything, though no number is formatted until later.
let groupedWhole: Intl.NumberFormat | undefined;

export function formatTransactionAmount(units: bigint, currency: TransactionCurrency): string {
  const decimals = transactionDecimals[currency];
  const scale = 10n ** BigInt(decimals);
  const whole = (groupedWhole ??= new Intl.NumberFormat("en-US")).format(units / scale);
  const fraction = (units % scale).toString().padStart(decimals, "0");
  if (currency === "USD") return `$${whole}.${fraction}`;
  if (currency === "EUR") return `€${whole}.${fraction}`;
  const kept = fraction.replace(/0+$/, "");
  return `${whole}${kept ? `.${kept}` : ""} ${currency}`;
}

function isLegacyTransaction(value: unknown): boolean {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return false;
  const record = value as Record<string, unknown>;
  return (
    typeof record.id === "string" &&
    record.id !== "" &&
    (record.chain === "bitcoin" || record.chain === "ethereum" || record.chain === "solana") &&
    Array.isArray(record.assetIds) &&
    record.assetIds.every((id) => typeof id === "string") &&
    (record.badge === "sold" || record.badge === "none") &&
    typeof record.amount === "string" &&
    isTransactionCurrency(record.currency) &&
    parseTransactionAmount(record.amount, record.currency) !== undefined
  );
}

async function openTransactions(): Promise<void> {
  const legacy: unknown = JSON.parse(readStored(legacyAssetTransactionsKey) ?? "[]");
  if (!Array.isArray(legacy) || !legacy.every(isLegacyTransaction)) {
    throw new Error("Existing asset transactions could not be migrated.");
  }
  cache = await invoke<AssetTransaction[]>("asset_transaction_store_open", { legacy });
  removeStored(legacyAssetTransactionsKey);
  window.dispatchEvent(new Event(assetTransactionsChangedEvent));
}

export function loadAssetTransactions(): Promise<void> {
  if (!opening) {
    const attempt = openTransactions();
    opening = attempt;
    attempt.catch(() => {
      if (opening === attempt) opening = null;
    });
  }
  return opening;
}

export function getAssetTransactions(): AssetTransaction[] {
  return cache;
}

export function amountMessage(currency: TransactionCurrency): string {
  return `Enter a non-negative amount with up to ${transactionDecimals[currency]} decimal places.`;
}

/** Checks the record, then saves it after every earlier save has settled. */
export function saveAssetTransaction(record: AssetTransaction): Promise<void> {
  const id = record.id.trim();
  if (id === "" || id.length > maxIdLength) return Promise.reject(new Error("Enter a transaction ID."));
  const amount = record.amount.trim().replace(",", ".");
  if (parseTransactionAmount(amount, record.currency) === undefined) {
    return Promise.reject(new Error(amountMessage(record.currency)));
  }
  const run = queue.then(async () => {
    await loadAssetTransactions();
    cache = await invoke<AssetTransaction[]>("asset_transaction_store_save", { record: { ...record, id, amount } });
    window.dispatchEvent(new Event(assetTransactionsChangedEvent));
  });
  queue = run.then(
    () => undefined,
    () => undefined,
  );
  return run;
}
