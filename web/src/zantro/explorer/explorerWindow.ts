// Which rows of a long explorer list are drawn. A wallet can hold thousands
// of items, so a list draws only the rows that meet its scroll area's view
// (and a margin around it) and stands spacers in for the rest. Rows are
// grid rows in the grid view and items (a case with its open branch counted
// as one) in the list view; `offsets` holds where each row starts, one more
// entry than rows for the end of the last.

/** Rows drawn while a list never measured is hidden: enough to fill a view once it shows. */
export const initialWindowRows = 24;

/** A band of the viewport, in client pixels. */
export interface Band {
  top: number;
  bottom: number;
}

/** A half-open range of rows. */
export interface RowRange {
  start: number;
  end: number;
}

export type WindowPiece = { kind: "rows"; start: number; end: number } | { kind: "gap"; start: number; end: number; height: number };

/** Start offsets of `count` rows of one pitch, and the end of the last. */
export function evenOffsets(count: number, pitch: number): number[] {
  return Array.from({ length: count + 1 }, (_, index) => index * pitch);
}

// First row whose end lies below `y` (rows are sorted by offset).
function firstRowEndingBelow(offsets: readonly number[], y: number): number {
  let low = 0;
  let high = offsets.length - 1;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (offsets[middle + 1] > y) high = middle;
    else low = middle + 1;
  }
  return low;
}

/**
 * The rows of a list starting at client y `listTop` that meet `band`
 * widened by `margin` on both sides; an empty range when none do.
 */
export function rowsInBand(offsets: readonly number[], listTop: number, band: Band, margin: number): RowRange {
  const rows = offsets.length - 1;
  if (rows <= 0) return { start: 0, end: 0 };
  const top = band.top - margin - listTop;
  const bottom = band.bottom + margin - listTop;
  if (bottom <= 0 || top >= offsets[rows]) return { start: 0, end: 0 };
  const start = firstRowEndingBelow(offsets, Math.max(0, top));
  let end = start;
  while (end < rows && offsets[end] < bottom) end += 1;
  return { start, end };
}

/**
 * Rows to draw and the spacers between them, top to bottom: the ranges are
 * merged where they touch or overlap. `gapAfterSpacer` is the space the layout
 * itself puts after a spacer (a grid's row gap), which the spacer leaves out.
 */
export function windowPieces(offsets: readonly number[], ranges: readonly RowRange[], gapAfterSpacer = 0): WindowPiece[] {
  const rows = offsets.length - 1;
  const sorted = ranges
    .map((range) => ({ start: Math.max(0, range.start), end: Math.min(rows, range.end) }))
    .filter((range) => range.end > range.start)
    .sort((a, b) => a.start - b.start);
  const merged: RowRange[] = [];
  for (const range of sorted) {
    const last = merged[merged.length - 1];
    if (last && range.start <= last.end) last.end = Math.max(last.end, range.end);
    else merged.push({ ...range });
  }
  const pieces: WindowPiece[] = [];
  let at = 0;
  const gap = (start: number, end: number) => {
    if (end > start) pieces.push({ kind: "gap", start, end, height: Math.max(0, offsets[end] - offsets[start] - gapAfterSpacer) });
  };
  for (const range of merged) {
    gap(at, range.start);
    pieces.push({ kind: "rows", start: range.start, end: range.end });
    at = range.end;
  }
  gap(at, rows);
  return pieces;
}

/**
 * The part of the viewport where an element's content can show: the window
 * clipped by every ancestor that clips or scrolls vertically.
 */
export function visibleBand(element: Element): Band {
  const band = { top: 0, bottom: window.innerHeight };
  for (let node = element.parentElement; node; node = node.parentElement) {
    const overflow = getComputedStyle(node).overflowY;
    if (overflow === "visible") continue;
    const box = node.getBoundingClientRect();
    band.top = Math.max(band.top, box.top);
    band.bottom = Math.min(band.bottom, box.bottom);
  }
  return band;
}
