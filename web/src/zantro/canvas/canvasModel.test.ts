import { describe, expect, it } from "vitest";
import { defaultProjectState, type CanvasCard, type ProjectState, type ZantroItem } from "../projectDocument";
import {
  addCanvasCard,
  applyCanvasCardAction,
  cycleCardScale,
  defaultCardPosition,
  dropCardOnCanvas,
  objectTypeFor,
} from "./canvasCardActions";
import {
  drawnCards,
  dropPosition,
  idsInPolygon,
  idsInRectangle,
  lassoClick,
  resizeLabel,
  selectionRectangle,
  surfaceSize,
} from "./canvasGeometry";
import { addCanvas, chooseInPane, clampSplitShare, closeCanvas, onCanvas, pickSplitPanes, renameCanvas } from "./canvasSplitView";

function item(id: string, extra: Partial<ZantroItem> = {}): ZantroItem {
  return {
    id, sourceId: "s1", label: id, name: id, collection: null, number: null, mime: null, utxo: null, satpoint: null,
    offset: null, postage: null, vorlixSupported: false, vorlixKind: null, serial: null, slotCount: null, spec: null,
    composition: null, surfacePairs: [], rawThumbnail: null, compositionThumbnail: null, syncedAt: 0, ...extra,
  };
}

function card(itemId: string, z: number, extra: Partial<CanvasCard> = {}): CanvasCard {
  return { id: `card-${itemId}`, itemId, objectType: "ordinal", x: 10 * z, y: 10 * z, z, scale: 1, ...extra };
}

function twoCanvases(left: CanvasCard[], right: CanvasCard[]): ProjectState {
  const state = defaultProjectState();
  const ids = [...left, ...right].map((entry) => entry.itemId);
  return {
    ...state,
    sources: [{ id: "s1", label: "W", address: "bc1", enabled: true, color: "#fff", createdAt: 0 }],
    items: Object.fromEntries(ids.map((id) => [id, item(id)])),
    canvas: {
      activeCanvasId: "a",
      canvases: [
        { id: "a", name: "A", topZ: Math.max(1, ...left.map((entry) => entry.z)), cards: left },
        { id: "b", name: "B", topZ: Math.max(1, ...right.map((entry) => entry.z)), cards: right },
      ],
    },
  };
}

const cardsOf = (state: ProjectState, id: string) => state.canvas.canvases.find((canvas) => canvas.id === id)!.cards;

describe("placing cards", () => {
  it("fans new cards out in a cycle of five", () => {
    expect([0, 4, 5, 6].map(defaultCardPosition)).toEqual([
      { x: 24, y: 24 }, { x: 136, y: 120 }, { x: 24, y: 24 }, { x: 52, y: 48 },
    ]);
    let state = defaultProjectState();
    for (const id of ["1", "2", "3", "4", "5", "6", "7"]) state = addCanvasCard(state, item(id));
    const cards = state.canvas.canvases[0].cards;
    expect(cards.slice(5).map(({ x, y, z }) => ({ x, y, z }))).toEqual([{ x: 24, y: 24, z: 7 }, { x: 52, y: 48, z: 8 }]);
    expect(addCanvasCard(state, item("1"), { x: 500, y: 500 })).toBe(state);
  });

  it.each([
    ["case", "case"], ["grid4", "grid"], ["grid9", "grid"], ["grid16", "grid"], ["layout", "grid"],
    ["suitcase", "suitcase"], ["album", "album"], ["toString", "ordinal"], [null, "ordinal"],
  ])("object type of kind %s is %s", (kind, type) => {
    expect(objectTypeFor(item("x", { vorlixKind: kind }))).toBe(type);
  });
});

describe("card actions", () => {
  it("steps sizes up and down within 1, 2, 4; the menu cycles", () => {
    const state = twoCanvases([card("p", 1), card("q", 2, { scale: 2 }), card("r", 3, { scale: 4 })], []);
    const all = new Set(["card-p", "card-q", "card-r"]);
    const up = applyCanvasCardAction(state, "a", all, { kind: "resize", direction: "up" });
    expect(cardsOf(up, "a").map((entry) => entry.scale)).toEqual([2, 4, 4]);
    const down = applyCanvasCardAction(state, "a", all, { kind: "resize", direction: "down" });
    expect(cardsOf(down, "a").map((entry) => entry.scale)).toEqual([1, 1, 2]);
    expect(applyCanvasCardAction(state, "a", new Set(["card-r"]), { kind: "resize", direction: "up" })).toBe(state);
    expect(applyCanvasCardAction(state, "a", new Set(["card-p"]), { kind: "resize", direction: "down" })).toBe(state);
    expect(cardsOf(cycleCardScale(state, "a", "card-r"), "a")[2].scale).toBe(1);
    expect([1, 2, 4].map(resizeLabel)).toEqual(["Resize 2x", "Resize 4x", "Resize 1x"]);
  });

  it("moves five selected of which two are on the target: three move in z order, two stay", () => {
    const left = [card("e", 5), card("d", 4), card("c", 3), card("b", 2), card("a", 1)];
    const state = twoCanvases(left, [card("b", 7), card("d", 9)]);
    const moved = applyCanvasCardAction(state, "a", new Set(left.map((entry) => entry.id)), { kind: "move", targetCanvasId: "b" });
    expect(cardsOf(moved, "a").map((entry) => entry.itemId)).toEqual(["d", "b"]);
    const target = moved.canvas.canvases[1];
    expect(target.cards.slice(2).map(({ itemId, z, x }) => [itemId, z, x])).toEqual([["a", 10, 10], ["c", 11, 30], ["e", 12, 50]]);
    expect(target.topZ).toBe(12);
    const copied = applyCanvasCardAction(state, "a", new Set(["card-a"]), { kind: "copy", targetCanvasId: "b" });
    expect(cardsOf(copied, "a")).toHaveLength(5);
    for (const refused of ["a", "missing"]) {
      expect(applyCanvasCardAction(state, "a", new Set(["card-a"]), { kind: "move", targetCanvasId: refused })).toBe(state);
    }
    expect(applyCanvasCardAction(state, "a", new Set(["card-b"]), { kind: "copy", targetCanvasId: "b" })).toBe(state);
  });

  it("drops a dragged card on another canvas at the drop point; a refused copy snaps back to its origin", () => {
    const dragged = twoCanvases([card("a", 1, { x: 300, y: 300 })], [card("b", 1)]);
    const origin = { x: 10, y: 20 };
    const moved = dropCardOnCanvas(dragged, "a", "b", "card-a", { x: 70, y: 80 }, origin, "move");
    expect(cardsOf(moved, "a")).toEqual([]);
    expect(cardsOf(moved, "b")[1]).toMatchObject({ id: "card-a", x: 70, y: 80, z: 2 });
    const already = twoCanvases([card("a", 1, { x: 300, y: 300 })], [card("a", 1)]);
    const refused = dropCardOnCanvas(already, "a", "b", "card-a", { x: 70, y: 80 }, origin, "copy");
    expect(cardsOf(refused, "a")[0]).toMatchObject({ x: 10, y: 20 });
    expect(cardsOf(refused, "b")).toEqual(cardsOf(already, "b"));
    expect(dropCardOnCanvas(dragged, "a", "a", "card-a", { x: 1, y: 1 }, origin, "move")).toBe(dragged);
    expect(dropCardOnCanvas(dragged, "a", "zz", "card-a", { x: 1, y: 1 }, origin, "move")).toBe(dragged);
  });
});

describe("canvas geometry", () => {
  it("draws only cards whose item and source exist and which no draft holds; only those widen the surface", () => {
    const state = twoCanvases([card("a", 1), card("m", 2, { x: 5000 }), card("gone", 3)], []);
    state.items.orphan = item("orphan", { sourceId: "nobody" });
    state.canvas.canvases[0].cards.push(card("orphan", 4, { x: 9000 }));
    delete state.items.gone;
    state.drafts = { a: { rootId: "a", rootKind: "case", itemIds: ["m"] } };
    const drawn = drawnCards(state, state.canvas.canvases[0]);
    expect(drawn.map((entry) => entry.itemId)).toEqual(["a"]);
    expect(surfaceSize({ width: 1000, height: 700 }, drawn)).toEqual({ width: 1800, height: 1300 });
    expect(surfaceSize({ width: 100, height: 100 }, [card("z", 1, { x: 400, y: 50, scale: 2 })])).toEqual({
      width: 400 + 360 + 800, height: 50 + 440 + 600,
    });
  });

  it("centres a drop under the pointer but keeps 8 px from the corner", () => {
    expect(dropPosition({ x: 400, y: 500 }, { left: 100, top: 50 }, { left: 20, top: 30 })).toEqual({ x: 230, y: 370 });
    expect(dropPosition({ x: 105, y: 55 }, { left: 100, top: 50 }, { left: 0, top: 0 })).toEqual({ x: 8, y: 8 });
  });

  it("selects by rectangle and polygon on card centres", () => {
    const centres = new Map([["p", { x: 10, y: 10 }], ["q", { x: 50, y: 50 }], ["edge", { x: 20, y: 20 }]]);
    expect(selectionRectangle({ x: 0, y: 0 }, { x: 2, y: 50 })).toBeNull();
    expect(idsInRectangle(centres, selectionRectangle({ x: 20, y: 20 }, { x: 0, y: 0 })!)).toEqual(["p", "edge"]);
    const triangle = [{ x: 0, y: 0 }, { x: 100, y: 0 }, { x: 0, y: 100 }];
    expect(idsInPolygon(centres, triangle)).toEqual(["p", "edge"]);
    expect(idsInPolygon(centres, triangle.slice(0, 2))).toEqual([]);
  });

  it("adds polygon corners, skips tiny steps and closes near the first corner with three corners", () => {
    let step = lassoClick([], { x: 0, y: 0 });
    step = lassoClick(step.corners, { x: 1, y: 1 });
    expect(step.corners).toHaveLength(1);
    step = lassoClick(step.corners, { x: 100, y: 0 });
    step = lassoClick(step.corners, { x: 5, y: 5 });
    expect(step).toMatchObject({ closed: false });
    expect(step.corners).toHaveLength(3);
    expect(lassoClick(step.corners, { x: 8, y: 8 }).closed).toBe(true);
    expect(lassoClick(step.corners, { x: 0, y: 13 }).closed).toBe(false);
  });
});

describe("tabs and split view", () => {
  it.each([
    [["a", "b", "c"], "b", null, 0, ["b", "a"]],
    [["a", "b", "c"], "b", "c", 0, ["b", "c"]],
    [["a", "b", "c"], "b", "c", 1, ["c", "b"]],
    [["a", "b", "c"], "gone", "gone", 0, ["a", "b"]],
    [["a", "b"], "a", "a", 0, ["a", "b"]],
  ] as const)("panes of %j active %s remembered %s pane %i", (ids, active, remembered, pane, panes) => {
    expect(pickSplitPanes(ids, active, remembered, pane)).toEqual(panes);
  });

  it("swaps the panes when a pane chooses the other pane's canvas", () => {
    expect(chooseInPane(["a", "b"], 0, "b")).toBe("a");
    expect(chooseInPane(["a", "b"], 0, "c")).toBe("b");
    expect(chooseInPane(["a", "b"], 1, "a")).toBe("b");
  });

  it.each([[79 + 2, 80], [80, 80], [19, 20], [50.4, 50.4], [Number.NaN, 50], [Infinity, 50], ["x" as unknown as number, 50]])(
    "clamps the share %s to %s",
    (value, share) => expect(clampSplitShare(value)).toBe(share),
  );

  it("adds up to six canvases, closes to the one before, renames trimmed", () => {
    let state = defaultProjectState();
    for (let n = 2; n <= 7; n += 1) state = addCanvas(state, `c${n}`);
    expect(state.canvas.canvases.map((canvas) => canvas.name)).toEqual(["Canvas 1", "Canvas 2", "Canvas 3", "Canvas 4", "Canvas 5", "Canvas 6"]);
    expect(state.canvas.activeCanvasId).toBe("c6");
    expect(closeCanvas(state, "c6").canvas.activeCanvasId).toBe("c5");
    const first = closeCanvas({ ...state, canvas: { ...state.canvas, activeCanvasId: "canvas-1" } }, "canvas-1");
    expect(first.canvas.activeCanvasId).toBe("c2");
    expect(closeCanvas(state, "c3").canvas.activeCanvasId).toBe("c6");
    const single = defaultProjectState();
    expect(closeCanvas(single, "canvas-1")).toBe(single);
    expect(renameCanvas(state, "c2", "  ").canvas.canvases[1].name).toBe("Canvas");
    expect(renameCanvas(state, "c2", " Mine ").canvas.canvases[1].name).toBe("Mine");
  });

  it("places a drop on another canvas and keeps the active canvas", () => {
    const state = twoCanvases([], []);
    const placed = onCanvas(state, "b", (document) => addCanvasCard(document, item("x"), { x: 9, y: 9 }));
    expect(placed.canvas.activeCanvasId).toBe("a");
    expect(cardsOf(placed, "b")).toHaveLength(1);
    expect(onCanvas(placed, "b", (document) => addCanvasCard(document, item("x")))).toBe(placed);
  });
});
