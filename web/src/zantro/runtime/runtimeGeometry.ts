// Plain geometry of the draft previews: grid slots, the spec's own slots
// and board, suitcase storage and shelf, album pages, the flip card and the
// case faces. Board units are the design pixels of each picture set; the
// components scale a board to the size asked. No React here.

export interface BoardSize {
  width: number;
  height: number;
}

/** A slot on a board, in board units; `slot` is the number shown on it. */
export interface RuntimeSlot {
  x: number;
  y: number;
  w: number;
  h: number;
  slot: number;
}

/** A box in percentages of the board, ready for absolute placement. */
export interface PercentBox {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface BuiltInGrid {
  slots: 4 | 9 | 16;
  board: number;
  offset: number;
  step: number;
}

const gridSlotSize = 900;

export const builtInGrids: Record<4 | 9 | 16, BuiltInGrid> = {
  4: { slots: 4, board: 2048, offset: 80, step: 988 },
  9: { slots: 9, board: 3072, offset: 93, step: 993 },
  16: { slots: 16, board: 4096, offset: 104, step: 996 },
};

/** Case surfaces are drawn on this square board. */
export const caseBoard = 1726;
/** Suitcase and album pictures are drawn on this square board. */
export const vorlixBoard = 2048;

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function finite(value: unknown): number | null {
  return typeof value === "number" && Number.isFinite(value) ? value : null;
}

/**
 * The grid a layout draws: 4 slots for `grid4` or a slot count of at most
 * 4, else 9 for `grid9` or at most 9, else 16. The count is the item's
 * `slotCount`, else the spec's, else 0. A `grid9` or `grid16` item that
 * carries no count at all keeps the grid its kind names: counting it as 0
 * would squeeze its members into four slots and drop the rest.
 */
export function chooseBuiltInGrid(kind: unknown, itemSlotCount: unknown, spec: unknown): BuiltInGrid {
  const known = finite(itemSlotCount) ?? (isRecord(spec) ? finite(spec.slotCount) : null);
  if (known === null && kind === "grid9") return builtInGrids[9];
  if (known === null && kind === "grid16") return builtInGrids[16];
  const count = known ?? 0;
  if (kind === "grid4" || count <= 4) return builtInGrids[4];
  if (kind === "grid9" || count <= 9) return builtInGrids[9];
  return builtInGrids[16];
}

/** The n × n slots of a built-in grid, counted row by row from 1. */
export function builtInGridSlots(grid: BuiltInGrid): RuntimeSlot[] {
  const side = Math.round(Math.sqrt(grid.slots));
  const slots: RuntimeSlot[] = [];
  for (let index = 0; index < grid.slots; index += 1) {
    slots.push({
      x: grid.offset + (index % side) * grid.step,
      y: grid.offset + Math.floor(index / side) * grid.step,
      w: gridSlotSize,
      h: gridSlotSize,
      slot: index + 1,
    });
  }
  return slots;
}

/** The raw slot list of a spec: its `slots`, else `spec.slots`, else `layout.slots`. */
export function specSlotList(spec: unknown): unknown[] {
  if (!isRecord(spec)) return [];
  const candidates = [
    spec.slots,
    isRecord(spec.spec) ? spec.spec.slots : undefined,
    isRecord(spec.layout) ? spec.layout.slots : undefined,
  ];
  for (const candidate of candidates) {
    if (Array.isArray(candidate) && candidate.length > 0) return candidate;
  }
  return [];
}

/** The number shown on a slot: `slot`, else `index`, else `id` as a number, else its position + 1. */
export function slotNumber(raw: Record<string, unknown>, index: number): number {
  const slot = finite(raw.slot);
  if (slot !== null) return slot;
  const position = finite(raw.index);
  if (position !== null) return position;
  if (raw.id !== undefined && raw.id !== null && raw.id !== "") {
    const id = Number(raw.id);
    if (Number.isFinite(id)) return id;
  }
  return index + 1;
}

/**
 * One spec slot in board units, or null when a coordinate is not finite or
 * the width or height is not positive (such slots are skipped).
 */
export function readSpecSlot(raw: unknown, index: number): RuntimeSlot | null {
  if (!isRecord(raw)) return null;
  const x = finite(raw.x);
  const y = finite(raw.y);
  const w = finite(raw.w) ?? finite(raw.width);
  const h = finite(raw.h) ?? finite(raw.height);
  if (x === null || y === null || w === null || h === null || w <= 0 || h <= 0) return null;
  return { x, y, w, h, slot: slotNumber(raw, index) };
}

/** Board size from the spec's `layout.width`/`height`, else its own, else `fallback`. */
export function specBoard(spec: unknown, fallback: number): BoardSize {
  const layout = isRecord(spec) && isRecord(spec.layout) ? spec.layout : {};
  const own = isRecord(spec) ? spec : {};
  const width = finite(layout.width) ?? finite(own.width) ?? fallback;
  const height = finite(layout.height) ?? finite(own.height) ?? fallback;
  return { width, height };
}

/** The first slot of the spec that a case places its first member in, or null. */
export function caseFirstSlot(spec: unknown): { slot: RuntimeSlot; board: BoardSize } | null {
  const list = specSlotList(spec);
  if (list.length === 0) return null;
  const slot = readSpecSlot(list[0], 0);
  return slot ? { slot, board: specBoard(spec, caseBoard) } : null;
}

/** Slots and board of a layout: the spec's own slots when there are any, else the grid's. */
export function layoutSlots(
  kind: unknown,
  itemSlotCount: unknown,
  spec: unknown,
): { slots: (RuntimeSlot | null)[]; board: BoardSize } {
  const grid = chooseBuiltInGrid(kind, itemSlotCount, spec);
  const list = specSlotList(spec);
  const board = specBoard(spec, grid.board);
  if (list.length > 0) return { slots: list.map(readSpecSlot), board };
  return { slots: builtInGridSlots(grid), board };
}

export function percentBox(slot: { x: number; y: number; w: number; h: number }, board: BoardSize): PercentBox {
  return {
    left: (slot.x / board.width) * 100,
    top: (slot.y / board.height) * 100,
    width: (slot.w / board.width) * 100,
    height: (slot.h / board.height) * 100,
  };
}

// --- Badges and case faces -------------------------------------------------

/** The "Draft Mode" badge: 2.5 % of the preview size, never below 8 px. */
export function draftBadgeFontPx(size: number): number {
  return Math.max(8, size * 0.025);
}

export const caseFooterText = {
  x: 323,
  y: 355,
  width: 520,
  fontSize: 18,
  fontWeight: 650,
  letterSpacing: 1.4,
  align: "center",
  color: "rgba(0, 0, 0, 0.62)",
} as const;

export const caseSerialText = {
  x: 930,
  y: 335,
  width: 420,
  fontSize: 40,
  fontWeight: 700,
  letterSpacing: 2,
  align: "right",
  color: "rgba(0, 0, 0, 0.78)",
} as const;

/** The black box on a case's back, in board units of the 1726 board. */
export const caseBackBox = { x: 350, y: 529, width: 1024, height: 1024 } as const;

/** Monospace size of the back box: 1.7 % of the size, 2 px less below 700 px, at least 10 px. */
export function caseBackFontPx(size: number): number {
  return Math.max(10, size * 0.017 - (size < 700 ? 2 : 0));
}

// --- Flip card -------------------------------------------------------------

const flipCardBoardWidth = 1287;
const flipFaceShift = 219;
const flipEdgeScales = [1, 1.0025, 1.005, 1.008, 1.0105, 1.012, 1.0105, 1.008, 1.005, 1.0025, 1];
const flipEdgeOpacities = [0.02, 0.36, 0.64, 0.84, 0.84, 0.99, 0.84, 0.84, 0.64, 0.36, 0.02];
export const flipDegreesPerPixel = 0.8;
export const flipClickSlopPx = 5;
export const flipAnimationMs = 220;

export interface FlipEdgeLayer {
  depth: number;
  scale: number;
  opacity: number;
}

export interface FlipCardGeometry {
  width: number;
  height: number;
  left: number;
  radiusX: number;
  radiusY: number;
  perspective: number;
  halfThickness: number;
  faceDepth: number;
  faceShift: number;
  edgeStroke: number;
  edgeRadius: number;
  edges: FlipEdgeLayer[];
}

/** The flip card of a preview of `size` pixels: card box, corners, depth and edge outlines. */
export function flipCardGeometry(size: number): FlipCardGeometry {
  const width = (flipCardBoardWidth / caseBoard) * size;
  const toCard = width / flipCardBoardWidth;
  const halfThickness = Math.max(14, Math.min(22, 0.025 * size)) / 2;
  return {
    width,
    height: size,
    left: (size - width) / 2,
    radiusX: (47 / flipCardBoardWidth) * width,
    radiusY: (56 / caseBoard) * size,
    perspective: Math.max(1200, 2 * size),
    halfThickness,
    faceDepth: halfThickness + 0.5,
    faceShift: (flipFaceShift / caseBoard) * size,
    edgeStroke: Math.max(6, Math.min(10, 0.009 * size)) * toCard,
    edgeRadius: 46 * toCard,
    edges: flipEdgeScales.map((scale, index) => ({
      depth: (-1 + index * 0.2) * halfThickness,
      scale,
      opacity: flipEdgeOpacities[index],
    })),
  };
}

/** The angle while dragging: 0.8° per pixel of horizontal movement from the start. */
export function flipDragAngle(startAngle: number, dx: number): number {
  return startAngle + dx * flipDegreesPerPixel;
}

/**
 * The angle after release: a movement under 5 px is a click and flips the
 * card by 180°; a real drag snaps to the nearest multiple of 180°.
 */
export function flipReleaseAngle(startAngle: number, dx: number, dy: number): number {
  if (Math.hypot(dx, dy) < flipClickSlopPx) return startAngle + 180;
  const angle = flipDragAngle(startAngle, dx);
  // Adding 0 turns a snapped -0 into 0.
  return Math.round(angle / 180) * 180 + 0;
}

// --- Suitcase --------------------------------------------------------------

export interface SuitcaseSettings {
  closedAngle: number;
  openAngle: number;
  hingeY: number;
  hideBelowAngle: number;
  virtualWindow: number;
  xCols: number[];
  rows: number;
  topY: number;
  itemWidth: number;
  itemHeight: number;
  stepY: number;
}

export const defaultSuitcaseSettings: SuitcaseSettings = {
  closedAngle: -180,
  openAngle: 0,
  hingeY: 1025,
  hideBelowAngle: -80,
  virtualWindow: 10,
  xCols: [203, 613, 1033, 1448],
  rows: 12,
  topY: 1010,
  itemWidth: 400,
  itemHeight: 70,
  stepY: 55.6363636364,
};

function section(runtime: Record<string, unknown>, name: string): Record<string, unknown> {
  const value = runtime[name];
  return isRecord(value) ? value : {};
}

/**
 * Suitcase settings read from the spec's `runtime`: `lid` {closedAngle,
 * openAngle, hingeY}, `shelf` {hideBelowAngle, virtualWindow}, `storage`
 * {xCols, rows, topY, itemWidth, itemHeight, stepY}; anything missing or
 * not a finite number keeps its default.
 */
export function readSuitcaseSettings(spec: unknown): SuitcaseSettings {
  const runtime = isRecord(spec) && isRecord(spec.runtime) ? spec.runtime : {};
  const lid = section(runtime, "lid");
  const shelf = section(runtime, "shelf");
  const storage = section(runtime, "storage");
  const d = defaultSuitcaseSettings;
  const xCols =
    Array.isArray(storage.xCols) && storage.xCols.length > 0 && storage.xCols.every((x) => finite(x) !== null)
      ? (storage.xCols as number[])
      : d.xCols;
  const rows = finite(storage.rows);
  return {
    closedAngle: finite(lid.closedAngle) ?? d.closedAngle,
    openAngle: finite(lid.openAngle) ?? d.openAngle,
    hingeY: finite(lid.hingeY) ?? d.hingeY,
    hideBelowAngle: finite(shelf.hideBelowAngle) ?? d.hideBelowAngle,
    virtualWindow: Math.max(1, Math.floor(finite(shelf.virtualWindow) ?? d.virtualWindow)),
    xCols,
    rows: rows !== null && rows >= 1 ? Math.floor(rows) : d.rows,
    topY: finite(storage.topY) ?? d.topY,
    itemWidth: finite(storage.itemWidth) ?? d.itemWidth,
    itemHeight: finite(storage.itemHeight) ?? d.itemHeight,
    stepY: finite(storage.stepY) ?? d.stepY,
  };
}

export interface StorageSlot {
  x: number;
  y: number;
  w: number;
  h: number;
  z: number;
  column: number;
  row: number;
}

/**
 * Where child number k (from 1) stands in the suitcase's storage: columns
 * fill bottom row first; numbers past the last column are not drawn (null).
 */
export function storageSlot(k: number, settings: SuitcaseSettings): StorageSlot | null {
  if (!Number.isInteger(k) || k < 1) return null;
  const column = Math.floor((k - 1) / settings.rows);
  const row = (k - 1) % settings.rows;
  if (column >= settings.xCols.length) return null;
  return {
    x: settings.xCols[column],
    y: settings.topY + (settings.rows - 1 - row) * settings.stepY,
    w: settings.itemWidth,
    h: settings.itemHeight,
    z: 200 + row,
    column,
    row,
  };
}

/** The lid angle while dragging: upward movement (negative dy) opens, one degree per pixel. */
export function lidDragAngle(startAngle: number, dy: number, settings: SuitcaseSettings): number {
  const low = Math.min(settings.closedAngle, settings.openAngle);
  const high = Math.max(settings.closedAngle, settings.openAngle);
  return Math.min(high, Math.max(low, startAngle - dy));
}

/** The lid after release: open when at or past the middle of the two angles, else closed. */
export function lidSnapAngle(angle: number, settings: SuitcaseSettings): number {
  const middle = (settings.closedAngle + settings.openAngle) / 2;
  const towardOpen = settings.openAngle >= settings.closedAngle ? angle >= middle : angle <= middle;
  return towardOpen ? settings.openAngle : settings.closedAngle;
}

/** The shelf: its box on the board, the spacing of children and their boxes. */
export const suitcaseShelf = {
  x: 312,
  y: 296,
  width: 1449,
  height: 618,
  start: 42,
  step: 736,
  itemWidth: 700,
  itemHeight: 600,
  childSize: 600,
} as const;

/** The furthest the shelf can scroll with `count` children. */
export function shelfMaxScroll(count: number): number {
  return Math.max(0, (count - 1) * suitcaseShelf.step);
}

/**
 * Indexes of the children drawn on the shelf: a window of `size` children
 * around the one at the scroll position, kept inside the list.
 */
export function shelfWindow(scroll: number, count: number, size: number): { start: number; end: number } {
  const span = Math.max(1, Math.floor(size));
  if (count <= 0) return { start: 0, end: 0 };
  const centre = Math.min(count - 1, Math.max(0, Math.round(scroll / suitcaseShelf.step)));
  const start = Math.max(0, Math.min(count - span, centre - Math.floor((span - 1) / 2)));
  return { start, end: Math.min(count, start + span) };
}

// --- Album -----------------------------------------------------------------

export interface AlbumSettings {
  before: number;
  after: number;
  turnAngle: number;
  perspective: number;
}

/** Album settings from the spec's `runtime.pages`: `window` {before, after}, `turnAngle`, `perspective`. */
export function readAlbumSettings(spec: unknown): AlbumSettings {
  const runtime = isRecord(spec) && isRecord(spec.runtime) ? spec.runtime : {};
  const pages = section(runtime, "pages");
  const window = section(pages, "window");
  const count = (value: unknown, fallback: number) => {
    const number = finite(value);
    return number !== null && number >= 0 ? Math.floor(number) : fallback;
  };
  return {
    before: count(window.before, 1),
    after: count(window.after, 1),
    turnAngle: finite(pages.turnAngle) ?? -108,
    perspective: finite(pages.perspective) ?? 1900,
  };
}

/** Closed, or open at page `page` (0-based). */
export interface AlbumState {
  open: boolean;
  page: number;
}

export const closedAlbum: AlbumState = { open: false, page: 0 };

export type AlbumAction = "toggle" | "next" | "previous";

/**
 * One step of the album: the cover toggles between closed and the first
 * page; next opens a closed album and stops at the last page; previous
 * from the first page closes it.
 */
export function albumStep(state: AlbumState, action: AlbumAction, pageCount: number): AlbumState {
  switch (action) {
    case "toggle":
      return state.open ? closedAlbum : { open: true, page: 0 };
    case "next":
      if (!state.open) return { open: true, page: 0 };
      return state.page + 1 < pageCount ? { open: true, page: state.page + 1 } : state;
    case "previous":
      if (!state.open) return state;
      return state.page > 0 ? { open: true, page: state.page - 1 } : closedAlbum;
  }
}

/** The pages drawn around the current one: [start, end). */
export function albumPageWindow(
  state: AlbumState,
  pageCount: number,
  settings: AlbumSettings,
): { start: number; end: number } {
  if (pageCount <= 0) return { start: 0, end: 0 };
  const current = Math.min(pageCount - 1, Math.max(0, state.page));
  return { start: Math.max(0, current - settings.before), end: Math.min(pageCount, current + settings.after + 1) };
}

export const albumPage = {
  x: 30,
  y: 30,
  size: 1988,
  turnMs: 620,
  fadeMs: 480,
  curve: "cubic-bezier(.22,.72,.18,1)",
} as const;

/** Transform and opacity of page `index` when `current` is shown. */
export function albumPagePose(
  index: number,
  current: number,
  settings: AlbumSettings,
): { transform: string; opacity: number } {
  if (index < current) {
    return { transform: `translate3d(-12px, -7px, 3px) rotateY(${settings.turnAngle}deg)`, opacity: 0.88 };
  }
  if (index === current) return { transform: "none", opacity: 1 };
  return { transform: "rotateY(6deg) scale(0.975)", opacity: 0.9 };
}

// --- On a card ---------------------------------------------------------------

/** The preview's size on a canvas card of `scale`: the image row's width, less room for the badge row. */
export function draftPreviewSize(scale: number): number {
  return Math.max(1, Math.min(180 * scale, 220 * scale - 42));
}

/**
 * Whether a canvas card draws the draft preview: always for layouts,
 * suitcases and albums, and for cases once the card is enlarged (a case at
 * scale 1 shows the canvas's own flat case preview).
 */
export function cardShowsDraftPreview(rootKind: string, scale: number): boolean {
  return scale !== 1 || rootKind === "layout" || rootKind === "suitcase" || rootKind === "album";
}
