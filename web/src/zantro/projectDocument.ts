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

/** Most characters in one piece of a document text: the bridge's piece size. */
export const documentPieceChars = 524288;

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
 * as consecutive pieces of at most `documentPieceChars` characters (a longer
 * single item is a piece of its own), built from each item's kept text.
 * Whenever a stretch of work has run for `documentTextSliceMs`, `pause` (when
 * given) is awaited so input and drawing go first; the document must not be
 * edited in place meanwhile.
 */
export async function projectDocumentPieces(
  document: ProjectState,
  pause?: () => Promise<void>,
): Promise<string[]> {
  const record = document as unknown as Record<string, unknown>;
  if (typeof record.toJSON === "function") return [JSON.stringify(document)];
  const text = new PiecedText();
  text.add("{");
  let sliceStart = performance.now();
  const breathe = async () => {
    if (!pause || performance.now() - sliceStart < documentTextSliceMs) return;
    await pause();
    sliceStart = performance.now();
  };
  let firstMember = true;
  for (const key of Object.keys(record)) {
    const value = record[key];
    const items = key === "items" && isRecord(value) && typeof value.toJSON !== "function" ? value : null;
    if (!items) {
      const member = JSON.stringify(value);
      if (member === undefined) continue;
      if (!firstMember) text.add(",");
      firstMember = false;
      text.add(`${JSON.stringify(key)}:${member}`);
      await breathe();
      continue;
    }
    if (!firstMember) text.add(",");
    firstMember = false;
    text.add(`${JSON.stringify(key)}:{`);
    let first = true;
    let sinceCheck = 0;
    for (const id of Object.keys(items)) {
      const member = itemMember(id, items[id]);
      if (member !== undefined) {
        if (!first) text.add(",");
        text.add(member);
        first = false;
      }
      if (++sinceCheck === itemsPerClockCheck) {
        sinceCheck = 0;
        await breathe();
      }
    }
    text.add("}");
  }
  text.add("}");
  return text.finish();
}

// The text's small parts joined into pieces in the slice that wrote them.
// The whole document is never made one string on the page: the engine
// takes 20 ms and more to make a string of megabytes (in one task, however
// it is put together), and the shell receives a long text in pieces anyway.
class PiecedText {
  private done: string[] = [];
  private parts: string[] = [];
  private length = 0;

  add(part: string): void {
    if (this.length > 0 && this.length + part.length > documentPieceChars) this.close();
    this.parts.push(part);
    this.length += part.length;
  }

  finish(): string[] {
    this.close();
    return this.done;
  }

  private close(): void {
    if (this.parts.length === 0) return;
    this.done.push(this.parts.join(""));
    this.parts = [];
    this.length = 0;
  }
}
