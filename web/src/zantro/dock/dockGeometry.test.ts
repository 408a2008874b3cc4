import { describe, expect, it } from "vitest";
import {
  canvasExtent,
  canvasPointOf,
  clampCanvasCoordinate,
  clampHandleSize,
  edgeScrollStep,
  rectOverlaps,
  terminalShareAt,
  zoneAtPoint,
  type ZoneRects,
} from "./canvasToolGeometry";
import {
  columnIndexAt,
  dockColumnsTemplate,
  normalizeColumnFractions,
  parseGridColumns,
  resizeDockColumn,
} from "./dockColumns";
import { layoutSlotZones, layoutTopRow } from "./dockLayout";
import { dockPlacement, type DockRect } from "./dockPlacement";
import type { WorkspacePanelPlacement } from "../workspace/workspacePanels";

const rect = (left: number, top: number, width: number, height: number): DockRect => ({ left, top, width, height });
const overlapping = (a: DockRect, b: DockRect) =>
  a.left < b.left + b.width && a.left + a.width > b.left && a.top < b.top + b.height && a.top + a.height > b.top;

describe("slot finding", () => {
  it.each([
    ["empty zone: the wanted place", rect(40, 10, 100, 50), { width: 500, height: 100 }, [], rect(40, 10, 100, 50)],
    ["clamped into the zone", rect(900, 90, 100, 50), { width: 500, height: 100 }, [], rect(400, 50, 100, 50)],
    ["too wide for the zone", rect(0, 0, 900, 50), { width: 500, height: 100 }, [], rect(0, 0, 500, 50)],
    ["beside a full-height panel", rect(0, 0, 330, 120), { width: 700, height: 120 }, [rect(0, 0, 320, 120)], rect(320, 0, 330, 120)],
    ["below it when it does not fit beside", rect(0, 0, 330, 120), { width: 600, height: 120 }, [rect(0, 0, 320, 120)], rect(0, 120, 330, 120)],
    ["a zone of no height keeps the wanted height", rect(0, 0, 100, 300), { width: 288, height: 0 }, [], rect(0, 0, 100, 300)],
  ])("%s", (_name, wanted, area, placed, expected) => {
    expect(dockPlacement(wanted, area, placed)).toEqual(expected);
  });

  it("never overlaps, however many panels want the same place", () => {
    const placed: DockRect[] = [];
    for (let index = 0; index < 12; index++) {
      const slot = dockPlacement(rect(20, 10, 90 + index * 7, 40 + (index % 3) * 15), { width: 400, height: 120 }, placed);
      for (const other of placed) expect(overlapping(slot, other), JSON.stringify([slot, other])).toBe(false);
      placed.push(slot);
    }
  });

  it("respects the gap and falls back to the left edge below the lowest", () => {
    const placed = [rect(0, 0, 100, 100)];
    expect(dockPlacement(rect(0, 0, 100, 100), { width: 150, height: 100 }, placed, 10)).toEqual(rect(0, 110, 100, 100));
  });
});

describe("canvas-top columns", () => {
  it.each([
    [[0, 1, 1], [1 / 3, 1 / 3, 1 / 3]],
    [[1, 1], [1 / 3, 1 / 3, 1 / 3]],
    ["x", [1 / 3, 1 / 3, 1 / 3]],
    [[1, Number.MAX_VALUE, Number.MAX_VALUE], [1 / 3, 1 / 3, 1 / 3]],
    [[0.5, 0.3, 0.2], [0.5, 0.3, 0.2]],
    [[2, 1, 1], [0.5, 0.25, 0.25]],
  ])("%j normalises to %j", (value, expected) => {
    const got = normalizeColumnFractions(value);
    got.forEach((fraction, index) => expect(fraction).toBeCloseTo(expected[index], 10));
  });

  it("floors tiny columns at 0.02 before dividing by the sum", () => {
    const [a, b, c] = normalizeColumnFractions([0.01, 1, 1]);
    expect(a).toBeCloseTo(0.0197, 4);
    expect(b).toBeCloseTo(0.4901, 4);
    expect(c).toBeCloseTo(0.4901, 4);
  });

  it("writes the grid template with six decimals", () => {
    expect(dockColumnsTemplate([0.5, 0.3, 0.2])).toBe(
      "minmax(0, calc(50.000000% - 12.000000px)) minmax(0, calc(30.000000% - 7.200000px)) minmax(0, calc(20.000000% - 4.800000px)) minmax(0, 1fr)",
    );
  });

  it("reads computed columns only when four tracks start with three positive ones", () => {
    expect(parseGridColumns("300px 200.5px 100px 0px")).toEqual([300, 200.5, 100]);
    expect(parseGridColumns("300px 200px 100px")).toBeNull();
    expect(parseGridColumns("300px 0px 100px 0px")).toBeNull();
    expect(parseGridColumns("none")).toBeNull();
  });

  it("finds the column nearest a frame's left edge", () => {
    expect(columnIndexAt([300, 300, 300], 0)).toBe(0);
    expect(columnIndexAt([300, 300, 300], 308)).toBe(1);
    expect(columnIndexAt([300, 300, 300], 616)).toBe(2);
    expect(columnIndexAt([300, 300, 300], 154)).toBe(0); // a tie goes to the lower index
  });

  it("resizes one column within its floor and the room the others leave", () => {
    // A row of 924 px: 900 px for the columns after three 8 px gaps.
    const grow = resizeDockColumn([200, 300, 300], 0, 250, 924);
    expect("fractions" in grow && grow.fractions.map((f) => Math.round(f * 900))).toEqual([250, 300, 300]);
    const full = resizeDockColumn([200, 300, 300], 0, 400, 924);
    expect("fractions" in full && full.fractions.map((f) => Math.round(f * 900))).toEqual([300, 300, 300]);
    const shrink = resizeDockColumn([300, 300, 300], 1, 10, 924);
    expect("fractions" in shrink && shrink.fractions.map((f) => Math.round(f * 900))).toEqual([300, 100, 300]);
    const capped = resizeDockColumn([200, 200, 200], 2, 5000, 924);
    expect("fractions" in capped && capped.fractions.map((f) => Math.round(f * 900))).toEqual([200, 200, 500]);
  });

  it.each([
    [[300, 0, 300], 0, 924],
    [[300, 300, 300], 3, 924],
    [[300, 300, Number.NaN], 0, 924],
    [[300, 300, 300], 0, Number.NaN],
  ])("refuses %j at %d in %d", (widths, index, zone) => {
    expect(resizeDockColumn(widths, index, 200, zone)).toEqual({ error: "Invalid dock dimensions." });
  });
});

describe("canvas geometry", () => {
  it.each([
    [-5, 0],
    [12.5, 12.5],
    [2_000_000, 1_000_000],
    [Number.NaN, 0],
    [Number.POSITIVE_INFINITY, 0],
  ])("clamps %d to %d", (value, expected) => {
    expect(clampCanvasCoordinate(value)).toBe(expected);
  });

  it("places a dragged frame relative to the surface", () => {
    expect(canvasPointOf({ x: 500, y: 300 }, { x: 20, y: 10 }, { left: 300, top: 100 })).toEqual({ x: 180, y: 190 });
    expect(canvasPointOf({ x: 10, y: 10 }, { x: 20, y: 10 }, { left: 300, top: 100 })).toEqual({ x: 0, y: 0 });
  });

  it("lets the canvas reach past the furthest panel", () => {
    expect(canvasExtent([])).toEqual({ width: 0, height: 0 });
    expect(canvasExtent([{ x: 2000, y: 10, width: 400, height: 200 }, { x: -50, y: 900, width: 100, height: 100 }])).toEqual({
      width: 3200,
      height: 1600,
    });
  });

  const box = { left: 100, top: 100, right: 900, bottom: 700 };
  it.each([
    [{ x: 500, y: 400 }, { x: 0, y: 0 }],
    [{ x: 100, y: 400 }, { x: -19.2, y: 0 }],
    [{ x: 80, y: 400 }, { x: -24, y: 0 }],
    [{ x: 890, y: 690 }, { x: 13.2, y: 13.2 }],
    [{ x: 70, y: 400 }, null],
    [{ x: 500, y: 725 }, null],
  ])("edge scroll at %j is %j", (pointer, expected) => {
    const step = edgeScrollStep(pointer, box);
    if (expected === null) expect(step).toBeNull();
    else {
      expect(step!.x).toBeCloseTo(expected.x, 6);
      expect(step!.y).toBeCloseTo(expected.y, 6);
    }
  });

  const zones: ZoneRects = {
    "canvas-top": { left: 300, top: 200, right: 1200, bottom: 200 },
    strip: { left: 300, top: 0, right: 1200, bottom: 44 },
    "upper-left": { left: 0, top: 44, right: 600, bottom: 160 },
    "upper-right": { left: 600, top: 44, right: 1200, bottom: 160 },
    "lower-left": { left: 0, top: 700, right: 288, bottom: 700 },
  };
  it.each([
    [{ x: 500, y: 192 }, "canvas-top"],
    [{ x: 500, y: 191 }, null],
    [{ x: 500, y: 243 }, "canvas-top"],
    [{ x: 500, y: 244 }, null],
    [{ x: 1200, y: 210 }, null],
    [{ x: 400, y: 10 }, "strip"],
    [{ x: 599, y: 100 }, "upper-left"],
    [{ x: 600, y: 100 }, "upper-right"],
    [{ x: 100, y: 660 }, "lower-left"],
    [{ x: 100, y: 659 }, null],
    [{ x: 100, y: 700 }, null],
  ])("a pointer at %j drops into %s", (pointer, expected) => {
    expect(zoneAtPoint(pointer, zones)).toBe(expected);
  });

  it.each([
    [{ width: 300, height: 20 }, { width: 300, height: 54 }],
    [{ width: 40, height: 80.4 }, { width: 100, height: 80 }],
    [{ width: 900, height: 900 }, { width: 500, height: 120 }],
  ])("handle size %j becomes %j", (wanted, expected) => {
    expect(clampHandleSize(wanted, { maxWidth: 500, maxHeight: 120 }, { width: 260 }, true)).toEqual(expected);
  });

  it("keeps the width of a height-only handle and raises tiny limits to the minimums", () => {
    expect(clampHandleSize({ width: 900, height: 10 }, { maxWidth: 20, maxHeight: 20 }, { width: 260 }, false)).toEqual({
      width: 260,
      height: 54,
    });
    expect(clampHandleSize({ width: 900, height: 900 }, { maxWidth: 20, maxHeight: 20 }, { width: 260 }, true)).toEqual({
      width: 100,
      height: 54,
    });
  });

  it("takes the terminal share from the pointer over the sidebar", () => {
    expect(terminalShareAt(500, { top: 100, bottom: 900 }, 36)).toBeCloseTo(45.5, 6);
  });

  it.each([
    [{ left: 0, top: 0, right: 10, bottom: 10 }, true],
    [{ left: 100, top: 0, right: 110, bottom: 10 }, false],
    [{ left: 5, top: 5, right: 5, bottom: 10 }, false],
    [{ left: -10, top: -10, right: 1, bottom: 1 }, true],
  ])("frame %j overlaps the container: %s", (frame, expected) => {
    expect(rectOverlaps(frame, { left: 0, top: 0, right: 100, bottom: 100 })).toBe(expected);
  });
});

describe("docked layout", () => {
  const at = (id: string, mode: WorkspacePanelPlacement["mode"], extra: Partial<WorkspacePanelPlacement> = {}) =>
    ({ id, mode, x: 0, y: 0, ...extra }) as WorkspacePanelPlacement;
  const input = (placement: WorkspacePanelPlacement, width: number, height: number) => ({ placement, size: { width, height } });

  it("puts a full-height Counter beside Search in a wide upper zone and below it in a narrow one", () => {
    const inputs = [input(at("search", "upper-left"), 320, 66), input(at("counter", "upper-left"), 330, 88)];
    const wide = layoutSlotZones(inputs, { "upper-left": { width: 700, height: 120 } }).frames;
    expect(wide.get("search")).toMatchObject({ left: 0, top: 0, width: 320, height: 120, maxWidth: 700, maxHeight: 120 });
    expect(wide.get("counter")).toMatchObject({ left: 320, top: 0, width: 330, height: 120, maxWidth: 380 });
    const narrow = layoutSlotZones(inputs, { "upper-left": { width: 600, height: 120 } }).frames;
    expect(narrow.get("counter")).toMatchObject({ left: 0, top: 120, height: 120 });
  });

  it("lays a zone whose frames run past its bottom out beside its scrollbar, and a zone that never scrolls across", () => {
    const inputs = [input(at("search", "upper-left"), 320, 66), input(at("counter", "upper-left", { dockX: 330 }), 330, 88)];
    const fits = layoutSlotZones(inputs, { "upper-left": { width: 720, height: 116, scrollbar: 21 } }).frames;
    expect(fits.get("counter")).toMatchObject({ left: 330, top: 0, maxWidth: 390 });
    // Stacked, the zone scrolls: its scrollbar takes 21 of the 550 px.
    const stacked = layoutSlotZones(inputs, { "upper-left": { width: 550, height: 90, scrollbar: 21 } }).frames;
    expect(stacked.get("search")).toMatchObject({ left: 0, top: 0, width: 320, maxWidth: 529 });
    expect(stacked.get("counter")).toMatchObject({ left: 529 - 330, top: 90, width: 330, maxWidth: 330 });
    const strip = [input(at("search", "strip"), 320, 66), input(at("counter", "strip", { dockX: 330 }), 330, 88)];
    expect(layoutSlotZones(strip, { strip: { width: 550, height: 44 } }).frames.get("counter")).toMatchObject({ left: 550 - 330, top: 44 });
    const lower = layoutSlotZones([input(at("reports", "lower-left"), 300, 200)], { "lower-left": { width: 288, height: 120, scrollbar: 21 } });
    expect(lower.frames.get("reports")).toMatchObject({ width: 267, height: 200 });
    expect(lower.lowerContentHeight).toBe(200);
  });

  it("keeps stored heights outside the upper zones, folds collapsed panels and skips missing zones", () => {
    const { frames } = layoutSlotZones(
      [
        input(at("search", "strip", { dockX: 500 }), 320, 66),
        input(at("plugin:x", "upper-right", { collapsed: true }), 480, 240),
        input(at("counter", "upper-left"), 330, 88),
        input(at("reports", "float"), 290, 238),
      ],
      { strip: { width: 900, height: 44 }, "upper-right": { width: 600, height: 120 } },
    );
    expect(frames.get("search")).toMatchObject({ left: 500, top: 0, height: 44 });
    expect(frames.get("plugin:x")).toMatchObject({ height: 32 });
    expect(frames.has("counter")).toBe(false);
    expect(frames.has("reports")).toBe(false);
  });

  it("lets the lower-left space grow with a tall panel, and the lone terminal fill it", () => {
    const grown = layoutSlotZones([input(at("reports", "lower-left"), 260, 300)], { "lower-left": { width: 288, height: 0 } });
    expect(grown.frames.get("reports")).toMatchObject({ top: 0, height: 300, maxHeight: null, fills: false });
    expect(grown.lowerContentHeight).toBe(300);
    const terminal = layoutSlotZones([input(at("ai-terminal", "lower-left"), 330, 340)], { "lower-left": { width: 288, height: 310 } });
    expect(terminal.frames.get("ai-terminal")).toMatchObject({ fills: true });
    const shared = layoutSlotZones(
      [input(at("ai-terminal", "lower-left"), 330, 340), input(at("reports", "lower-left"), 260, 62)],
      { "lower-left": { width: 288, height: 310 } },
    );
    expect(shared.frames.get("ai-terminal")).toMatchObject({ fills: false, width: 288, height: 340 });
  });

  it("orders the canvas-top row by dockX, three to a row, with the scenario analyzer across", () => {
    const rows = layoutTopRow(
      [
        { placement: at("counter", "canvas-top", { dockX: 300.4 }), docked: undefined, defaultHeight: 88 },
        { placement: at("search", "canvas-top", { dockX: 10 }), docked: { width: 1, height: 700, userHeight: true }, defaultHeight: 66 },
        { placement: at("plugin:scenario-analyzer", "canvas-top", { dockX: 20 }), docked: undefined, defaultHeight: 240 },
        { placement: at("reports", "canvas-top", { dockX: 50, collapsed: true }), docked: undefined, defaultHeight: 62 },
        { placement: at("currency", "canvas-top", { dockX: 900 }), docked: { width: 1, height: 500 }, defaultHeight: 62 },
        { placement: at("selection", "canvas-top", { dockX: 950 }), docked: undefined, defaultHeight: 62 },
        { placement: at("agent-wallets", "canvas-top", { dockX: 990 }), docked: undefined, defaultHeight: 460, reportedHeight: 301 },
      ],
      1000,
    );
    expect([...rows.entries()]).toEqual([
      ["search", { order: 10, column: 1, height: 500 }],
      ["plugin:scenario-analyzer", { order: 20, column: "1 / -1", height: 240 }],
      ["counter", { order: 300, column: 2, height: 88 }],
      ["currency", { order: 900, column: 3, height: 62 }],
      ["selection", { order: 950, column: 1, height: 62 }],
      ["agent-wallets", { order: 990, column: 2, height: 301 }],
    ]);
  });
});
