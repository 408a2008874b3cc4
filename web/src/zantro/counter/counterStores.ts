// The record stores the Counter and the data scopes read: asset statuses,
// recorded transactions, categories and personal records. Each is opened
// through its own page module, which holds the page's one copy (handing
// older browser-stored records over on the first open) and keeps it current
// as the item views save; this module only names them and reads the copies.
import { allAssetCategories, assetCategoriesChangedEvent, loadAssetCategories } from "../records/assetCategories";
import { allPersonalRecords, openPersonalRecords, personalRecordsChangedEvent } from "../records/assetPersonalRecords";
import { assetStatusChangedEvent, getAssetStatusRecords, loadAssetStatuses } from "../records/assetStatus";
import { assetTransactionsChangedEvent, getAssetTransactions, loadAssetTransactions } from "../records/assetTransactions";
import type { PersonalRecordValues } from "../itemInfo/assetInfoFields";
import type { RecordedTransaction } from "./counterData";

export type CounterStoreName = "Personal records" | "Transactions" | "Categories" | "Asset statuses";
export const counterStoreNames: readonly CounterStoreName[] = [
  "Personal records",
  "Transactions",
  "Categories",
  "Asset statuses",
];
/** Events after which every count is computed again. */
export const counterRecordEvents = [
  assetStatusChangedEvent,
  assetTransactionsChangedEvent,
  personalRecordsChangedEvent,
  assetCategoriesChangedEvent,
] as const;

export interface CounterRecords {
  states: Record<string, string>;
  transactions: readonly RecordedTransaction[];
  categories: Record<string, string[]>;
  personal: Record<string, PersonalRecordValues>;
}

const assetStates = new Set(["on-chain", "draft", "pending", "unverified"]);

/** What the page knows now; an item without a status record counts as unverified. */
export function currentCounterRecords(): CounterRecords {
  const states: Record<string, string> = {};
  for (const [id, record] of Object.entries(getAssetStatusRecords())) {
    const state = record?.state;
    if (typeof state === "string" && assetStates.has(state)) states[id] = state;
  }
  return { states, transactions: getAssetTransactions(), categories: allAssetCategories(), personal: allPersonalRecords() };
}

export const counterStoreOpeners: Record<CounterStoreName, () => Promise<void>> = {
  "Personal records": openPersonalRecords,
  Transactions: loadAssetTransactions,
  Categories: loadAssetCategories,
  "Asset statuses": loadAssetStatuses,
};
