// Rectangle arithmetic of the File Box selection marquee, in the entries
// area's content coordinates.

export interface Point {
  x: number;
  y: number;
}

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export function selectionRect(a: Point, b: Point): Rect {
  return { x: Math.min(a.x, b.x), y: Math.min(a.y, b.y), width: Math.abs(a.x - b.x), height: Math.abs(a.y - b.y) };
}

/** A marquee without area selects nothing, even when it lies on an entry. */
export function rectsIntersect(a: Rect, b: Rect): boolean {
  if (!(a.width > 0) || !(a.height > 0)) return false;
  return a.x < b.x + b.width && a.x + a.width > b.x && a.y < b.y + b.height && a.y + a.height > b.y;
}
