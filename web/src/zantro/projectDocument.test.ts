import { afterEach, describe, expect, it, vi } from "vitest";
import {
  defaultProjectState,
  documentPieceChars,
  documentTextSliceMs,
  normalizeProjectState,
  projectDocumentPieces,
  type ProjectState,
  type ZantroItem,
} from "./projectDocument";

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

// Items of every shape a document may hold: ids the engine orders as
// integers, escapes, lone surrogates, missing and undefined fields, a date,
// nested lists, and values that are not objects at all.
function variedDocument(count: number): ProjectState {
  const items: Record<string, unknown> = {};
  for (let index = 0; index < count; index += 1) {
    const id = index % 4 === 0 ? String(count - index) : `item-${index} "\u00e9\n"`;
    items[id] = {
      id,
      sourceId: "s",
      name: `\u00dcn\u00efcode "${index}"\n\t\ud800 \u{1f600} </script>`,
      traits: [{ type: "t", value: index, frequency: index % 2 ? { count: index, total: 10 } : null }],
      rawThumbnail: index % 3 ? { key: `k${index}`, mime: "image/png", version: "1" } : null,
      number: index % 5 ? index * 1.5 : -0,
      gone: undefined,
      when: index % 7 ? undefined : new Date(1_700_000_000_000 + index),
    };
  }
  items.nullItem = null;
  items.textItem = "plain";
  items.missing = undefined;
  items.custom = { toJSON: () => ({ replaced: true }) };
  return {
    ...defaultProjectState(),
    items: items as Record<string, ZantroItem>,
    notes: { a: "x" },
    futureField: { nested: [1, null, [undefined]] },
    dropped: undefined,
  } as ProjectState;
}

const projectDocumentText = async (document: ProjectState, pause?: () => Promise<void>) =>
  (await projectDocumentPieces(document, pause)).join("");

describe("projectDocumentPieces", () => {
  afterEach(() => {
    vi.restoreAllMocks();
  });

  it("is byte for byte the text JSON.stringify gives, before and after items change", async () => {
    const first = variedDocument(60);
    expect(await projectDocumentText(first)).toBe(JSON.stringify(first));

    const ids = Object.keys(first.items);
    const items = { ...first.items } as Record<string, unknown>;
    items[ids[1]] = { ...(items[ids[1]] as object), name: "renamed" };
    delete items[ids[2]];
    items.added = { id: "added" };
    // The same item object under another id must not reuse the old member text.
    items.moved = items[ids[3]];
    const second = { ...first, items: items as Record<string, ZantroItem>, updatedAt: 5 };
    const text = await projectDocumentText(second);
    expect(text).toBe(JSON.stringify(second));
    expect(JSON.parse(text).items[ids[1]].name).toBe("renamed");
    expect(JSON.parse(text).items.moved).toEqual(JSON.parse(text).items[ids[3]]);
  });

  it("comes in pieces no longer than the bridge's, except a single member that is longer alone", async () => {
    const document = { ...variedDocument(4000), notes: { long: "n".repeat(documentPieceChars + 10) } } as ProjectState;
    const pieces = await projectDocumentPieces(document);
    expect(pieces.join("")).toBe(JSON.stringify(document));
    const longer = pieces.filter((piece) => piece.length > documentPieceChars);
    expect(longer).toEqual([`"notes":${JSON.stringify(document.notes)}`]);
    expect(pieces.length).toBeGreaterThan(2);
    // Pieces are filled up: no two neighbours would have fitted in one.
    for (let index = 1; index < pieces.length; index += 1) {
      expect(pieces[index - 1].length + pieces[index].length).toBeGreaterThan(documentPieceChars);
    }
  });

  it("writes again only the items a change replaced", async () => {
    const first = variedDocument(200);
    await projectDocumentText(first);
    const changedId = Object.keys(first.items)[10];
    const changed = { ...(first.items[changedId] as object), name: "changed" };
    const second = { ...first, items: { ...first.items, [changedId]: changed as ZantroItem } };
    const stringify = vi.spyOn(JSON, "stringify");
    // Values that are not objects have nothing to keep and are written each time.
    const itemObjects = new Set<unknown>(Object.values(second.items).filter((item) => typeof item === "object" && item));
    await projectDocumentText(second);
    const itemsWritten = stringify.mock.calls.filter(([value]) => itemObjects.has(value)).map(([value]) => value);
    expect(itemsWritten).toEqual([changed]);
  });

  it("gives the page a turn whenever a slice has run its time, and the text stays whole", async () => {
    const document = variedDocument(300);
    let clock = 0;
    vi.spyOn(performance, "now").mockImplementation(() => (clock += documentTextSliceMs));
    let turns = 0;
    const text = await projectDocumentText(document, async () => {
      turns += 1;
    });
    expect(text).toBe(JSON.stringify(document));
    // Every member and every 32 items look at the clock; each look past a slice is a turn.
    expect(turns).toBeGreaterThanOrEqual(Math.floor(300 / 32));
  });
});
