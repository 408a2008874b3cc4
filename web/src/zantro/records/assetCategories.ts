// The page's copy of the category store: one open per page (handing over the
// categories older pages kept in local storage, or the defaults), edits sent
// strictly one after another, and a window event after every change.
import { readStored, removeStored } from "../browserStorage";
import { invoke } from "../invoke";

export const assetCategoriesChangedEvent = "zantro:asset-categories-changed";
export const legacyAssetCategoriesKey = "vorlix:dravenko:asset-categories:v1";
export const defaultAssetCategories = ["Art", "Gaming", "Agents", "PFPs", "Music", "Photography", "Collectibles", "Domain Names"];

export interface CategoryDocument {
  categories: string[];
  assetCategories: Record<string, string[]>;
}

type CategoryEdit =
  | { kind: "add" | "remove"; name: string }
  | { kind: "assign"; itemId: string; name: string; assigned: boolean };

const maxNameLength = 48;

let documentCache: CategoryDocument = { categories: [], assetCategories: {} };
let opening: Promise<void> | null = null;
let queue: Promise<void> = Promise.resolve();

function isValidOlderName(value: unknown): value is string {
  return typeof value === "string" && value.trim() !== "" && value.length <= maxNameLength;
}

function dropRepeats(names: string[]): string[] {
  return [...new Set(names)];
}

/** The older stored categories cleaned up for the store, or the defaults when nothing is stored. */
export function readLegacyCategories(text: string | null): CategoryDocument {
  if (text === null) return { categories: [...defaultAssetCategories], assetCategories: {} };
  const parsed: unknown = JSON.parse(text);
  const value = parsed as Record<string, unknown> | null;
  if (
    typeof value !== "object" ||
    value === null ||
    Array.isArray(value) ||
    !Array.isArray(value.categories) ||
    !value.categories.every(isValidOlderName) ||
    typeof value.assetCategories !== "object" ||
    value.assetCategories === null ||
    Array.isArray(value.assetCategories)
  ) {
    throw new Error("Existing asset categories could not be migrated.");
  }
  const categories = dropRepeats((value.categories as string[]).map((name) => name.trim()));
  const known = new Set(categories);
  const assetCategories: Record<string, string[]> = {};
  for (const [assetId, names] of Object.entries(value.assetCategories as Record<string, unknown>)) {
    if (!Array.isArray(names) || !names.every((name) => isValidOlderName(name) && known.has(name.trim()))) {
      throw new Error("Existing asset category assignments could not be migrated.");
    }
    assetCategories[assetId] = dropRepeats((names as string[]).map((name) => name.trim()));
  }
  return { categories, assetCategories };
}

async function openCategories(): Promise<void> {
  const legacy = readLegacyCategories(readStored(legacyAssetCategoriesKey));
  documentCache = await invoke<CategoryDocument>("asset_category_store_open", { legacy });
  removeStored(legacyAssetCategoriesKey);
  window.dispatchEvent(new Event(assetCategoriesChangedEvent));
}

export function loadAssetCategories(): Promise<void> {
  if (!opening) {
    const attempt = openCategories();
    opening = attempt;
    attempt.catch(() => {
      if (opening === attempt) opening = null;
    });
  }
  return opening;
}

export function getAssetCategoryNames(): string[] {
  return documentCache.categories;
}

/** Every item's categories, by item id. */
export function allAssetCategories(): Record<string, string[]> {
  return documentCache.assetCategories;
}

export function getAssetCategoriesOf(assetId: string): string[] {
  return Object.hasOwn(documentCache.assetCategories, assetId) ? documentCache.assetCategories[assetId] : [];
}

export function onAssetCategoriesChange(listener: () => void): () => void {
  window.addEventListener(assetCategoriesChangedEvent, listener);
  return () => window.removeEventListener(assetCategoriesChangedEvent, listener);
}

function queueEdit(edit: CategoryEdit): Promise<void> {
  const run = queue.then(async () => {
    await loadAssetCategories();
    documentCache = await invoke<CategoryDocument>("asset_category_store_edit", { edit });
    window.dispatchEvent(new Event(assetCategoriesChangedEvent));
  });
  queue = run.then(
    () => undefined,
    () => undefined,
  );
  return run;
}

export function setAssetCategoryAssigned(itemId: string, name: string, assigned: boolean): Promise<void> {
  return queueEdit({ kind: "assign", itemId, name, assigned });
}

export function addAssetCategory(name: string): Promise<void> {
  return queueEdit({ kind: "add", name: name.trim().replace(/\s+/g, " ") });
}

export function removeAssetCategory(name: string): Promise<void> {
  return queueEdit({ kind: "remove", name });
}
