// The page's copy of the personal records (planned price, its currency and
// the creator royalty per asset): one load per page, saves checked here and
// sent one after another.
import { readStored, removeStored } from "../browserStorage";
import { invoke } from "../invoke";

export const personalRecordsChangedEvent = "zantro:asset-personal-records-changed";
export const legacyPersonalRecordsKey = "vorlix:dravenko:asset-personal-records:v1";
export const personalCurrencies = ["BTC", "ETH", "SOL", "USD", "EUR"] as const;
export type PersonalCurrency = (typeof personalCurrencies)[number];

export interface PersonalRecord {
  plannedPrice: string;
  currency: string;
  royaltyPercent: string;
}

const decimalPattern = /^(?:\d+(?:\.\d+)?)?$/;

let cache: Record<string, PersonalRecord> = {};
let opening: Promise<void> | null = null;
let queue: Promise<unknown> = Promise.resolve();

function isDecimalText(text: string): boolean {
  return decimalPattern.test(text) && Number.isFinite(Number(text === "" ? "0" : text));
}

async function load(): Promise<void> {
  const legacy: unknown = JSON.parse(readStored(legacyPersonalRecordsKey) ?? "{}");
  if (typeof legacy !== "object" || legacy === null || Array.isArray(legacy)) {
    throw new Error("Existing asset personal records could not be migrated.");
  }
  cache = { ...(await invoke<Record<string, PersonalRecord>>("asset_personal_store_open", { legacy })) };
  removeStored(legacyPersonalRecordsKey);
  window.dispatchEvent(new Event(personalRecordsChangedEvent));
}

export function openPersonalRecords(): Promise<void> {
  if (!opening) {
    const attempt = load();
    opening = attempt;
    attempt.catch(() => {
      if (opening === attempt) opening = null;
    });
  }
  return opening;
}

export function getPersonalRecord(assetId: string): PersonalRecord {
  if (Object.hasOwn(cache, assetId)) return cache[assetId];
  return { plannedPrice: "", currency: "BTC", royaltyPercent: "" };
}

export function allPersonalRecords(): Record<string, PersonalRecord> {
  return cache;
}

export function savePersonalRecord(assetId: string, record: PersonalRecord): Promise<PersonalRecord> {
  const plannedPrice = record.plannedPrice.trim().replace(",", ".");
  const royaltyPercent = record.royaltyPercent.trim().replace(",", ".");
  if (!isDecimalText(plannedPrice)) return Promise.reject(new Error("Planned Price must be a non-negative number."));
  if (!isDecimalText(royaltyPercent) || (royaltyPercent !== "" && Number(royaltyPercent) > 100)) {
    return Promise.reject(new Error("Royalty must be between 0 and 100%."));
  }
  if (!(personalCurrencies as readonly string[]).includes(record.currency)) return Promise.reject(new Error("Invalid currency."));
  const normalized: PersonalRecord = { plannedPrice, currency: record.currency, royaltyPercent };
  const run = queue.then(async () => {
    await openPersonalRecords();
    await invoke("asset_personal_store_save", { assetId, record: normalized });
    cache = { ...cache, [assetId]: normalized };
    window.dispatchEvent(new Event(personalRecordsChangedEvent));
    return normalized;
  });
  queue = run.catch(() => undefined);
  return run;
}
