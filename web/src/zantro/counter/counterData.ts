// The Counter's formula model: built-in counters, the user's formulas and
// their storage, and evaluation of one formula over asset rows and recorded
// transactions. Pure apart from the settings' browser storage.
import type { AssetInfoRecord } from "../itemInfo/assetInfoFields";
import { counterCurrencies, formatMoneyUnits, groupDigits, readMoneyUnits, type CounterCurrency } from "./counterMoney";

export type CounterSource = "assets" | "transactions";
export type CounterOperation = "count" | "sum";
export type SummableField = "postage" | "slots" | "plannedPrice" | "amount";
export type ConditionMatch = "equals" | "present" | "empty";

export interface CounterCondition {
  field: string;
  match: ConditionMatch;
  value: string;
}

export interface CounterFormula {
  id: string;
  label: string;
  source: CounterSource;
  operation: CounterOperation;
  field: SummableField;
  currency: CounterCurrency;
  conditions: CounterCondition[];
}

export interface CounterSettings {
  active: string[];
  formulas: CounterFormula[];
}

/** One recorded transaction as its store gives it. */
export interface RecordedTransaction {
  id: string;
  chain: string;
  assetIds: string[];
  badge: string;
  amount: string;
  currency: string;
}

export const counterSettingsKey = "vorlix:dravenko:counter:v1";
export const noValue = "—";
export const unavailableValue = "Unavailable";

export const assetFieldLabels: Readonly<Record<string, string>> = {
  blockchain: "Blockchain",
  state: "State",
  wallet: "Wallet",
  collection: "Collection",
  name: "Name",
  type: "Type",
  number: "Inscription Number",
  inscriptionId: "Inscription ID",
  utxo: "UTXO",
  satpoint: "Satpoint",
  offset: "Offset",
  postage: "Postage",
  serial: "Serial",
  slots: "Slots",
  mint: "Mint Address",
  assetId: "Asset Identifier",
  owner: "Owner Wallet",
  mime: "MIME",
  synced: "Last Wallet Sync",
  plannedPrice: "Planned Price",
  currency: "Planned Price Currency",
  royalty: "Creator Resale Royalty (%)",
  categories: "Asset Categories",
  draft: "Draft Mode",
};
export const transactionFieldLabels: Readonly<Record<string, string>> = {
  transactionId: "Transaction ID",
  badge: "Transaction Badge",
  amount: "Transaction Amount",
  paymentCurrency: "Transaction Currency",
};
export const summableFieldLabels: Readonly<Record<SummableField, string>> = {
  postage: "Postage",
  slots: "Slots",
  plannedPrice: "Planned Price",
  amount: "Transaction Amount",
};
export const summableFields: readonly SummableField[] = ["postage", "slots", "plannedPrice", "amount"];
/** The currency field of each money field. */
export const moneyCurrencyField: Readonly<Partial<Record<SummableField, string>>> = {
  plannedPrice: "currency",
  amount: "paymentCurrency",
};

export const isAssetField = (field: string) => Object.prototype.hasOwnProperty.call(assetFieldLabels, field);
export const isTransactionField = (field: string) => Object.prototype.hasOwnProperty.call(transactionFieldLabels, field);

function builtIn(id: string, label: string, conditions: CounterCondition[], source: CounterSource = "assets"): CounterFormula {
  return { id, label, source, operation: "count", field: source === "assets" ? "postage" : "amount", currency: "USD", conditions };
}

export const builtInFormulas: readonly CounterFormula[] = [
  builtIn("assets", "Assets", []),
  builtIn("collection-items", "Collection Items", [{ field: "collection", match: "present", value: "" }]),
  builtIn("draft-assets", "Draft Assets", [{ field: "draft", match: "equals", value: "Yes" }]),
  builtIn("unverified", "Unverified", [{ field: "state", match: "equals", value: "Unverified" }]),
  builtIn("pending", "Pending", [{ field: "state", match: "equals", value: "Pending" }]),
  builtIn("on-chain", "On-chain", [{ field: "state", match: "equals", value: "On-chain" }]),
  builtIn("trades", "Trades", [{ field: "badge", match: "equals", value: "SOLD" }], "transactions"),
  {
    ...builtIn("revenue-usd", "Revenue (USD)", [{ field: "badge", match: "equals", value: "SOLD" }], "transactions"),
    operation: "sum",
  },
];

// ---- settings ----

const defaultSettings = (): CounterSettings => ({ active: ["assets"], formulas: [] });

const matches: readonly ConditionMatch[] = ["equals", "present", "empty"];

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** A stored formula of the user's, or null when it does not pass the check. */
export function checkStoredFormula(value: unknown): CounterFormula | null {
  if (!isRecord(value)) return null;
  const { id, label, source, operation, field, currency, conditions } = value;
  if (typeof id !== "string" || !id.startsWith("formula:")) return null;
  if (typeof label !== "string" || label.trim() === "") return null;
  if (source !== "assets" && source !== "transactions") return null;
  if (operation !== "count" && operation !== "sum") return null;
  if (!counterCurrencies.includes(currency as CounterCurrency)) return null;
  if (!summableFields.includes(field as SummableField)) return null;
  if (!Array.isArray(conditions)) return null;
  const checked: CounterCondition[] = [];
  for (const condition of conditions) {
    if (!isRecord(condition)) return null;
    const name = condition.field;
    if (typeof name !== "string" || !(isAssetField(name) || isTransactionField(name))) return null;
    if (!matches.includes(condition.match as ConditionMatch) || typeof condition.value !== "string") return null;
    checked.push({ field: name, match: condition.match as ConditionMatch, value: condition.value });
  }
  return {
    id,
    label,
    source,
    operation,
    field: field as SummableField,
    currency: currency as CounterCurrency,
    conditions: checked,
  };
}

/** The settings as stored; anything unreadable falls back field by field. */
export function parseCounterSettings(text: string | null): CounterSettings {
  if (text === null || text === "") return defaultSettings();
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return defaultSettings();
  }
  if (!isRecord(parsed)) return defaultSettings();
  const active = Array.isArray(parsed.active)
    ? parsed.active.filter((id): id is string => typeof id === "string")
    : defaultSettings().active;
  const formulas = Array.isArray(parsed.formulas)
    ? parsed.formulas.map(checkStoredFormula).filter((formula): formula is CounterFormula => formula !== null)
    : [];
  return { active, formulas };
}

export function readCounterSettings(): CounterSettings {
  let text: string | null = null;
  try {
    text = window.localStorage.getItem(counterSettingsKey);
  } catch {
    text = null;
  }
  return parseCounterSettings(text);
}

/** Throws the storage's own error when it refuses, so the panel can keep its old settings. */
export function writeCounterSettings(settings: CounterSettings): void {
  window.localStorage.setItem(counterSettingsKey, JSON.stringify(settings));
}

// ---- evaluation ----

export interface CounterRows {
  /** One asset row per item in scope, by item id. */
  assets: Map<string, AssetInfoRecord>;
  transactions: readonly RecordedTransaction[];
}

function transactionRow(transaction: RecordedTransaction): Record<string, unknown> {
  return {
    transactionId: transaction.id,
    badge: transaction.badge,
    amount: transaction.amount,
    paymentCurrency: transaction.currency,
  };
}

const normalized = (value: unknown) => String(value).trim().toLowerCase();

export function conditionHolds(condition: CounterCondition, row: Record<string, unknown>): boolean {
  const raw = row[condition.field];
  const values = Array.isArray(raw) ? raw : [raw];
  const present = (value: unknown) => value !== undefined && value !== null && value !== "";
  if (condition.match === "present") return values.some(present);
  if (condition.match === "empty") return !values.some(present);
  const wanted = normalized(condition.value);
  return values.some((value) => value !== undefined && value !== null && normalized(value) === wanted);
}

const allHold = (conditions: readonly CounterCondition[], row: Record<string, unknown>) =>
  conditions.every((condition) => conditionHolds(condition, row));

/** The rows a formula counts or sums. */
function matchingRows(formula: CounterFormula, rows: CounterRows): Record<string, unknown>[] {
  if (formula.source === "assets") return [...rows.assets.values()].filter((row) => allHold(formula.conditions, row));
  const own = formula.conditions.filter((condition) => isTransactionField(condition.field));
  const linked = formula.conditions.filter((condition) => !isTransactionField(condition.field));
  const result: Record<string, unknown>[] = [];
  for (const transaction of rows.transactions) {
    const row = transactionRow(transaction);
    if (!allHold(own, row)) continue;
    if (linked.length > 0) {
      const meets = transaction.assetIds.some((id) => {
        const asset = rows.assets.get(id);
        return asset !== undefined && allHold(linked, asset);
      });
      if (!meets) continue;
    }
    result.push(row);
  }
  return result;
}

// Whole numbers beyond this are not exact in a page number.
const maxExactWhole = Number.MAX_SAFE_INTEGER;

function readWhole(value: unknown): bigint | null {
  const number = typeof value === "string" && /^\d+$/.test(value) ? Number(value) : value;
  if (typeof number !== "number" || !Number.isInteger(number) || number < 0 || number > maxExactWhole) return null;
  return BigInt(number);
}

/** The formula's display value over the rows ("—" for a sum nothing contributed to). */
export function evaluateFormula(formula: CounterFormula, rows: CounterRows): string {
  const matched = matchingRows(formula, rows);
  if (formula.operation === "count") return groupDigits(matched.length);
  const currencyField = moneyCurrencyField[formula.field];
  let total = 0n;
  let contributed = false;
  for (const row of matched) {
    let value: bigint | null;
    if (currencyField !== undefined) {
      if (row[currencyField] !== formula.currency) continue;
      value = readMoneyUnits(row[formula.field], formula.currency);
    } else {
      value = readWhole(row[formula.field]);
    }
    if (value === null) continue;
    total += value;
    contributed = true;
  }
  if (!contributed) return noValue;
  if (currencyField !== undefined) return formatMoneyUnits(total, formula.currency);
  return formula.field === "postage" ? `${groupDigits(total)} sats` : groupDigits(total);
}
