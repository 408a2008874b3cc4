import { describe, expect, it } from "vitest";
import {
  albumPageWindow,
  albumStep,
  builtInGridSlots,
  caseBackFontPx,
  caseFirstSlot,
  cardShowsDraftPreview,
  chooseBuiltInGrid,
  closedAlbum,
  defaultSuitcaseSettings,
  draftBadgeFontPx,
  draftPreviewSize,
  flipCardGeometry,
  flipDragAngle,
  flipReleaseAngle,
  layoutSlots,
  lidDragAngle,
  lidSnapAngle,
  readAlbumSettings,
  readSuitcaseSettings,
  shelfWindow,
  specBoard,
  storageSlot,
  type AlbumAction,
} from "./runtimeGeometry";

describe("built-in grids", () => {
  it.each([
    ["grid4", null, undefined, 4],
    ["layout", null, undefined, 4], // no count at all counts as 0
    ["layout", 4, undefined, 4],
    ["layout", 5, undefined, 9],
    ["grid9", 30, undefined, 9],
    ["grid9", 3, undefined, 4], // a known count still decides first
    ["grid9", null, undefined, 9], // without any count the kind decides
    ["grid16", null, null, 16],
    ["layout", 12, undefined, 16],
    ["layout", null, { slotCount: 9 }, 9],
    ["layout", 16, { slotCount: 3 }, 16], // the item's count wins over the spec's
  ])("kind %s with slot count %s and spec %j uses %i slots", (kind, count, spec, slots) => {
    expect(chooseBuiltInGrid(kind, count, spec).slots).toBe(slots);
  });

  it("counts slots row by row with each grid's offset and step", () => {
    const sixteen = builtInGridSlots(chooseBuiltInGrid("layout", 12, null));
    expect(sixteen).toHaveLength(16);
    // Slot 12: fourth column, third row.
    expect(sixteen[11]).toEqual({ x: 104 + 3 * 996, y: 104 + 2 * 996, w: 900, h: 900, slot: 12 });
    const four = builtInGridSlots(chooseBuiltInGrid("grid4", null, null));
    expect(four.map((slot) => [slot.x, slot.y])).toEqual([
      [80, 80],
      [1068, 80],
      [80, 1068],
      [1068, 1068],
    ]);
    expect(builtInGridSlots(chooseBuiltInGrid("grid9", null, null))[4]).toMatchObject({ x: 1086, y: 1086 });
  });

  it("a layout with spec slots uses them and the spec's board, skipping broken slots", () => {
    const spec = {
      layout: {
        width: 1000,
        slots: [
          { x: 0, y: 0, w: 10, h: 10, id: "7" },
          { x: 1, y: 1, w: 0, h: 5 },
        ],
      },
      height: 500,
    };
    const { slots, board } = layoutSlots("layout", 12, spec);
    expect(board).toEqual({ width: 1000, height: 500 });
    expect(slots).toEqual([{ x: 0, y: 0, w: 10, h: 10, slot: 7 }, null]);
    expect(layoutSlots("layout", 12, null).board).toEqual({ width: 4096, height: 4096 });
  });
});

describe("the spec's first slot and board", () => {
  const slot = (extra: object) => ({ x: 10, y: 20, w: 30, h: 40, ...extra });
  it.each([
    ["own slots first", { slots: [slot({ slot: 1 })], spec: { slots: [slot({ slot: 2 })] } }, 1],
    [
      "then the inner spec's",
      { slots: [], spec: { slots: [slot({ slot: 2 })] }, layout: { slots: [slot({ slot: 3 })] } },
      2,
    ],
    ["then the layout's", { layout: { slots: [slot({ slot: 3 })] } }, 3],
    ["index when no slot", { slots: [slot({ index: 5 })] }, 5],
    ["id as a number", { slots: [slot({ id: "9" })] }, 9],
    ["position when nothing names it", { slots: [slot({ id: "north" })] }, 1],
  ])("%s", (_name, spec, number) => {
    expect(caseFirstSlot(spec)?.slot.slot).toBe(number);
  });

  it("reads width and height under either name and refuses non-finite values", () => {
    expect(caseFirstSlot({ slots: [{ x: 1, y: 2, width: 3, height: 4 }] })?.slot).toMatchObject({ w: 3, h: 4 });
    expect(caseFirstSlot({ slots: [{ x: "1", y: 2, w: 3, h: 4 }] })).toBeNull();
    expect(caseFirstSlot({ slots: [{ x: 1, y: 2, w: 3, h: Infinity }] })).toBeNull();
    expect(caseFirstSlot({})).toBeNull();
    expect(caseFirstSlot(null)).toBeNull();
  });

  it.each([
    [
      { layout: { width: 100, height: 200 }, width: 1, height: 2 },
      { width: 100, height: 200 },
    ],
    [
      { layout: { width: 100 }, width: 1, height: 2 },
      { width: 100, height: 2 },
    ],
    [
      { width: 1, height: 2 },
      { width: 1, height: 2 },
    ],
    [{}, { width: 1726, height: 1726 }],
  ])("board of %j is %j", (spec, board) => {
    expect(specBoard(spec, 1726)).toEqual(board);
  });
});

describe("suitcase", () => {
  const settings = defaultSuitcaseSettings;

  it.each([
    [1, { x: 203, y: 1010 + 11 * 55.6363636364, row: 0, column: 0, z: 200 }],
    [12, { x: 203, y: 1010, row: 11, column: 0, z: 211 }],
    [13, { x: 613, y: 1010 + 11 * 55.6363636364, row: 0, column: 1, z: 200 }], // bottom of the second column
    [48, { x: 1448, y: 1010, row: 11, column: 3 }],
  ])("child %i stands at %j", (k, expected) => {
    expect(storageSlot(k, settings)).toMatchObject({ ...expected, w: 400, h: 70 });
  });

  it("draws no child past the fourth column, nor numbers below 1", () => {
    expect(storageSlot(49, settings)).toBeNull();
    expect(storageSlot(0, settings)).toBeNull();
    expect(storageSlot(3, { ...settings, rows: 2, xCols: [1] })).toBeNull();
  });

  it("reads its settings from the spec's runtime, keeping defaults for what is missing or bad", () => {
    const read = readSuitcaseSettings({
      runtime: { lid: { hingeY: 900 }, shelf: { virtualWindow: 0 }, storage: { rows: 6, xCols: [1, "x"] } },
    });
    expect(read).toMatchObject({ hingeY: 900, closedAngle: -180, virtualWindow: 1, rows: 6, xCols: settings.xCols });
    expect(readSuitcaseSettings(null)).toEqual(settings);
  });

  it.each([
    [-180, -60, -120], // upward drag opens, one degree per pixel
    [-180, 30, -180], // cannot go past closed
    [-10, -50, 0], // nor past open
  ])("lid from %i dragged by %i px stands at %i", (start, dy, angle) => {
    expect(lidDragAngle(start, dy, settings)).toBe(angle);
  });

  it.each([
    [-91, -180],
    [-90, 0], // the middle snaps open
    [-89, 0],
    [-180, -180],
  ])("lid released at %i snaps to %i", (angle, snapped) => {
    expect(lidSnapAngle(angle, settings)).toBe(snapped);
  });

  it.each([
    [0, 48, 10, { start: 0, end: 10 }],
    [736 * 20, 48, 10, { start: 16, end: 26 }],
    [736 * 47, 48, 10, { start: 38, end: 48 }],
    [736 * 2, 3, 10, { start: 0, end: 3 }],
    [736 * 5 + 300, 48, 1, { start: 5, end: 6 }],
    [0, 0, 10, { start: 0, end: 0 }],
  ])("shelf scrolled to %i with %i children and window %i draws %j", (scroll, count, size, window) => {
    expect(shelfWindow(scroll, count, size)).toEqual(window);
  });
});

describe("album", () => {
  const run = (actions: AlbumAction[], pages: number) =>
    actions.reduce((state, action) => albumStep(state, action, pages), closedAlbum);

  it.each([
    [["toggle"], { open: true, page: 0 }],
    [["toggle", "next", "next", "next"], { open: true, page: 2 }], // stays on page three
    [["toggle", "previous"], { open: false, page: 0 }], // previous from page one closes
    [["toggle", "next", "toggle"], { open: false, page: 0 }],
    [["next"], { open: true, page: 0 }],
    [["previous"], { open: false, page: 0 }],
  ] as [AlbumAction[], object][])("with three pages %j ends at %j", (actions, state) => {
    expect(run(actions, 3)).toEqual(state);
  });

  it("draws only the window of pages around the current one", () => {
    const settings = readAlbumSettings({});
    expect(settings).toEqual({ before: 1, after: 1, turnAngle: -108, perspective: 1900 });
    expect(albumPageWindow({ open: true, page: 20 }, 40, settings)).toEqual({ start: 19, end: 22 });
    expect(albumPageWindow({ open: true, page: 0 }, 40, settings)).toEqual({ start: 0, end: 2 });
    expect(albumPageWindow(closedAlbum, 3, { ...settings, after: 5 })).toEqual({ start: 0, end: 3 });
    expect(readAlbumSettings({ runtime: { pages: { window: { before: 2 }, turnAngle: -90 } } })).toMatchObject({
      before: 2,
      after: 1,
      turnAngle: -90,
    });
  });
});

describe("flip card", () => {
  it.each([
    [0, 3, 180], // a click flips
    [0, 100, 0], // 80° snaps back
    [0, 150, 180], // 120° snaps over
    [180, -150, 0],
    [180, 4, 360],
    [0, -100, 0],
  ])("from %i°, a drag of %i px ends at %i°", (start, dx, angle) => {
    expect(flipReleaseAngle(start, dx, 0)).toBe(angle);
  });

  it("turns 0.8° per pixel while dragging", () => {
    expect(flipDragAngle(0, 100)).toBe(80);
    expect(flipDragAngle(180, -25)).toBe(160);
  });

  it("sizes the card, its corners and its thickness from the preview size", () => {
    const small = flipCardGeometry(400);
    expect(small.width).toBeCloseTo((1287 / 1726) * 400);
    expect(small.left).toBeCloseTo((400 - small.width) / 2);
    expect(small.radiusX).toBeCloseTo((47 / 1287) * small.width);
    expect(small.radiusY).toBeCloseTo((56 / 1726) * 400);
    expect(small.perspective).toBe(1200);
    expect(small.halfThickness).toBe(7); // at least 14 thick
    expect(small.faceDepth).toBe(7.5);
    expect(small.faceShift).toBeCloseTo((219 / 1726) * 400);
    expect(small.edgeStroke).toBeCloseTo(6 * (small.width / 1287));
    expect(small.edges.map((edge) => edge.depth)).toEqual(
      [-1, -0.8, -0.6, -0.4, -0.2, 0, 0.2, 0.4, 0.6, 0.8, 1].map((step) => expect.closeTo(step * 7, 9)),
    );
    expect(small.edges[5]).toMatchObject({ scale: 1.012, opacity: 0.99 });
    const large = flipCardGeometry(1000);
    expect(large.halfThickness).toBe(11); // at most 22 thick
    expect(large.perspective).toBe(2000);
    expect(large.edgeStroke).toBeCloseTo(9 * (large.width / 1287));
  });
});

describe("case faces and badges", () => {
  it.each([
    [100, 8],
    [320, 8],
    [400, 10],
    [720, 18],
  ])("the draft badge at %i px is %i px", (size, font) => {
    expect(draftBadgeFontPx(size)).toBeCloseTo(font);
  });

  it.each([
    [360, 10],
    [650, 10],
    [690, 10],
    [699, 10], // below 700 px the 2 px less always meets the 10 px floor
    [700, 11.9],
    [1000, 17],
  ])("the back box at %i px writes %f px", (size, font) => {
    expect(caseBackFontPx(size)).toBeCloseTo(font);
  });
});

describe("on a card", () => {
  it.each([
    [1, 178],
    [2, 360],
    [4, 720],
    [0, 1],
  ])("a card of scale %i hosts a preview of %i px", (scale, size) => {
    expect(draftPreviewSize(scale)).toBe(size);
  });

  it.each([
    ["case", 1, false],
    ["case", 2, true],
    ["layout", 1, true],
    ["suitcase", 1, true],
    ["album", 4, true],
  ])("a %s card at scale %i draws the preview: %s", (kind, scale, shown) => {
    expect(cardShowsDraftPreview(kind, scale)).toBe(shown);
  });
});
