import { describe, expect, it } from "vitest";
import { defaultProjectState, normalizeProjectState } from "./projectDocument";

const header = { schema: "vorlix-zantro", version: 1 };

function normalize(fields: Record<string, unknown>) {
  return normalizeProjectState(JSON.stringify({ ...header, ...fields }));
}

describe("normalizeProjectState", () => {
  it.each([
    ["another schema", { schema: "Vorlix-Zantro", version: 1 }],
    ["version 2", { schema: "vorlix-zantro", version: 2 }],
    ["version as text", { schema: "vorlix-zantro", version: "1" }],
  ])("refuses %s", (_, document) => {
    expect(() => normalizeProjectState(JSON.stringify(document))).toThrow("Unsupported Zantro project format.");
  });

  it.each(["[]", "null", "7"])("refuses the non-object document %s", (text) => {
    expect(() => normalizeProjectState(text)).toThrow("Unsupported Zantro project format.");
  });

  it("passes the parser's error on for text that is not JSON", () => {
    expect(() => normalizeProjectState("{")).toThrow(SyntaxError);
  });

  it("fills what the stored document lacks and keeps unknown fields", () => {
    const state = normalize({ items: [], explorer: { folders: "x", stray: 1 }, canvas: { canvases: [] }, extra: { a: 1 } });
    expect(state.notes).toEqual({});
    expect(state.items).toEqual({});
    expect(state.explorer).toEqual({ folders: [], folderItems: {} });
    expect(state.canvas).toEqual({
      activeCanvasId: "canvas-1",
      canvases: [{ id: "canvas-1", name: "Canvas 1", topZ: 1, cards: [] }],
    });
    expect(state.extra).toEqual({ a: 1 });
    expect(Object.keys(state)).toEqual([
      "schema",
      "version",
      "sources",
      "items",
      "explorer",
      "canvas",
      "drafts",
      "notes",
      "updatedAt",
      "extra",
    ]);
  });

  it("keeps stored content as it is", () => {
    const canvases = [{ id: "c", name: "Mine", topZ: 3, cards: [] }];
    const state = normalize({
      sources: [{ id: "bitcoin:bc1" }],
      notes: { a: "n" },
      canvas: { activeCanvasId: "elsewhere", canvases },
      explorer: { folders: [{ id: "f" }], folderItems: { f: ["a"] } },
      updatedAt: 1234,
    });
    expect(state.sources).toEqual([{ id: "bitcoin:bc1" }]);
    expect(state.notes).toEqual({ a: "n" });
    // The active canvas is not checked against the list.
    expect(state.canvas).toEqual({ activeCanvasId: "elsewhere", canvases });
    expect(state.explorer.folderItems).toEqual({ f: ["a"] });
    expect(state.updatedAt).toBe(1234);
  });

  it.each([0, "soon", null, undefined])("stamps the time now when updatedAt is %s", (updatedAt) => {
    const before = Date.now();
    expect(normalize({ updatedAt }).updatedAt).toBeGreaterThanOrEqual(before);
  });
});

describe("defaultProjectState", () => {
  it("is one empty canvas and nothing else", () => {
    const state = defaultProjectState();
    expect(state.canvas.canvases.map((canvas) => canvas.name)).toEqual(["Canvas 1"]);
    expect(normalizeProjectState(JSON.stringify(state))).toEqual(state);
  });
});
