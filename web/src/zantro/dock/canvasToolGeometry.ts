// Geometry of tool windows on the canvas and of the drag gesture: coordinate
// clamps, where a dragged frame lands, how far the canvas must reach, the
// edge scroll, which zone lies under the pointer, and the resize handle's
// clamps. Pure functions over plain rectangles.

export interface Point {
  x: number;
  y: number;
}

export interface Rect {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export const canvasCoordinateLimit = 1_000_000;

/** A finite coordinate within 0..1,000,000; anything else is 0. */
export function clampCanvasCoordinate(value: number): number {
  return Number.isFinite(value) ? Math.min(canvasCoordinateLimit, Math.max(0, value)) : 0;
}

/** Canvas point of a dragged frame's corner: pointer less the grab offset, relative to the surface (or frame). */
export function canvasPointOf(pointer: Point, grab: Point, origin: Pick<Rect, "left" | "top">): Point {
  return {
    x: clampCanvasCoordinate(pointer.x - grab.x - origin.left),
    y: clampCanvasCoordinate(pointer.y - grab.y - origin.top),
  };
}

export interface CanvasBox {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** Room the canvas needs so every box stays reachable: 800 px beyond the right-most, 600 beyond the lowest. */
export function canvasExtent(boxes: readonly CanvasBox[]): { width: number; height: number } {
  if (boxes.length === 0) return { width: 0, height: 0 };
  let width = 0;
  let height = 0;
  for (const box of boxes) {
    width = Math.max(width, clampCanvasCoordinate(box.x) + box.width + 800);
    height = Math.max(height, clampCanvasCoordinate(box.y) + box.height + 600);
  }
  return { width, height };
}

const edgeBand = 32;
const edgeReach = 24;
const edgeStepLimit = 24;

function edgeStep(pointer: number, start: number, end: number): number {
  if (pointer <= start + edgeBand) return -Math.min(edgeStepLimit, (start + edgeBand - pointer) * 0.6);
  if (pointer >= end - edgeBand) return Math.min(edgeStepLimit, (pointer - end + edgeBand) * 0.6);
  return 0;
}

/** Scroll step while a drag presses against the canvas's edges; null when the pointer is well outside. */
export function edgeScrollStep(pointer: Point, box: Rect): Point | null {
  if (
    pointer.x < box.left - edgeReach ||
    pointer.x > box.right + edgeReach ||
    pointer.y < box.top - edgeReach ||
    pointer.y > box.bottom + edgeReach
  ) {
    return null;
  }
  return { x: edgeStep(pointer.x, box.left, box.right), y: edgeStep(pointer.y, box.top, box.bottom) };
}

export type DropZone = "canvas-top" | "strip" | "upper-left" | "upper-right" | "lower-left";

/** Rectangles of the zones' drop targets, as the page measured them (a missing zone is left out). */
export type ZoneRects = Partial<Record<DropZone, Rect>>;

const inside = (point: Point, left: number, right: number, top: number, bottom: number) =>
  point.x >= left && point.x < right && point.y >= top && point.y < bottom;

/**
 * The zone a drop at `pointer` goes to. The canvas-top row also takes the
 * 8 px above it and at least 44 px of height so an empty row is a target;
 * an empty lower-left space takes a 40 px band above its bottom edge.
 */
export function zoneAtPoint(pointer: Point, zones: ZoneRects): DropZone | null {
  const top = zones["canvas-top"];
  if (top && inside(pointer, top.left, top.right, top.top - 8, Math.max(top.bottom, top.top + 44))) return "canvas-top";
  for (const zone of ["strip", "upper-left", "upper-right", "lower-left"] as const) {
    const rect = zones[zone];
    if (!rect) continue;
    const upper = zone === "lower-left" && rect.bottom - rect.top <= 0 ? rect.bottom - 40 : rect.top;
    if (inside(pointer, rect.left, rect.right, upper, rect.bottom)) return zone;
  }
  return null;
}

/** Height and width a resize handle may set: at least 54 × 100, at most the limits (which are raised to those minimums). */
export function clampHandleSize(
  wanted: { width: number; height: number },
  limits: { maxWidth: number; maxHeight: number },
  current: { width: number },
  widthAllowed: boolean,
): { width: number; height: number } {
  const height = Math.round(Math.min(Math.max(54, limits.maxHeight), Math.max(54, wanted.height)));
  const width = widthAllowed ? Math.round(Math.min(Math.max(100, limits.maxWidth), Math.max(100, wanted.width))) : current.width;
  return { width, height };
}

/** The terminal's share (percent) from a splitter drag at pointer y within the sidebar. */
export function terminalShareAt(pointerY: number, sidebar: Pick<Rect, "top" | "bottom">, statusHeight: number): number {
  const height = sidebar.bottom - sidebar.top;
  return ((sidebar.bottom - statusHeight - pointerY) / height) * 100;
}

/** True when a frame's box shows inside its container by more than zero in both directions. */
export function rectOverlaps(frame: Rect, container: Rect): boolean {
  return (
    frame.right - frame.left > 0 &&
    frame.bottom - frame.top > 0 &&
    Math.min(frame.right, container.right) - Math.max(frame.left, container.left) > 0 &&
    Math.min(frame.bottom, container.bottom) - Math.max(frame.top, container.top) > 0
  );
}
