// What the dock keeps in browser storage and how it reads it back: the panel
// list (taking over every older form of it), the floating and docked size
// maps and the layout state of the zones. Reading is done through a reader
// function so tests can hand in any stored values; a reader that throws means
// storage cannot be read at all.
import { normalizeColumnFractions } from "./dockColumns";
import {
  isPanelId,
  type PanelMode,
  type PanelSizeMap,
  type StoredPanelSize,
  type WorkspacePanelPlacement,
} from "../workspace/workspacePanels";

export const dockStorageKeys = {
  placements: "vorlix:dravenko:workspace-panels:v3",
  floatingSizes: "vorlix:dravenko:tool-geometry:v1",
  dockedSizes: "vorlix:dravenko:dock-tool-geometry:v1",
  agentWalletsShown: "vorlix:zantro:agent-wallet-tool:v1",
  columns: "vorlix:dravenko:canvas-dock-columns:v1",
  canvasRowShown: "vorlix:canvas-dock-visible:v1",
  terminalShare: "vorlix:dravenko:workspace-terminal-share:v1",
} as const;

// Older forms, read once and never written or removed.
export const legacyDockKeys = {
  placementsV2: "vorlix:dravenko:workspace-panels:v2",
  placementV1: "vorlix:dravenko:workspace-panel:v1",
  searchVisible: "vorlix:dravenko:search-visible:v1",
  searchPosition: "vorlix:dravenko:search-tool-position:v1",
  searchFloatPosition: "vorlix:dravenko:search-float-pos:v1",
  currencySize: "vorlix:currency:floating-size:v1",
} as const;

export type StorageReader = (key: string) => string | null;

function parseStored(read: StorageReader, key: string): unknown {
  const text = read(key);
  if (text === null) return undefined;
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

const isFiniteNumber = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);

const modeMap: Record<string, PanelMode> = {
  "explorer-top": "upper-left",
  "explorer-after": "upper-left",
  "top-left": "upper-left",
  "upper-left": "upper-left",
  top: "upper-right",
  right: "upper-right",
  "upper-right": "upper-right",
  left: "lower-left",
  "lower-left": "lower-left",
  strip: "strip",
  "canvas-top": "canvas-top",
};

/** Maps a stored mode, including the names older versions wrote; anything unknown floats. */
export function mapPanelMode(mode: unknown): PanelMode {
  return typeof mode === "string" && Object.prototype.hasOwnProperty.call(modeMap, mode) ? modeMap[mode] : "float";
}

/** One stored entry as a placement, or null when it is not an object with a panel id. */
export function normalizePlacement(entry: unknown): WorkspacePanelPlacement | null {
  if (!isRecord(entry) || !isPanelId(entry.id)) return null;
  const mode = mapPanelMode(entry.mode);
  const placement: WorkspacePanelPlacement = {
    id: entry.id,
    mode,
    x: isFiniteNumber(entry.x) ? Math.max(0, entry.x) : 48,
    y: isFiniteNumber(entry.y) ? Math.max(0, entry.y) : 48,
    dockX: isFiniteNumber(entry.dockX) ? Math.max(0, entry.dockX) : 0,
    dockY: isFiniteNumber(entry.dockY) ? Math.max(0, entry.dockY) : 0,
  };
  // A canvas-top panel never comes back folded: its row has its own switch.
  if (entry.collapsed === true && mode !== "canvas-top") placement.collapsed = true;
  if (entry.canvasPosition === true) placement.canvasPosition = true;
  if (entry.legacyCanvasPosition === true) placement.legacyCanvasPosition = true;
  return placement;
}

/** Normalises a stored list; a later entry for an id keeps the earlier one's place. */
export function normalizePlacementList(entries: readonly unknown[]): WorkspacePanelPlacement[] {
  const list: WorkspacePanelPlacement[] = [];
  const indexById = new Map<string, number>();
  for (const entry of entries) {
    const placement = normalizePlacement(entry);
    if (!placement) continue;
    const index = indexById.get(placement.id);
    if (index === undefined) {
      indexById.set(placement.id, list.length);
      list.push(placement);
    } else {
      list[index] = placement;
    }
  }
  return list;
}

const legacySearchPositions = new Set(["top", "top-left", "explorer-top", "float"]);

function legacySearchPlacement(read: StorageReader): WorkspacePanelPlacement | null {
  if (read(legacyDockKeys.searchVisible) === "false") return null;
  const stored = read(legacyDockKeys.searchPosition);
  const position = stored !== null && legacySearchPositions.has(stored) ? stored : "explorer-after";
  const floatPosition = parseStored(read, legacyDockKeys.searchFloatPosition);
  const point = isRecord(floatPosition) ? floatPosition : {};
  return normalizePlacement({
    id: "search",
    mode: position,
    x: "x" in point ? point.x : 50,
    y: "y" in point ? point.y : 55,
    legacyCanvasPosition: position === "float" ? true : undefined,
  });
}

/** Where Search sits when storage cannot be read at all. */
export const unreadableStorageSearch: WorkspacePanelPlacement = { id: "search", mode: "upper-left", x: 50, y: 55 };

/** The panel list at mount: the current key, else the older list forms, plus the older Search settings. */
export function loadPlacements(read: StorageReader): WorkspacePanelPlacement[] {
  try {
    const current = parseStored(read, dockStorageKeys.placements);
    let entries: unknown[];
    if (Array.isArray(current)) {
      entries = current;
    } else {
      const older = parseStored(read, legacyDockKeys.placementsV2);
      if (Array.isArray(older)) entries = older;
      else {
        const single = parseStored(read, legacyDockKeys.placementV1);
        entries = single === undefined ? [] : [single];
      }
    }
    const list = normalizePlacementList(entries);
    if (Array.isArray(current) || list.some((placement) => placement.id === "search")) return list;
    const search = legacySearchPlacement(read);
    return search ? [...list, search] : list;
  } catch {
    return [{ ...unreadableStorageSearch }];
  }
}

/** The stored form of a placement: absent and default-free fields left out. */
export function storedPlacement(placement: WorkspacePanelPlacement): Record<string, unknown> {
  const stored: Record<string, unknown> = { id: placement.id, mode: placement.mode, x: placement.x, y: placement.y };
  if (placement.dockX !== undefined) stored.dockX = placement.dockX;
  if (placement.dockY !== undefined) stored.dockY = placement.dockY;
  if (placement.collapsed) stored.collapsed = true;
  if (placement.canvasPosition) stored.canvasPosition = true;
  if (placement.legacyCanvasPosition) stored.legacyCanvasPosition = true;
  return stored;
}

export type SizePresentation = "floating" | "docked";

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

/** Clamps a size for its panel: the AI settings card needs room floating and stays narrow docked. */
export function clampPanelSize(id: string, entry: StoredPanelSize, presentation: SizePresentation): StoredPanelSize {
  let low = 100;
  let high = 1600;
  if (id === "tool-gateway" && presentation === "floating") low = 520;
  if (id === "tool-gateway" && presentation === "docked") high = 300;
  const clamped: StoredPanelSize = { width: clamp(entry.width, low, high), height: clamp(entry.height, 32, 1000) };
  if (entry.userHeight === true) clamped.userHeight = true;
  return clamped;
}

function sizeEntry(id: string, value: unknown, presentation: SizePresentation): StoredPanelSize | null {
  if (!isPanelId(id) || !isRecord(value) || !isFiniteNumber(value.width) || !isFiniteNumber(value.height)) return null;
  return clampPanelSize(
    id,
    { width: value.width, height: value.height, userHeight: value.userHeight === true ? true : undefined },
    presentation,
  );
}

/** Keeps the entries of a stored size map that name a panel and hold finite sizes, clamped. */
export function normalizeSizeMap(value: unknown, presentation: SizePresentation): PanelSizeMap {
  const map: PanelSizeMap = {};
  if (!isRecord(value)) return map;
  for (const [id, entry] of Object.entries(value)) {
    const clamped = sizeEntry(id, entry, presentation);
    if (clamped) map[id] = clamped;
  }
  return map;
}

export function loadFloatingSizes(read: StorageReader): PanelSizeMap {
  try {
    const map = normalizeSizeMap(parseStored(read, dockStorageKeys.floatingSizes), "floating");
    if (!map.currency) {
      const currency = sizeEntry("currency", parseStored(read, legacyDockKeys.currencySize), "floating");
      if (currency) map.currency = currency;
    }
    return map;
  } catch {
    return {};
  }
}

/** Docked sizes; a profile that never stored them starts from the floating sizes of its docked panels. */
export function loadDockedSizes(
  read: StorageReader,
  placements: readonly WorkspacePanelPlacement[],
  floating: PanelSizeMap,
): PanelSizeMap {
  try {
    const stored = parseStored(read, dockStorageKeys.dockedSizes);
    if (stored !== undefined) return normalizeSizeMap(stored, "docked");
  } catch {
    // Unreadable counts as never stored.
  }
  const seeded: PanelSizeMap = {};
  for (const placement of placements) {
    const size = floating[placement.id];
    if (placement.mode === "float" || placement.id === "currency" || !size) continue;
    seeded[placement.id] = { ...size };
  }
  return seeded;
}

export interface DockLayoutState {
  columns: [number, number, number];
  canvasRowShown: boolean;
  terminalShare: number;
}

export const defaultTerminalShare = 40;

/** The terminal's share of the left sidebar in percent, whole and within 15..80. */
export function clampTerminalShare(value: unknown): number {
  if (!isFiniteNumber(value)) return defaultTerminalShare;
  return clamp(Math.round(value), 15, 80);
}

export function loadDockLayout(read: StorageReader): DockLayoutState {
  const safely = (key: string): unknown => {
    try {
      return parseStored(read, key);
    } catch {
      return undefined;
    }
  };
  return {
    columns: normalizeColumnFractions(safely(dockStorageKeys.columns)),
    canvasRowShown: safely(dockStorageKeys.canvasRowShown) !== false,
    terminalShare: clampTerminalShare(safely(dockStorageKeys.terminalShare)),
  };
}
