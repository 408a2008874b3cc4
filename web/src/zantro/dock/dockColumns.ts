// The canvas-top tool row: three resizable columns (plus an empty fourth) of
// a grid, kept as fractions of the row. Pure functions: the dock reads the
// grid's computed columns and hands the numbers in.

export type ColumnFractions = [number, number, number];

export const dockColumnGap = 8;
export const invalidDockDimensions = "Invalid dock dimensions.";

const third = 1 / 3;
const isPositiveFinite = (value: unknown): value is number =>
  typeof value === "number" && Number.isFinite(value) && value > 0;

/** Three fractions: a floor of 0.02 each and no more than the whole row; anything malformed is one third each. */
export function normalizeColumnFractions(value: unknown): ColumnFractions {
  if (!Array.isArray(value) || value.length !== 3 || !value.every(isPositiveFinite)) return [third, third, third];
  const sum = value[0] + value[1] + value[2];
  if (!Number.isFinite(sum)) return [third, third, third];
  const floored = value.map((part: number) => Math.max(0.02, part / Math.max(1, sum))) as ColumnFractions;
  const total = floored[0] + floored[1] + floored[2];
  return total > 1 ? (floored.map((part) => part / total) as ColumnFractions) : floored;
}

/** The grid template written to `--zantro-dock-columns`: each column its share less its part of the three gaps. */
export function dockColumnsTemplate(fractions: ColumnFractions): string {
  const columns = fractions.map(
    (fraction) => `minmax(0, calc(${(fraction * 100).toFixed(6)}% - ${(fraction * 24).toFixed(6)}px))`,
  );
  return [...columns, "minmax(0, 1fr)"].join(" ");
}

/** Reads a computed `grid-template-columns`; null unless it has four tracks and the first three are positive. */
export function parseGridColumns(text: string): [number, number, number] | null {
  const tracks = text.trim().split(/\s+/).map((track) => (/^-?[\d.]+px$/.test(track) ? Number.parseFloat(track) : NaN));
  if (tracks.length !== 4 || !tracks.slice(0, 3).every(isPositiveFinite)) return null;
  return [tracks[0], tracks[1], tracks[2]];
}

/** The column whose start is nearest a frame's left edge; the lower index wins a tie. */
export function columnIndexAt(widths: readonly number[], left: number, gap = dockColumnGap): number {
  const starts = [0, widths[0] + gap, widths[0] + widths[1] + 2 * gap];
  let best = 0;
  for (let index = 1; index < 3; index++) {
    if (Math.abs(starts[index] - left) < Math.abs(starts[best] - left)) best = index;
  }
  return best;
}

export type ColumnResize = { fractions: ColumnFractions } | { error: string };

/**
 * New fractions after column `index` is dragged to `width` pixels in a row
 * `zoneWidth` wide. The column keeps at least min(100, its old width, a third
 * of the row) and leaves the other two their widths.
 */
export function resizeDockColumn(
  widths: readonly number[],
  index: number,
  width: number,
  zoneWidth: number,
  gap = dockColumnGap,
): ColumnResize {
  if (widths.length !== 3 || !widths.every(isPositiveFinite) || !Number.isInteger(index) || index < 0 || index > 2) {
    return { error: invalidDockDimensions };
  }
  const available = Math.max(1, zoneWidth - 3 * gap);
  if (!isPositiveFinite(available)) return { error: invalidDockDimensions };
  const old = widths[index];
  const others = widths.reduce((sum, value, at) => (at === index ? sum : sum + value), 0);
  const least = Math.min(100, old, available / 3);
  const wanted = Number.isFinite(width) ? width : old;
  const next = widths.slice();
  next[index] = Math.max(least, Math.min(Math.max(least, available - others), wanted));
  return { fractions: normalizeColumnFractions(next.map((value) => value / available)) };
}
