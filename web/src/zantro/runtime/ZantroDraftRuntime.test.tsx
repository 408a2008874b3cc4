import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ItemDraft, ProjectState, ZantroItem } from "../projectDocument";
import { deepFreeze, testDocument, testItem } from "../testing/draftDocuments";
import { installFakeMediaStore, type FakeMediaStore } from "../testing/fakeMediaStore";
import { removeFakeShell } from "../testing/fakeShell";
import { ZantroDraftRuntime, isInsideDraftPreview } from "./ZantroDraftRuntime";

let media: FakeMediaStore;

beforeEach(() => {
  media = installFakeMediaStore();
});

afterEach(() => {
  cleanup();
  removeFakeShell();
  vi.restoreAllMocks();
});

function members(count: number, fields: Partial<ZantroItem> = {}): ZantroItem[] {
  return Array.from({ length: count }, (_, index) => {
    const item = testItem(`m${index + 1}`, fields);
    media.put(item.rawThumbnail!.key, item.id);
    return item;
  });
}

function rootWithPicture(id: string, fields: Partial<ZantroItem>): ZantroItem {
  const root = testItem(id, fields);
  media.put(root.rawThumbnail!.key, id);
  return root;
}

function preview(document: ProjectState, rootId: string, size = 360, interactive = true) {
  return (
    <ZantroDraftRuntime
      document={document}
      root={document.items[rootId]}
      draft={document.drafts[rootId]}
      size={size}
      interactive={interactive}
    />
  );
}

function draftOf(
  rootId: string,
  rootKind: ItemDraft["rootKind"],
  itemIds: string[],
  extra: Partial<ItemDraft> = {},
): ItemDraft {
  return { rootId, rootKind, itemIds, ...extra };
}

const shown = (container: HTMLElement, selector: string) => container.querySelector(selector) as HTMLElement | null;

/** The element's address as a picture of the fake store, for readable expectations. */
const pictureAt = (address: string | null | undefined) => address ?? "";

describe("choosing the runtime", () => {
  it("wraps every preview in a size × size box and draws unknown kinds as the raw picture", async () => {
    const root = rootWithPicture("odd", {});
    const document = testDocument([root], [{ rootId: "odd", rootKind: "globe" as ItemDraft["rootKind"], itemIds: [] }]);
    const { container } = render(preview(document, "odd", 0));
    const box = shown(container, ".zantro-draft-runtime")!;
    expect(box.style.width).toBe("1px");
    expect(box.style.height).toBe("1px");
    expect(box.style.overflow).toBe("visible");
    expect(await screen.findByAltText("odd")).toBeTruthy();
  });
});

describe("case runtime", () => {
  const caseSpec = { slots: [{ x: 100, y: 200, w: 863, h: 863 }] };

  function putSurface(id: string, layers: string[], footer: string | null = null, serial: string | null = null) {
    media.put(`case-surface:${id}`, JSON.stringify({ id, layers, footer, serial }), "application/json");
    for (const layer of layers) media.put(`runtime:${layer}`, layer);
  }

  it("without surface pairs draws the root's own surface, the first member in the first slot and no back", async () => {
    const root = rootWithPicture("case-1", { vorlixKind: "case", spec: caseSpec });
    const [member] = members(1);
    putSurface("case-1", ["case-face"], "SERIES ONE", "No. 7");
    const document = testDocument([root, member], [draftOf("case-1", "case", ["m1"])]);
    const { container } = render(preview(document, "case-1", 400));
    await waitFor(() => expect(shown(container, ".zantro-case-serial")?.textContent).toBe("No. 7"));
    expect(shown(container, ".zantro-case-footer")?.textContent).toBe("SERIES ONE");
    const footer = shown(container, ".zantro-case-footer")!.style;
    expect([footer.left, footer.top, footer.width, footer.fontSize, footer.fontWeight]).toEqual([
      "323px",
      "355px",
      "520px",
      "18px",
      "650",
    ]);
    expect(shown(container, ".zantro-flip-card")).toBeNull();
    expect(media.shell.callsOf("zantro_media_get").map((call) => call.args.key)).not.toContain("case-surface:");
    expect(media.reads("case-surface:case-1")).toBe(1);
    const slot = (await screen.findByAltText("m1")).style;
    expect(parseFloat(slot.left)).toBeCloseTo((100 / 1726) * 100);
    expect(parseFloat(slot.top)).toBeCloseTo((200 / 1726) * 100);
    expect(parseFloat(slot.width)).toBeCloseTo((863 / 1726) * 100);
    expect(screen.getByText("Draft Mode").style.fontSize).toBe("10px");
  });

  it("with a back turns over on a click and shows the member's facts on the back", async () => {
    const root = rootWithPicture("case-1", {
      vorlixKind: "case",
      spec: caseSpec,
      surfacePairs: [
        { frontId: "elsewhere", backId: "wrong-back" },
        { frontId: "case-1", backId: "case-1-back" },
      ],
    });
    const [member] = members(1, {
      number: 42,
      mime: "image/png",
      postage: 546,
      satpoint: "tx:0:0",
      collection: "Cases",
      name: "First",
    });
    putSurface("case-1", ["case-face"]);
    putSurface("case-1-back", ["case-back"]);
    const document = testDocument([root, member], [draftOf("case-1", "case", ["m1"])]);
    const { container } = render(preview(document, "case-1", 360));
    await waitFor(() => expect(shown(container, ".zantro-flip-card")).not.toBeNull());
    expect(media.reads("case-surface:wrong-back")).toBe(0);
    const back = shown(container, ".zantro-case-back-box")!;
    expect(JSON.parse(back.textContent!)).toEqual({
      onchain: { number: 42, id: "m1", content_type: "image/png", postage: 546, satpoint: "tx:0:0" },
      metadata: { collection: "Cases", item: "First" },
    });
    expect(back.textContent).toContain('\n  "onchain": {');
    expect(back.style.fontSize).toBe("10px");
    expect(parseFloat(back.style.left)).toBeCloseTo((350 / 1726) * 100);

    const card = shown(container, ".zantro-flip-card")!;
    expect(card.title).toBe("Drag to rotate · Click to flip");
    const angle = () => Number(card.dataset.flipAngle);
    fireEvent.pointerDown(card, { clientX: 50, clientY: 50 });
    fireEvent.pointerUp(card, { clientX: 53, clientY: 50 });
    expect(angle()).toBe(180);
    fireEvent.pointerDown(card, { clientX: 50, clientY: 50 });
    fireEvent.pointerMove(card, { clientX: 150, clientY: 50 });
    expect(angle()).toBe(260);
    fireEvent.pointerUp(card, { clientX: 150, clientY: 50 });
    expect(angle()).toBe(180);
    fireEvent.pointerDown(card, { clientX: 50, clientY: 50 });
    fireEvent.pointerMove(card, { clientX: 100, clientY: 50 });
    fireEvent.pointerCancel(card, { clientX: 100, clientY: 50 });
    expect(angle()).toBe(220);
  });

  it.each([
    ["missing", null, "Zantro case surface is missing: case-1"],
    ["not JSON", "not json", "Invalid Zantro case surface descriptor: case-1"],
    [
      "of the wrong shape",
      JSON.stringify({ id: "case-1", layers: "face" }),
      "Unsupported Zantro case surface descriptor: case-1",
    ],
  ])("with a front surface that is %s draws the root's raw picture", async (_name, content, error) => {
    const root = rootWithPicture("case-1", {
      vorlixKind: "case",
      compositionThumbnail: { key: "composed", mime: "image/png", version: "1" },
    });
    if (content !== null) media.put("case-surface:case-1", content, "application/json");
    const document = testDocument([root], [draftOf("case-1", "case", [])]);
    const { container } = render(preview(document, "case-1"));
    await waitFor(() => expect(shown(container, ".zantro-case-runtime")!.dataset.runtimeError).toBe(error));
    expect((await screen.findByAltText("case-1")).getAttribute("src")).toMatch(/^blob:/);
    expect(media.reads("composed")).toBe(0);
    expect(screen.queryByText("Draft Mode")).toBeNull();
  });
});

describe("layout runtime", () => {
  it("places slot members on the built-in 16-slot grid and skips missing ones", async () => {
    const root = rootWithPicture("grid-1", { vorlixKind: "layout", slotCount: 12 });
    const items = members(12);
    const slotItemIds: (string | null)[] = Array(12).fill(null);
    slotItemIds[0] = "gone";
    slotItemIds[11] = "m12";
    const document = testDocument(
      [root, ...items],
      [
        draftOf(
          "grid-1",
          "layout",
          items.map((item) => item.id),
          { slotItemIds },
        ),
      ],
    );
    const { container } = render(preview(document, "grid-1", 400));
    const slots = container.querySelectorAll<HTMLElement>(".zantro-layout-slot");
    expect([...slots].map((slot) => slot.dataset.slot)).toEqual(["12"]);
    expect(parseFloat(slots[0].style.left)).toBeCloseTo(((104 + 3 * 996) / 4096) * 100);
    expect(parseFloat(slots[0].style.top)).toBeCloseTo(((104 + 2 * 996) / 4096) * 100);
    expect(slots[0].textContent).toBe("12");
    expect(await screen.findByAltText("m12")).toBeTruthy();
    expect(screen.getByText("Draft Mode")).toBeTruthy();
  });

  it("falls back to the member list when there are no slot members", () => {
    const root = rootWithPicture("grid-2", {
      vorlixKind: "grid4",
      spec: {
        slots: [
          { x: 0, y: 0, w: 50, h: 50, slot: 3 },
          { x: 50, y: 0, w: 50, h: 50 },
        ],
        width: 100,
        height: 100,
      },
    });
    const items = members(2);
    const document = testDocument([root, ...items], [draftOf("grid-2", "layout", ["m2", "m1"])]);
    const { container } = render(preview(document, "grid-2"));
    const slots = [...container.querySelectorAll<HTMLElement>(".zantro-layout-slot")];
    expect(slots.map((slot) => [slot.dataset.slot, slot.style.left, slot.style.width])).toEqual([
      ["3", "0%", "50%"],
      ["2", "50%", "50%"],
    ]);
  });
});

const suitcaseAssets = {
  storage: "suit-storage",
  caseTemplate: "suit-case",
  lidClosed: "suit-lid-closed",
  lidOpen: "suit-lid-open",
};
const albumAssets = { pageBackplate: "album-page", cover: "album-cover" };

function putPictures(assets: Record<string, string>) {
  for (const name of Object.values(assets)) media.put(`runtime:${name}`, name);
}

describe("suitcase", () => {
  function suitcaseDocument(count: number) {
    putPictures(suitcaseAssets);
    // The spec names an album; the draft's kind decides.
    const root = rootWithPicture("suit", {
      vorlixKind: "suitcase",
      spec: { kind: "album", runtime: { component: "album" }, assets: suitcaseAssets },
    });
    const items = members(count);
    return deepFreeze(
      testDocument(
        [root, ...items],
        [
          draftOf(
            "suit",
            "suitcase",
            items.map((item) => item.id),
          ),
        ],
      ),
    );
  }

  it("shows its storage, opens its lid by dragging and shows a window of the shelf", async () => {
    const document = suitcaseDocument(13);
    const { container } = render(preview(document, "suit"));
    expect(screen.getByText("Loading…")).toBeTruthy();
    await waitFor(() => expect(shown(container, ".zantro-suitcase")).not.toBeNull());
    const slots = [...container.querySelectorAll<HTMLElement>(".zantro-suitcase-slot")];
    expect(slots).toHaveLength(13);
    expect(slots[12].style.left).toBe("613px");
    expect(parseFloat(slots[12].style.top)).toBeCloseTo(1010 + 11 * 55.6363636364);
    expect(slots[12].textContent).toBe("DRAFT MODE");
    expect(shown(container, ".zantro-suitcase-shelf")).toBeNull();

    const lid = shown(container, ".zantro-suitcase-lid")!;
    const suitcase = shown(container, ".zantro-suitcase")!;
    fireEvent.pointerDown(lid, { clientY: 400 });
    fireEvent.pointerMove(lid, { clientY: 300 });
    expect(suitcase.dataset.lidAngle).toBe("-80");
    expect(shown(container, ".zantro-suitcase-shelf")).not.toBeNull();
    expect(container.querySelectorAll(".zantro-suitcase-shelf-item")).toHaveLength(0); // not open yet
    fireEvent.pointerUp(lid, { clientY: 300 });
    expect(suitcase.dataset.lidAngle).toBe("0");
    expect(suitcase.dataset.suitcaseOpen).toBe("true");
    const shelfIndexes = () =>
      [...container.querySelectorAll<HTMLElement>(".zantro-suitcase-shelf-item")].map((item) =>
        Number(item.dataset.shelfIndex),
      );
    expect(shelfIndexes()).toEqual([0, 1, 2, 3, 4, 5, 6, 7, 8, 9]);
    const next = screen.getByRole("button", { name: "Next suitcase case" });
    for (let step = 0; step < 8; step += 1) fireEvent.click(next);
    expect(shelfIndexes()).toEqual([3, 4, 5, 6, 7, 8, 9, 10, 11, 12]);
    const previous = screen.getByRole("button", { name: "Previous suitcase case" });
    fireEvent.click(previous);
    fireEvent.click(previous);
    expect(shelfIndexes()[0]).toBe(2);

    // Dragging down past the middle closes it again.
    fireEvent.pointerDown(lid, { clientY: 100 });
    fireEvent.pointerMove(lid, { clientY: 200 });
    fireEvent.pointerUp(lid, { clientY: 200 });
    expect(suitcase.dataset.lidAngle).toBe("-180");
    expect(suitcase.dataset.suitcaseOpen).toBe("false");
    expect(screen.queryByRole("button", { name: "Next suitcase case" })).toBeNull();
  });

  it("stays shut when the preview is not interactive", async () => {
    const document = suitcaseDocument(2);
    const { container } = render(preview(document, "suit", 360, false));
    await waitFor(() => expect(shown(container, ".zantro-suitcase")).not.toBeNull());
    const lid = shown(container, ".zantro-suitcase-lid")!;
    fireEvent.pointerDown(lid, { clientY: 400 });
    fireEvent.pointerMove(lid, { clientY: 100 });
    fireEvent.pointerUp(lid, { clientY: 100 });
    expect(shown(container, ".zantro-suitcase")!.dataset.lidAngle).toBe("-180");
  });
});

describe("album", () => {
  function albumDocument(pages: number, extraDrafts: ItemDraft[] = [], assets: Record<string, string> = albumAssets) {
    putPictures(albumAssets);
    const root = rootWithPicture("alb", { vorlixKind: "album", spec: { runtime: { component: "suitcase" }, assets } });
    const items = members(pages);
    return testDocument(
      [root, ...items],
      [
        draftOf(
          "alb",
          "album",
          items.map((item) => item.id),
        ),
        ...extraDrafts,
      ],
    );
  }

  it("opens at its cover, turns pages with buttons and the wheel, and closes before page one", async () => {
    const { container } = render(preview(deepFreeze(albumDocument(3)), "alb"));
    const cover = await screen.findByRole("button", { name: "Open or close album" });
    const album = shown(container, ".zantro-album")!;
    const state = () => [album.dataset.albumOpen, album.dataset.albumPage];
    expect(state()).toEqual(["false", "0"]);
    fireEvent.click(cover);
    expect(state()).toEqual(["true", "1"]);
    const next = screen.getByRole("button", { name: "Next album page" });
    fireEvent.click(next);
    fireEvent.click(next);
    fireEvent.click(next);
    expect(state()).toEqual(["true", "3"]);
    const pages = () => [...container.querySelectorAll<HTMLElement>(".zantro-album-page")];
    expect(pages().map((page) => [page.dataset.pageIndex, page.style.opacity])).toEqual([
      ["1", "0.88"],
      ["2", "1"],
    ]);
    expect(pages()[0].style.transform).toContain("rotateY(-108deg)");
    fireEvent.wheel(album, { deltaY: -120 });
    expect(state()).toEqual(["true", "2"]);
    fireEvent.wheel(album, { deltaY: 120 });
    expect(state()).toEqual(["true", "3"]);
    const previous = screen.getByRole("button", { name: "Previous album page" });
    for (let step = 0; step < 3; step += 1) fireEvent.click(previous);
    expect(state()).toEqual(["false", "0"]);
  });

  it("is a still picture when the preview is not interactive", async () => {
    const { container } = render(preview(albumDocument(3), "alb", 360, false));
    const cover = await screen.findByRole("button", { name: "Open or close album" });
    expect((cover as HTMLButtonElement).disabled).toBe(true);
    expect(screen.queryByRole("button", { name: "Next album page" })).toBeNull();
    fireEvent.wheel(shown(container, ".zantro-album")!, { deltaY: 120 });
    expect(shown(container, ".zantro-album")!.dataset.albumOpen).toBe("false");
  });

  it("draws a draft that holds itself as its picture where it comes round again", async () => {
    const document = albumDocument(0, [draftOf("inner", "album", ["alb"])]);
    const inner = rootWithPicture("inner", { spec: { assets: albumAssets } });
    const looped = testDocument(
      [...Object.values(document.items), inner],
      [draftOf("alb", "album", ["alb", "inner"]), draftOf("inner", "album", ["alb"])],
    );
    const { container } = render(preview(looped, "alb"));
    await waitFor(() => expect(container.querySelectorAll('[data-runtime-kind="repeated"]')).toHaveLength(2));
    // The outer album draws itself once as a picture and the inner album, whose only page is the outer one again.
    expect(
      container.querySelectorAll('.zantro-draft-runtime[data-runtime-root="inner"][data-runtime-kind="album"]'),
    ).toHaveLength(1);
  });
});

describe("pictures of spec-driven previews", () => {
  it.each([
    [
      "a missing picture",
      { assets: { cover: "album-cover", pageBackplate: "nowhere" } },
      "Zantro runtime asset is missing: runtime:nowhere",
    ],
    ["no spec", null, "Zantro runtime spec is missing."],
  ])("with %s show the root's raw picture, not a lasting Loading…", async (_name, spec, error) => {
    putPictures(albumAssets);
    const root = rootWithPicture("alb", { spec: spec as ZantroItem["spec"] });
    const document = testDocument([root], [draftOf("alb", "album", [])]);
    const { container } = render(preview(document, "alb"));
    await waitFor(() => expect(shown(container, "[data-runtime-error]")?.dataset.runtimeError).toBe(error));
    expect(await screen.findByAltText("alb")).toBeTruthy();
    expect(screen.queryByText("Loading…")).toBeNull();
    await waitFor(() => expect(media.created.length).toBeGreaterThan(0));
    expect(media.live()).toEqual([pictureAt(screen.getByAltText("alb").getAttribute("src"))]);
  });

  it("releases every address on a spec change and on unmount, reading each picture once for each spec it resolves", async () => {
    putPictures(albumAssets);
    media.put("runtime:album-cover-2", "cover 2");
    const root = rootWithPicture("alb", { spec: { assets: albumAssets } });
    const items = members(2);
    const document = testDocument([root, ...items], [draftOf("alb", "album", ["m1", "m2"])]);
    const { container, rerender, unmount } = render(preview(document, "alb"));
    await waitFor(() => expect(container.querySelectorAll(".zantro-album-page img[src^='blob:']")).toHaveLength(4));
    expect(media.reads("runtime:album-cover")).toBe(1);
    const firstSpecAddresses = media.created.length;
    expect(media.live()).toHaveLength(firstSpecAddresses);

    // A new document with the same spec reads nothing again.
    rerender(preview({ ...document, notes: { m1: "hi" } }, "alb"));
    expect(media.reads("runtime:album-cover")).toBe(1);

    const changed = { ...root, spec: { assets: { ...albumAssets, cover: "album-cover-2" } } };
    rerender(preview({ ...document, items: { ...document.items, alb: changed } }, "alb"));
    await waitFor(() => expect(media.reads("runtime:album-cover-2")).toBe(1));
    await waitFor(() => expect(container.querySelectorAll(".zantro-album-page img[src^='blob:']")).toHaveLength(4));
    expect(media.reads("runtime:album-page")).toBe(2);
    expect(media.revoked.length).toBeGreaterThanOrEqual(2);
    expect(media.live().length).toBeLessThan(media.created.length);

    unmount();
    expect(media.live()).toEqual([]);
  });

  it("releases a spec that finishes loading after the preview went away", async () => {
    putPictures(albumAssets);
    const root = rootWithPicture("alb", { spec: { assets: albumAssets } });
    const document = testDocument([root], [draftOf("alb", "album", [])]);
    const { unmount } = render(preview(document, "alb"));
    unmount();
    await act(async () => {
      // Both pictures are read although nobody shows them any more.
      await vi.waitFor(() => expect(media.created.length).toBeGreaterThanOrEqual(Object.keys(albumAssets).length));
    });
    expect(media.live()).toEqual([]);
  });
});

describe("inside a card", () => {
  it("a pointer-down inside the preview is not a card drag; the rest of the card still drags", async () => {
    const root = rootWithPicture("grid-1", { vorlixKind: "layout" });
    const document = deepFreeze(testDocument([root], [draftOf("grid-1", "layout", [])]));
    const drags: string[] = [];
    render(
      <div
        data-canvas-card-id="card-grid-1"
        onPointerDown={(event) => !isInsideDraftPreview(event.target) && drags.push("drag")}
      >
        {preview(document, "grid-1")}
        <div>meta row</div>
      </div>,
    );
    fireEvent.pointerDown(await screen.findByAltText("grid-1"));
    fireEvent.pointerDown(screen.getByText("Draft Mode"));
    expect(drags).toEqual([]);
    fireEvent.pointerDown(screen.getByText("meta row"));
    expect(drags).toEqual(["drag"]);
  });
});
