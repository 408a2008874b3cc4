import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { defaultProjectState, type ProjectState, type ZantroItem } from "../projectDocument";
import { drainProjectSaves, installFakeProjectBackEnd } from "../testing/fakeProjectBackEnd";
import { removeFakeShell } from "../testing/fakeShell";

const idA = "a".repeat(64) + "i0";
const idB = "b".repeat(64) + "i1";
const idC = "c".repeat(64) + "i2";

function item(id: string, fields: Partial<ZantroItem> = {}): ZantroItem {
  return { id, sourceId: "bitcoin:bc1q", label: id.slice(0, 8), name: null, collection: null, ...fields } as ZantroItem;
}

function project(): ProjectState {
  const state = defaultProjectState();
  state.items = {
    [idA]: item(idA, { name: "Old A" }),
    [idB]: item(idB, { collection: "Keep", traits: [{ type: "Eyes", value: "Red" }] }),
    [idC]: item(idC, { chain: "ethereum" }),
    "ethereum:1:0xabc:1": item("ethereum:1:0xabc:1", { chain: "ethereum" }),
  };
  return state;
}

async function modules() {
  return { meta: await import("./importItemMetadataJson"), state: await import("../zantroState") };
}

const json = (value: unknown) => JSON.stringify(value);
let alerts: string[];

beforeEach(async () => {
  vi.resetModules();
  const backEnd = installFakeProjectBackEnd();
  backEnd.document = JSON.stringify(project());
  await (await import("../zantroState")).loadProjectState();
  alerts = [];
  vi.spyOn(window, "alert").mockImplementation((text) => void alerts.push(String(text)));
});

afterEach(async () => {
  await drainProjectSaves();
  removeFakeShell();
  vi.restoreAllMocks();
});

describe("metadata checks", () => {
  const entry = (fields: Record<string, unknown>) => json({ items: [{ inscriptionId: idA, name: "x" }, fields] });
  const long = (length: number) => "x".repeat(length);
  it.each([
    ["[]", "Expected a JSON object with an items array"],
    ["null", "Expected a JSON object with an items array"],
    [json({ schema: "other", items: [] }), "Unsupported metadata schema"],
    [json({ schema: null, items: [] }), "Unsupported metadata schema"],
    [json({}), "Metadata JSON must contain an items array (maximum 10,000 entries)"],
    [json({ items: {} }), "Metadata JSON must contain an items array (maximum 10,000 entries)"],
    [json({ items: Array(10_001).fill({ inscriptionId: idA, name: "x" }) }), "Metadata JSON must contain an items array (maximum 10,000 entries)"],
    [entry(null as never), "Invalid item at index 1"],
    [entry({ name: "x" }), "Invalid inscriptionId at index 1"],
    [entry({ inscriptionId: "ethereum:1:0xabc:1", name: "x" }), "Invalid inscriptionId at index 1"],
    [entry({ inscriptionId: "a".repeat(64) + "i1234567890123", name: "x" }), "Invalid inscriptionId at index 1"],
    [entry({ inscriptionId: idA.toUpperCase().replace("I", "i"), name: "x" }), `Duplicate inscriptionId: ${idA.toUpperCase().replace("I", "i")}`],
    [entry({ inscriptionId: idB, name: long(201) }), "Invalid name at index 1"],
    [entry({ inscriptionId: idB, name: null }), "Invalid name at index 1"],
    [entry({ inscriptionId: idB, collection: 5 }), "Invalid collection at index 1"],
    [entry({ inscriptionId: idB, traits: {} }), "Invalid traits at index 1"],
    [entry({ inscriptionId: idB, traits: Array(101).fill({ type: "a", value: 1 }) }), "Invalid traits at index 1"],
    [entry({ inscriptionId: idB, traits: [{ type: "  ", value: 1 }] }), "Invalid trait at index 1"],
    [entry({ inscriptionId: idB, traits: [{ type: long(201), value: 1 }] }), "Invalid trait at index 1"],
    [entry({ inscriptionId: idB, traits: ["Eyes"] }), "Invalid trait at index 1"],
    [entry({ inscriptionId: idB, traits: [{ type: "a", value: " " }] }), "Invalid trait value at index 1"],
    [entry({ inscriptionId: idB, traits: [{ type: "a", value: long(501) }] }), "Invalid trait value at index 1"],
    [entry({ inscriptionId: idB, traits: [{ type: "a", value: true }] }), "Invalid trait value at index 1"],
    [entry({ inscriptionId: idB }), "Item 1 has no metadata"],
    [json({ schema: "vorlix.spec-label-meta.v1", items: [{ inscriptionId: idA, item: "x" }] }), "Invalid inscriptionId at index 0"],
  ])("%s is refused with its sentence", async (text, message) => {
    const { meta, state } = await modules();
    const before = state.getProjectState();
    expect(() => meta.importItemMetadataJson(text)).toThrow(message);
    expect(state.getProjectState()).toBe(before);
  });

  it("counts lengths in UTF-16 code units", async () => {
    const { meta } = await modules();
    // 100 emoji are 200 code units: allowed; one more is not.
    expect(() => meta.importItemMetadataJson(json({ items: [{ inscriptionId: idA, name: "😀".repeat(100) }] }))).not.toThrow();
    expect(() => meta.importItemMetadataJson(json({ items: [{ inscriptionId: idA, name: "😀".repeat(100) + "x" }] }))).toThrow(
      "Invalid name at index 0",
    );
  });
});

describe("applying metadata", () => {
  it("renames, sets collections and traits with frequencies, in one undo step", async () => {
    const { meta, state } = await modules();
    const text =
      "\uFEFF" +
      json({
        schema: "vorlix.spec-label-meta.v1",
        items: [
          { id: idA.toUpperCase().replace("I", "i"), item: "  Alpha  ", collection: "Punks", traits: [{ type: " Background ", value: " Blue " }, { type: "Rank", value: 5 }] },
          { id: idB, collection: "PUNKS ", traits: [{ type: "Rank", value: "5" }, { type: "Rank", value: "5" }] },
          { id: idC, item: "On another chain" },
          { id: "d".repeat(64) + "i0", item: "Not here" },
        ],
      });
    expect(meta.importItemMetadataJson(text)).toEqual({ updated: 2, unchanged: 0, missing: 2 });
    const items = state.getProjectState().items;
    expect(items[idA]).toMatchObject({
      name: "Alpha",
      collection: "Punks",
      traits: [
        { type: "Background", value: "Blue", frequency: { count: 1, total: 2 } },
        { type: "Rank", value: 5, frequency: { count: 1, total: 2 } },
      ],
    });
    // A number and the same digits as text are different traits; a trait
    // repeated within one entry counts once.
    expect(items[idB]).toMatchObject({
      name: null,
      collection: "PUNKS",
      traits: [
        { type: "Rank", value: "5", frequency: { count: 1, total: 2 } },
        { type: "Rank", value: "5", frequency: { count: 1, total: 2 } },
      ],
    });
    expect(items[idC].name).toBeNull();
    state.undoProjectChange();
    expect(state.getProjectState().items[idA].name).toBe("Old A");
    expect(state.canUndoProjectChange()).toBe(false);
  });

  it("an empty name clears the name; traits are compared by their JSON text", async () => {
    const { meta, state } = await modules();
    const result = meta.importItemMetadataJson(
      json({ items: [{ inscriptionId: idA, name: "" }, { inscriptionId: idB, traits: [{ type: "Eyes", value: "Red" }] }] }),
    );
    expect(result).toEqual({ updated: 1, unchanged: 1, missing: 0 });
    expect(state.getProjectState().items[idA].name).toBeNull();
  });

  it("nothing changed: no undo step and no save", async () => {
    const { meta, state } = await modules();
    const before = state.getProjectState();
    const result = meta.importItemMetadataJson(json({ items: [{ inscriptionId: idA, name: "Old A" }, { inscriptionId: idB, collection: "Keep" }] }));
    expect(result).toEqual({ updated: 0, unchanged: 2, missing: 0 });
    expect(state.getProjectState()).toBe(before);
    expect(state.canUndoProjectChange()).toBe(false);
  });
});

describe("the chosen file", () => {
  it("reads a file of exactly 16 MiB and refuses one byte more unread", async () => {
    const { meta } = await modules();
    const body = json({ items: [{ inscriptionId: idA, name: "Sized" }] });
    const exact = new Blob([body + " ".repeat(16 * 1024 * 1024 - body.length)]);
    await meta.importItemMetadataFile(exact);
    const over = new Blob([body + " ".repeat(16 * 1024 * 1024 - body.length + 1)]);
    const read = vi.spyOn(over, "text");
    await meta.importItemMetadataFile(over);
    expect(read).not.toHaveBeenCalled();
    expect(alerts).toEqual(["Metadata import: 1 updated, 0 unchanged, 0 IDs not found in Zantro.", "Metadata JSON exceeds 16 MiB"]);
  });

  it("alerts the parser's message for bad JSON", async () => {
    const { meta } = await modules();
    await meta.importItemMetadataFile(new Blob(["{"]));
    let parserMessage = "";
    try {
      JSON.parse("{");
    } catch (error) {
      parserMessage = (error as Error).message;
    }
    expect(alerts).toEqual([parserMessage]);
  });
});

describe("the hidden file chooser", () => {
  it("accepts JSON files, imports the chosen one and is emptied afterwards", async () => {
    const { render, fireEvent, waitFor, screen, cleanup } = await import("@testing-library/react");
    const { MetadataFileChooser } = await import("./MetadataFileChooser");
    render(<MetadataFileChooser />);
    const input = screen.getByLabelText("Import item metadata JSON") as HTMLInputElement;
    expect(input.accept).toBe(".json,application/json");
    expect(input.hidden).toBe(true);
    const file = new File([json({ items: [{ inscriptionId: idA, name: "Chosen" }] })], "meta.json", { type: "application/json" });
    Object.defineProperty(input, "files", { value: [file], configurable: true });
    const cleared = vi.fn();
    Object.defineProperty(input, "value", { set: cleared, get: () => "", configurable: true });
    fireEvent.change(input);
    await waitFor(() => expect(alerts).toEqual(["Metadata import: 1 updated, 0 unchanged, 0 IDs not found in Zantro."]));
    await waitFor(() => expect(cleared).toHaveBeenCalledWith(""));
    cleanup();
  });
});
