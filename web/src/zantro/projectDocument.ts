// The project document: its types, the empty document and the check that
// every document coming from the store or a bundle passes before use.

export const projectSchema = "vorlix-zantro";
export const projectVersion = 1;
export const unsupportedProjectFormat = "Unsupported Zantro project format.";

export interface WalletSource {
  id: string;
  label: string;
  address: string;
  walletProvider?: string;
  enabled: boolean;
  color: string;
  createdAt: number;
  avatarDataUrl?: string;
  [field: string]: unknown;
}

export interface MediaRef {
  key: string;
  mime: string;
  version: string;
}

export interface ItemTrait {
  type: string;
  value: string | number;
  frequency?: { count: number; total: number };
}

export interface ZantroItem {
  id: string;
  chain?: string;
  sourceId: string;
  explorerVisible?: boolean;
  label: string;
  name: string | null;
  collection: string | null;
  collectionName?: string;
  tokenStandard?: string;
  metadataUri?: string;
  traits?: ItemTrait[];
  number: number | null;
  mime: string | null;
  utxo: string | null;
  satpoint: string | null;
  offset: number | null;
  postage: number | null;
  vorlixSupported: boolean;
  vorlixKind: string | null;
  serial: string | null;
  slotCount: number | null;
  spec: Record<string, unknown> | null;
  composition: Record<string, unknown> | null;
  surfacePairs: { frontId: string; backId: string }[];
  rawThumbnail: MediaRef | null;
  compositionThumbnail: MediaRef | null;
  syncedAt: number;
  [field: string]: unknown;
}

export interface ExplorerFolder {
  id: string;
  sourceId: string;
  name: string;
  parentPath: string;
  createdAt: number;
  color?: string;
}

export interface CanvasCard {
  id: string;
  itemId: string;
  objectType: "case" | "grid" | "suitcase" | "album" | "ordinal";
  x: number;
  y: number;
  z: number;
  scale: 1 | 2 | 4;
}

export interface ProjectCanvas {
  id: string;
  name: string;
  topZ: number;
  cards: CanvasCard[];
}

export interface ItemDraft {
  rootId: string;
  rootKind: "case" | "layout" | "suitcase" | "album";
  itemIds: string[];
  slotItemIds?: (string | null)[];
}

export interface ManualCollectionFloor {
  amount: number;
  currency: "BTC" | "ETH" | "SOL";
}

export interface ProjectState {
  schema: typeof projectSchema;
  version: typeof projectVersion;
  sources: WalletSource[];
  items: Record<string, ZantroItem>;
  explorer: { folders: ExplorerFolder[]; folderItems: Record<string, string[]> };
  canvas: { activeCanvasId: string; canvases: ProjectCanvas[] };
  drafts: Record<string, ItemDraft>;
  notes: Record<string, string>;
  collectionLinks?: Record<string, string[]>;
  manualCollectionFloors?: Record<string, ManualCollectionFloor>;
  updatedAt: number;
  // Fields written by other versions of the page travel along untouched.
  [field: string]: unknown;
}

export const firstCanvasId = "canvas-1";

function defaultCanvas(): ProjectCanvas {
  return { id: firstCanvasId, name: "Canvas 1", topZ: 1, cards: [] };
}

/** The document of a new, empty project. */
export function defaultProjectState(): ProjectState {
  return {
    schema: projectSchema,
    version: projectVersion,
    sources: [],
    items: {},
    explorer: { folders: [], folderItems: {} },
    canvas: { activeCanvasId: firstCanvasId, canvases: [defaultCanvas()] },
    drafts: {},
    notes: {},
    updatedAt: Date.now(),
  };
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/**
 * Parses a document text and fills in what older or foreign writers left
 * out. Throws the JSON parser's error for bad text and
 * "Unsupported Zantro project format." for another schema or version.
 */
export function normalizeProjectState(text: string): ProjectState {
  const parsed: unknown = JSON.parse(text);
  if (!isRecord(parsed) || parsed.schema !== projectSchema || parsed.version !== projectVersion) {
    throw new Error(unsupportedProjectFormat);
  }
  const explorer = isRecord(parsed.explorer) ? parsed.explorer : {};
  const canvas = isRecord(parsed.canvas) ? parsed.canvas : {};
  const canvases = Array.isArray(canvas.canvases) && canvas.canvases.length > 0 ? canvas.canvases : [defaultCanvas()];
  const updatedAt = Number(parsed.updatedAt);
  return {
    ...defaultProjectState(),
    ...parsed,
    schema: projectSchema,
    version: projectVersion,
    sources: Array.isArray(parsed.sources) ? parsed.sources : [],
    items: isRecord(parsed.items) ? (parsed.items as ProjectState["items"]) : {},
    explorer: {
      folders: Array.isArray(explorer.folders) ? explorer.folders : [],
      folderItems:
        typeof explorer.folderItems === "object" && explorer.folderItems !== null
          ? (explorer.folderItems as Record<string, string[]>)
          : {},
    },
    canvas: {
      activeCanvasId: typeof canvas.activeCanvasId === "string" ? canvas.activeCanvasId : firstCanvasId,
      canvases: canvases as ProjectCanvas[],
    },
    drafts: isRecord(parsed.drafts) ? (parsed.drafts as ProjectState["drafts"]) : {},
    notes: isRecord(parsed.notes) ? (parsed.notes as ProjectState["notes"]) : {},
    updatedAt: Number.isFinite(updatedAt) && updatedAt !== 0 ? updatedAt : Date.now(),
  };
}

/** Longest stretch of writing a document text before the page gets a turn. */
export const documentTextSliceMs = 6;

// Items checked between two looks at the clock.
const itemsPerClockCheck = 32;

// Each item's `"id":{…}` member text, kept beside the item object it was
// written from. Documents are never edited in place: a change makes new
// objects for what it changes, so an item object that is still in the
// document still has the text it had, and a change costs its own items only.
const itemMembers = new WeakMap<object, { id: string; text: string }>();

function itemMember(id: string, item: unknown): string | undefined {
  const cacheable = typeof item === "object" && item !== null;
  if (cacheable) {
    const known = itemMembers.get(item);
    if (known && known.id === id) return known.text;
  }
  const value = JSON.stringify(item);
  if (value === undefined) return undefined;
  const text = `${JSON.stringify(id)}:${value}`;
  if (cacheable) itemMembers.set(item, { id, text });
  return text;
}

/**
 * The document's compact JSON text, byte for byte what JSON.stringify gives,
 * built from each item's kept text. Whenever a stretch of work has run for
 * `documentTextSliceMs`, `pause` (when given) is awaited so input and drawing
 * go first; the document must not be edited in place meanwhile.
 */
export async function projectDocumentText(
  document: ProjectState,
  pause?: () => Promise<void>,
): Promise<string> {
  const record = document as unknown as Record<string, unknown>;
  if (typeof record.toJSON === "function") return JSON.stringify(document);
  const pieces: string[] = ["{"];
  let sliceStart = performance.now();
  const breathe = async () => {
    if (!pause || performance.now() - sliceStart < documentTextSliceMs) return;
    await pause();
    sliceStart = performance.now();
  };
  for (const key of Object.keys(record)) {
    const value = record[key];
    const items = key === "items" && isRecord(value) && typeof value.toJSON !== "function" ? value : null;
    if (!items) {
      const text = JSON.stringify(value);
      if (text === undefined) continue;
      if (pieces.length > 1) pieces.push(",");
      pieces.push(`${JSON.stringify(key)}:${text}`);
      await breathe();
      continue;
    }
    if (pieces.length > 1) pieces.push(",");
    pieces.push(`${JSON.stringify(key)}:{`);
    let first = true;
    let sinceCheck = 0;
    for (const id of Object.keys(items)) {
      const text = itemMember(id, items[id]);
      if (text !== undefined) {
        if (!first) pieces.push(",");
        pieces.push(text);
        first = false;
      }
      if (++sinceCheck === itemsPerClockCheck) {
        sinceCheck = 0;
        await breathe();
      }
    }
    pieces.push("}");
  }
  pieces.push("}");
  return pieces.join("");
}
