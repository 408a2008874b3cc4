import { describe, expect, it } from "vitest";
import { defaultProjectState, type ZantroItem } from "../projectDocument";
import { addCanvasCard } from "./canvasCardActions";

const item = (id: string, vorlixKind: string | null = null) => ({ id, sourceId: "s", vorlixKind }) as ZantroItem;

describe("addCanvasCard", () => {
  it("places new cards in a cycle of five with rising z and the object type of the item kind", () => {
    let state = defaultProjectState();
    const kinds = [null, "case", "grid9", "layout", "suitcase", "album", "mystery"];
    kinds.forEach((kind, index) => {
      state = addCanvasCard(state, item(`i${index}`, kind));
    });
    const cards = state.canvas.canvases[0].cards;
    expect(cards.map((card) => [card.id, card.objectType, card.x, card.y, card.z, card.scale])).toEqual([
      ["card-i0", "ordinal", 24, 24, 2, 1],
      ["card-i1", "case", 52, 48, 3, 1],
      ["card-i2", "grid", 80, 72, 4, 1],
      ["card-i3", "grid", 108, 96, 5, 1],
      ["card-i4", "suitcase", 136, 120, 6, 1],
      ["card-i5", "album", 24, 24, 7, 1],
      ["card-i6", "ordinal", 52, 48, 8, 1],
    ]);
    expect(state.canvas.canvases[0].topZ).toBe(8);
  });

  it("takes a given position and changes nothing for an item already on the canvas or without an active canvas", () => {
    const placed = addCanvasCard(defaultProjectState(), item("a"), { x: 300, y: 40 });
    expect(placed.canvas.canvases[0].cards[0]).toMatchObject({ x: 300, y: 40 });
    expect(addCanvasCard(placed, item("a"))).toBe(placed);
    const orphan = { ...placed, canvas: { ...placed.canvas, activeCanvasId: "gone" } };
    expect(addCanvasCard(orphan, item("b"))).toBe(orphan);
  });
});
