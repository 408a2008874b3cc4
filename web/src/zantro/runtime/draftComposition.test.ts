import { describe, expect, it } from "vitest";
import {
  buildLogicalComposition,
  compositionChildren,
  runtimeComponentName,
  withDraftComponent,
} from "./draftComposition";
import { testDocument, testItem } from "../testing/draftDocuments";

describe("buildLogicalComposition", () => {
  it("builds the root node and one child per existing member, keeping positions", () => {
    const root = testItem("root", { vorlixKind: "suitcase" });
    const document = testDocument(
      [root, testItem("a", { serial: "S-1" }), testItem("c")],
      [{ rootId: "root", rootKind: "suitcase", itemIds: ["a", "gone", "c"] }],
    );
    const composition = buildLogicalComposition(document, root, document.drafts.root);
    expect(composition).toEqual({
      level: "A",
      group: 1,
      side: "+",
      specId: "root",
      anchorIndex: 0,
      members: [],
      ids: ["root", "a", "c"],
      children: [
        {
          level: "B",
          group: 1,
          side: "+",
          specId: "a",
          storageBadge: "DRAFT MODE",
          anchorIndex: 1,
          members: [
            {
              placement: { id: "a", index: 1, offset: null },
              specId: "a",
              spec: { serial: "S-1" },
              group: null,
              relation: null,
            },
          ],
          children: [],
          ids: ["a"],
        },
        {
          level: "B",
          group: 3, // "gone" is skipped, "c" keeps its number
          side: "+",
          specId: "c",
          storageBadge: "DRAFT MODE",
          anchorIndex: 3,
          members: [
            { placement: { id: "c", index: 3, offset: null }, specId: "c", spec: null, group: null, relation: null },
          ],
          children: [],
          ids: ["c"],
        },
      ],
    });
    expect(
      compositionChildren(composition).map((child) => [child.id, child.number, child.serial, child.storageBadge]),
    ).toEqual([
      ["a", 1, "S-1", "DRAFT MODE"],
      ["c", 3, null, "DRAFT MODE"],
    ]);
  });
});

describe("compositionChildren", () => {
  it("keeps children with a group of at least 1 and an id, sorted by number", () => {
    const composition = {
      children: [
        { group: 4, specId: "d", members: [{ placement: { id: "other" }, spec: { serial: "X" } }] },
        { group: 2, specId: "", ids: ["", "b"] },
        { group: 0, specId: "zero" },
        { group: Infinity, specId: "inf" },
        { group: "3", specId: "text" },
        { group: 3, ids: [] },
        { group: 1, specId: "a", storageBadge: 5 },
        null,
      ],
    };
    expect(
      compositionChildren(composition).map((child) => [child.id, child.number, child.serial, child.storageBadge]),
    ).toEqual([
      ["a", 1, null, null],
      ["b", 2, null, null],
      ["d", 4, null, null], // the serial belongs to another placement
    ]);
    expect(compositionChildren(null)).toEqual([]);
    expect(compositionChildren({ children: "x" })).toEqual([]);
  });
});

describe("the runtime's component", () => {
  it("is the draft's kind, whatever the spec says", () => {
    const spec = { kind: "album", runtime: { component: "AlbumRuntime", pages: { turnAngle: -90 } } };
    expect(withDraftComponent(spec, "suitcase")).toEqual({
      kind: "album",
      runtime: { component: "suitcase", pages: { turnAngle: -90 } },
    });
    expect(withDraftComponent({ runtime: "x" }, "album")).toEqual({ runtime: { component: "album" } });
    expect(withDraftComponent(null, "album")).toBeNull();
    expect(spec.runtime.component).toBe("AlbumRuntime");
  });

  it.each([
    [{ runtime: { component: "VorlixSuitcase" }, render: { component: "album" } }, "vorlixsuitcase"],
    [{ runtime: {}, render: { component: "Album" }, kind: "suitcase" }, "album"],
    [{ kind: "Photo-ALBUM" }, "photo-album"],
    [{}, ""],
  ])("of %j is %s", (spec, name) => {
    expect(runtimeComponentName(spec)).toBe(name);
  });
});
