// The record stores the Counter and the data scopes read: asset statuses,
// recorded transactions, categories and personal records, each opened
// through the back end once per page and kept as a page copy. The item view's
// own store modules hand their older browser-stored records over when they
// open; this module only reads what the back end holds.
import { getAssetStatusRecords, loadAssetStatuses } from "../assetStatus";
import type { PersonalRecordValues } from "../itemInfo/assetInfoFields";
import { invoke } from "../invoke";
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
  "zantro:asset-status-changed",
  "zantro:asset-transactions-changed",
  "zantro:asset-personal-records-changed",
  "zantro:asset-categories-changed",
] as const;

export interface CounterRecords {
  states: Record<string, string>;
  transactions: RecordedTransaction[];
  categories: Record<string, string[]>;
  personal: Record<string, PersonalRecordValues>;
}

let transactions: RecordedTransaction[] = [];
let categories: Record<string, string[]> = {};
let personal: Record<string, PersonalRecordValues> = {};

const assetStates = new Set(["on-chain", "draft", "pending", "unverified"]);

/** What the page knows now; an item without a status record counts as unverified. */
export function currentCounterRecords(): CounterRecords {
  const states: Record<string, string> = {};
  for (const [id, record] of Object.entries(getAssetStatusRecords())) {
    const state = record?.state;
    if (typeof state === "string" && assetStates.has(state)) states[id] = state;
  }
  return { states, transactions, categories, personal };
}

// Callers at the same moment share one read; a later call reads again, so a
// panel shown anew sees what other views stored meanwhile.
function shared(open: () => Promise<void>): () => Promise<void> {
  let pending: Promise<void> | null = null;
  return () => {
    if (!pending) {
      const attempt = open();
      pending = attempt;
      const forget = () => {
        if (pending === attempt) pending = null;
      };
      attempt.then(forget, forget);
    }
    return pending;
  };
}

const openTransactions = shared(async () => {
  transactions = await invoke<RecordedTransaction[]>("asset_transaction_store_open", { legacy: [] });
  window.dispatchEvent(new Event("zantro:asset-transactions-changed"));
});
const openCategories = shared(async () => {
  const reply = await invoke<{ categories: string[]; assetCategories: Record<string, string[]> }>(
    "asset_category_store_open",
    { legacy: { categories: [], assetCategories: {} } },
  );
  categories = reply.assetCategories ?? {};
  window.dispatchEvent(new Event("zantro:asset-categories-changed"));
});
const openPersonal = shared(async () => {
  personal = await invoke<Record<string, PersonalRecordValues>>("asset_personal_store_open", { legacy: {} });
  window.dispatchEvent(new Event("zantro:asset-personal-records-changed"));
});

export const counterStoreOpeners: Record<CounterStoreName, () => Promise<void>> = {
  "Personal records": openPersonal,
  Transactions: openTransactions,
  Categories: openCategories,
  "Asset statuses": loadAssetStatuses,
};

/** For page tests: forgets the copies. */
export function resetCounterStoresForTests(): void {
  transactions = [];
  categories = {};
  personal = {};
}
