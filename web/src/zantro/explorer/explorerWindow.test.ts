import { describe, expect, it } from "vitest";
import { evenOffsets, rowsInBand, windowPieces } from "./explorerWindow";

describe("rowsInBand", () => {
  const rows = evenOffsets(100, 30); // 100 rows of 30 px: 0 .. 3000
  it.each([
    ["the list starts at the view's top", 0, { top: 0, bottom: 300 }, 0, { start: 0, end: 10 }],
    ["a margin draws ahead on both sides", 0, { top: 600, bottom: 900 }, 60, { start: 18, end: 32 }],
    ["a row cut by the view's edge counts", 0, { top: 615, bottom: 645 }, 0, { start: 20, end: 22 }],
    ["scrolled so the list began far above", -2700, { top: 0, bottom: 500 }, 0, { start: 90, end: 100 }],
    ["the list lies below the view", 800, { top: 0, bottom: 700 }, 50, { start: 0, end: 0 }],
    ["the list lies above the view", -4000, { top: 0, bottom: 700 }, 0, { start: 0, end: 0 }],
  ])("%s", (_, listTop, band, margin, expected) => {
    expect(rowsInBand(rows, listTop, band, margin)).toEqual(expected);
  });

  it("follows rows of different heights (an open case with its branch)", () => {
    const offsets = [0, 29, 29 + 29 * 6, 29 * 8, 29 * 9];
    expect(rowsInBand(offsets, 0, { top: 100, bottom: 120 }, 0)).toEqual({ start: 1, end: 2 });
    expect(rowsInBand(offsets, 0, { top: 29 * 7, bottom: 29 * 8 + 1 }, 0)).toEqual({ start: 2, end: 4 });
  });
});

describe("windowPieces", () => {
  it("stands spacers in for the rows not drawn and keeps the list's height", () => {
    const offsets = evenOffsets(50, 100);
    const pieces = windowPieces(offsets, [{ start: 10, end: 15 }, { start: 40, end: 41 }], 6);
    expect(pieces).toEqual([
      { kind: "gap", start: 0, end: 10, height: 994 },
      { kind: "rows", start: 10, end: 15 },
      { kind: "gap", start: 15, end: 40, height: 2494 },
      { kind: "rows", start: 40, end: 41 },
      { kind: "gap", start: 41, end: 50, height: 894 },
    ]);
  });

  it("merges ranges that touch or overlap and clamps them to the list", () => {
    const offsets = evenOffsets(10, 29);
    expect(windowPieces(offsets, [{ start: 4, end: 8 }, { start: -3, end: 2 }, { start: 2, end: 5 }, { start: 9, end: 20 }])).toEqual([
      { kind: "rows", start: 0, end: 8 },
      { kind: "gap", start: 8, end: 9, height: 29 },
      { kind: "rows", start: 9, end: 10 },
    ]);
  });
});
