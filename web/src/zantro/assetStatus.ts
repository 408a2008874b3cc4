// The page's copy of the asset status store: opened once per page load,
// handing over the statuses older pages kept in local storage. Until the
// open succeeds the cache is empty and items show derived states.
import { invoke } from "./invoke";
import { readStored, removeStored } from "./browserStorage";

export const assetStatusChangedEvent = "zantro:asset-status-changed";
export const legacyAssetStatusKey = "vorlix:dravenko:asset-status:v1";

export type AssetStatusRecords = Record<string, Record<string, unknown>>;

let records: AssetStatusRecords = {};
let opening: Promise<void> | null = null;

async function openAssetStatuses(): Promise<void> {
  // Let the caller's own code finish before the open starts.
  await Promise.resolve();
  const legacy: unknown = JSON.parse(readStored(legacyAssetStatusKey) ?? "{}");
  if (typeof legacy !== "object" || legacy === null || Array.isArray(legacy)) {
    throw new Error("Existing asset statuses could not be migrated.");
  }
  const reply = await invoke<AssetStatusRecords>("asset_status_store_open", { legacy });
  records = reply;
  removeStored(legacyAssetStatusKey);
  window.dispatchEvent(new Event(assetStatusChangedEvent));
}

/** Opens the store once; concurrent and later callers share that open. */
export function loadAssetStatuses(): Promise<void> {
  if (!opening) {
    const attempt = openAssetStatuses();
    opening = attempt;
    attempt.catch(() => {
      if (opening === attempt) opening = null;
    });
  }
  return opening;
}

export function getAssetStatusRecords(): AssetStatusRecords {
  return records;
}

export function onAssetStatusChange(listener: () => void): () => void {
  window.addEventListener(assetStatusChangedEvent, listener);
  return () => window.removeEventListener(assetStatusChangedEvent, listener);
}
