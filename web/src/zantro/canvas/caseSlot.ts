// The first slot of a case's spec and the board it is measured on, for
// placing the first member's picture on the case preview.
const caseBoard = 1726;

export interface CaseSlot {
  left: number;
  top: number;
  width: number;
  height: number;
}

function record(value: unknown): Record<string, unknown> | null {
  return typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : null;
}

function finite(...values: unknown[]): number | null {
  for (const value of values) if (typeof value === "number" && Number.isFinite(value)) return value;
  return null;
}

/** The slot in percent of the board, or null when the spec has no usable first slot. */
export function firstCaseSlot(spec: Record<string, unknown> | null): CaseSlot | null {
  if (!spec) return null;
  const inner = record(spec.spec);
  const layout = record(spec.layout);
  const lists = [spec.slots, inner?.slots, layout?.slots];
  const list = lists.find((candidate) => Array.isArray(candidate) && candidate.length > 0) as unknown[] | undefined;
  const slot = record(list?.[0]);
  if (!slot) return null;
  const x = finite(slot.x);
  const y = finite(slot.y);
  const w = finite(slot.w, slot.width);
  const h = finite(slot.h, slot.height);
  if (x === null || y === null || w === null || h === null) return null;
  const boardWidth = finite(layout?.width, spec.width) ?? caseBoard;
  const boardHeight = finite(layout?.height, spec.height) ?? caseBoard;
  return { left: (x / boardWidth) * 100, top: (y / boardHeight) * 100, width: (w / boardWidth) * 100, height: (h / boardHeight) * 100 };
}
