import { afterEach, describe, expect, it, vi } from "vitest";
import { defaultProjectState, type ProjectState, type ZantroItem } from "./projectDocument";
import { projectDocumentText, serializeSliceMs } from "./projectDocumentText";

function documentWith(count: number): ProjectState {
  const items: Record<string, ZantroItem> = {};
  for (let index = 0; index < count; index += 1) {
    const id = index % 3 === 0 ? String(index) : `item-${index}`;
    items[id] = { id, sourceId: "s", name: `Ünïcode "${index}"\n`, traits: [{ type: "t", value: index }], rawThumbnail: null } as unknown as ZantroItem;
  }
  return { ...defaultProjectState(), items, notes: { a: "x" }, futureField: { nested: [1, null] }, gone: undefined };
}

afterEach(() => {
  vi.restoreAllMocks();
});

describe("projectDocumentText", () => {
  it("is the text JSON.stringify gives, before and after an item changes", async () => {
    const first = documentWith(40);
    expect(await projectDocumentText(first)).toBe(JSON.stringify(first));
    // Unchanged items reuse their text; the changed one and the new one are written anew.
    const second = {
      ...first,
      items: { ...first.items, "item-1": { ...first.items["item-1"], name: "renamed" }, added: { id: "added" } as unknown as ZantroItem },
    };
    delete (second.items as Record<string, unknown>)["item-2"];
    expect(await projectDocumentText(second)).toBe(JSON.stringify(second));
    expect(JSON.parse(await projectDocumentText(second)).items["item-1"].name).toBe("renamed");
  });

  it("gives the page a turn whenever a slice has run its time", async () => {
    const document = documentWith(5);
    let clock = 0;
    vi.spyOn(performance, "now").mockImplementation(() => (clock += serializeSliceMs));
    let pauses = 0;
    const text = await projectDocumentText(document, async () => {
      pauses += 1;
    });
    expect(text).toBe(JSON.stringify(document));
    expect(pauses).toBe(5);
  });
});
