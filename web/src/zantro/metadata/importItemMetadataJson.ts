// Names, collections and traits for Bitcoin inscriptions already in the
// project, from a collection's metadata JSON. The whole file is checked
// first; then every change is applied in one project update (one undo step).
// The import never adds items.
import type { ItemTrait, ProjectState, ZantroItem } from "../projectDocument";
import { updateProjectState } from "../zantroState";

// Metadata lists of large collections stay well under this; anything bigger
// is refused before the file is read into memory.
export const maxMetadataFileBytes = 16 * 1024 * 1024;
export const maxMetadataItems = 10_000;
export const maxTraitsPerItem = 100;
export const maxNameLength = 200;
export const maxTraitValueLength = 500;

export const labelledSchema = "vorlix.spec-label-meta.v1";
export const metadataTooLarge = "Metadata JSON exceeds 16 MiB";

const inscriptionIdPattern = /^[0-9a-f]{64}i[0-9]{1,12}$/i;

interface MetadataEntry {
  id: string;
  name?: string;
  collection?: string;
  traits?: ItemTrait[];
}

export interface MetadataImportResult {
  updated: number;
  unchanged: number;
  missing: number;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

const has = (entry: Record<string, unknown>, field: string) => Object.hasOwn(entry, field);
const isShortText = (value: unknown) => typeof value === "string" && value.length <= maxNameLength;

function checkTraits(value: unknown, index: number): ItemTrait[] {
  if (!Array.isArray(value) || value.length > maxTraitsPerItem) throw new Error(`Invalid traits at index ${index}`);
  return value.map((trait: unknown) => {
    if (!isRecord(trait) || typeof trait.type !== "string" || trait.type.length < 1 || trait.type.length > maxNameLength || trait.type.trim() === "") {
      throw new Error(`Invalid trait at index ${index}`);
    }
    const raw = trait.value;
    const goodText = typeof raw === "string" && raw.trim() !== "" && raw.length <= maxTraitValueLength;
    const goodNumber = typeof raw === "number" && Number.isFinite(raw);
    if (!goodText && !goodNumber) throw new Error(`Invalid trait value at index ${index}`);
    return { type: trait.type.trim(), value: typeof raw === "string" ? raw.trim() : (raw as number) };
  });
}

/** Checks the parsed file; throws the first fault's sentence. */
export function checkMetadataDocument(parsed: unknown): MetadataEntry[] {
  if (!isRecord(parsed)) throw new Error("Expected a JSON object with an items array");
  const labelled = has(parsed, "schema");
  if (labelled && parsed.schema !== labelledSchema) throw new Error("Unsupported metadata schema");
  const items = parsed.items;
  if (!Array.isArray(items) || items.length > maxMetadataItems) {
    throw new Error("Metadata JSON must contain an items array (maximum 10,000 entries)");
  }
  const idField = labelled ? "id" : "inscriptionId";
  const nameField = labelled ? "item" : "name";
  const seen = new Set<string>();
  return items.map((raw: unknown, index) => {
    if (!isRecord(raw)) throw new Error(`Invalid item at index ${index}`);
    const id = raw[idField];
    if (typeof id !== "string" || !inscriptionIdPattern.test(id)) throw new Error(`Invalid inscriptionId at index ${index}`);
    const lower = id.toLowerCase();
    if (seen.has(lower)) throw new Error(`Duplicate inscriptionId: ${id}`);
    seen.add(lower);
    const entry: MetadataEntry = { id: lower };
    if (has(raw, nameField)) {
      if (!isShortText(raw[nameField])) throw new Error(`Invalid name at index ${index}`);
      entry.name = raw[nameField] as string;
    }
    if (has(raw, "collection")) {
      if (!isShortText(raw.collection)) throw new Error(`Invalid collection at index ${index}`);
      entry.collection = raw.collection as string;
    }
    if (has(raw, "traits")) entry.traits = checkTraits(raw.traits, index);
    if (entry.name === undefined && entry.collection === undefined && entry.traits === undefined) {
      throw new Error(`Item ${index} has no metadata`);
    }
    return entry;
  });
}

const collectionKey = (entry: MetadataEntry) => entry.collection?.trim().toLowerCase() || null;
// A number and the same digits as text are different traits.
const traitKey = (trait: ItemTrait) => JSON.stringify([trait.type, trait.value]);

interface CollectionStats {
  total: number;
  traitCounts: Map<string, number>;
}

function collectionStatistics(entries: readonly MetadataEntry[]): Map<string, CollectionStats> {
  const stats = new Map<string, CollectionStats>();
  for (const entry of entries) {
    const key = collectionKey(entry);
    if (key === null) continue;
    const collection = stats.get(key) ?? { total: 0, traitCounts: new Map() };
    collection.total += 1;
    for (const trait of new Set((entry.traits ?? []).map(traitKey))) {
      collection.traitCounts.set(trait, (collection.traitCounts.get(trait) ?? 0) + 1);
    }
    stats.set(key, collection);
  }
  return stats;
}

function newText(value: string | undefined, current: string | null): string | null {
  if (value === undefined) return current;
  const trimmed = value.trim();
  return trimmed === "" ? null : trimmed;
}

/** Applies checked entries to the document; the same document when nothing changed. */
export function applyMetadata(state: ProjectState, entries: readonly MetadataEntry[], result: MetadataImportResult): ProjectState {
  // Lower-cased id to the item's own key in the document.
  const byId = new Map<string, string>();
  for (const [key, item] of Object.entries(state.items)) {
    if (inscriptionIdPattern.test(key) && (item.chain === undefined || item.chain === "bitcoin")) byId.set(key.toLowerCase(), key);
  }
  const stats = collectionStatistics(entries);
  const replaced: Record<string, ZantroItem> = {};
  for (const entry of entries) {
    const itemKey = byId.get(entry.id);
    if (itemKey === undefined) {
      result.missing += 1;
      continue;
    }
    const item = state.items[itemKey];
    const name = newText(entry.name, item.name);
    const collection = newText(entry.collection, item.collection);
    const key = collectionKey(entry);
    const collectionStats = key === null ? undefined : stats.get(key);
    const traits = entry.traits?.map((trait) =>
      collectionStats
        ? { ...trait, frequency: { count: collectionStats.traitCounts.get(traitKey(trait)) ?? 0, total: collectionStats.total } }
        : trait,
    );
    const traitsChanged = traits !== undefined && JSON.stringify(traits) !== JSON.stringify(item.traits ?? []);
    if (name === item.name && collection === item.collection && !traitsChanged) {
      result.unchanged += 1;
      continue;
    }
    replaced[itemKey] = { ...item, name, collection, ...(traitsChanged ? { traits } : {}) };
    result.updated += 1;
  }
  if (result.updated === 0) return state;
  return { ...state, items: { ...state.items, ...replaced } };
}

/** Checks and applies one metadata text; returns the counts. */
export function importItemMetadataJson(text: string): MetadataImportResult {
  const parsed: unknown = JSON.parse(text.startsWith("\uFEFF") ? text.slice(1) : text);
  const entries = checkMetadataDocument(parsed);
  const result: MetadataImportResult = { updated: 0, unchanged: 0, missing: 0 };
  updateProjectState((state) => {
    result.updated = result.unchanged = result.missing = 0;
    return applyMetadata(state, entries, result);
  });
  return result;
}

export function metadataResultText({ updated, unchanged, missing }: MetadataImportResult): string {
  return `Metadata import: ${updated} updated, ${unchanged} unchanged, ${missing} IDs not found in Zantro.`;
}

/** The file chooser's whole attempt: size check, read, import, one alert. */
export async function importItemMetadataFile(file: Blob): Promise<void> {
  try {
    if (file.size > maxMetadataFileBytes) throw new Error(metadataTooLarge);
    const result = importItemMetadataJson(await file.text());
    window.alert(metadataResultText(result));
  } catch (error) {
    window.alert(error instanceof Error ? error.message : String(error));
  }
}
