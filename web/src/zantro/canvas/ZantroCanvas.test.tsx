// The canvas, its menu, tabs and split view against the real project
// state. The page-test DOM has no layout: boxes come from the cards'
// inline styles, and the canvas fills a 2000 px square at the origin.
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { defaultProjectState, type CanvasCard, type ProjectState, type ZantroItem } from "../projectDocument";
import { sendToolbarCommand } from "../selection/SelectionToolbar";
import { installFakeShell, removeFakeShell } from "../testing/fakeShell";
import { clearProjectHistory, getProjectState, loadProjectState, undoProjectChange, updateProjectState } from "../zantroState";
import { ZantroCanvas } from "./ZantroCanvas";
import { ZantroCanvasWorkspace } from "./ZantroCanvasWorkspace";
import { useZantroState } from "../useZantroState";
import type { CanvasCardSlots } from "./canvasCardSlots";
import type { SelectionMode } from "../selection/SelectionToolbar";

function item(id: string, extra: Partial<ZantroItem> = {}): ZantroItem {
  return {
    id, sourceId: "s1", label: id, name: `Item ${id}`, collection: null, number: null, mime: null, utxo: null, satpoint: null,
    offset: null, postage: null, vorlixSupported: false, vorlixKind: null, serial: null, slotCount: null, spec: null,
    composition: null, surfacePairs: [], rawThumbnail: null, compositionThumbnail: null, syncedAt: 0, ...extra,
  };
}

const card = (itemId: string, x: number, y: number, z: number, scale: CanvasCard["scale"] = 1): CanvasCard => ({
  id: `card-${itemId}`, itemId, objectType: "ordinal", x, y, z, scale,
});

function fixture(): ProjectState {
  return {
    ...defaultProjectState(),
    sources: [{ id: "s1", label: "Wallet", address: "bc1qexample", enabled: true, color: "#09f", createdAt: 0 }],
    items: {
      p: item("p"), q: item("q"), r: item("r"), m: item("m"), o: item("o", { sourceId: "gone" }),
      c: item("c", { vorlixKind: "case", spec: { slots: [{ x: 863, y: 0, w: 863, h: 863 }] } }),
      l: item("l", { vorlixKind: "layout" }),
    },
    drafts: {
      c: { rootId: "c", rootKind: "case", itemIds: ["m"] },
      l: { rootId: "l", rootKind: "layout", itemIds: [] },
    },
    canvas: {
      activeCanvasId: "a",
      canvases: [
        {
          id: "a", name: "First", topZ: 9,
          cards: [card("p", 10, 20, 1), card("q", 300, 40, 2, 2), card("m", 5000, 5000, 3), card("o", 9000, 10, 4), card("c", 700, 40, 5), card("l", 950, 40, 6)],
        },
        { id: "b", name: "Second", topZ: 1, cards: [] },
      ],
    },
  };
}

const px = (value: string) => Number.parseFloat(value) || 0;

beforeAll(async () => {
  installFakeShell({ zantro_project_store_open: (args) => args.initial, zantro_project_store_save: () => null });
  await loadProjectState();
  vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
    if (this.hasAttribute("data-canvas-card-id")) {
      const { left, top, width, height } = this.style;
      return DOMRect.fromRect({ x: px(left), y: px(top), width: px(width), height: px(height) });
    }
    return DOMRect.fromRect({ x: 0, y: 0, width: 2000, height: 2000 });
  });
});

afterAll(() => {
  vi.restoreAllMocks();
  removeFakeShell();
});

beforeEach(() => {
  updateProjectState(() => fixture());
  clearProjectHistory();
});

afterEach(cleanup);

function Live(props: { mode?: SelectionMode; focused?: boolean; onSelection?: (ids: string[]) => void; canvasId?: string; slots?: CanvasCardSlots }) {
  const state = useZantroState();
  return (
    <ZantroCanvas
      state={state}
      canvasId={props.canvasId}
      focused={props.focused}
      selectionMode={props.mode ?? "pointer"}
      onSelectionChange={props.onSelection}
      slots={props.slots}
    />
  );
}

const cardElement = (id: string) => document.querySelector<HTMLElement>(`[data-canvas-card-id="card-${id}"]`);
const cardsOn = (canvasId: string) => getProjectState().canvas.canvases.find((canvas) => canvas.id === canvasId)!.cards;
const press = (element: Element, init: Record<string, unknown> = {}) =>
  fireEvent.pointerDown(element, { button: 0, pointerId: 1, clientX: 20, clientY: 30, ...init });

describe("drawing", () => {
  it("draws the cards at their places and sizes on a surface that reaches past the furthest one", () => {
    render(<Live />);
    const surface = document.querySelector<HTMLElement>(".canvas-surface")!;
    expect([...surface.children].filter((child) => child.hasAttribute("data-canvas-card-id")).map((child) => child.getAttribute("data-canvas-card-id"))).toEqual([
      "card-p", "card-q", "card-c", "card-l",
    ]);
    expect(cardElement("q")!.style).toMatchObject({ left: "300px", top: "40px", width: "360px", height: "440px", zIndex: "2" });
    expect(surface.getAttribute("data-selection-mode")).toBe("pointer");
    // 950 + 180 + 800 and 40 + 440 + 600; the hidden member at 5000 and the orphan at 9000 do not count.
    expect(surface.style.width).toBe("1930px");
    expect(surface.style.height).toBe("1080px");
    expect(within(cardElement("c")!).getByText("Draft Mode")).toBeTruthy();
    expect(cardElement("l")!.querySelector(".zantro-draft-runtime")).not.toBeNull();
    expect(cardElement("c")!.querySelector(".zantro-draft-runtime")).toBeNull();
  });

  it("shows the empty canvas texts when nothing is drawn", () => {
    render(<Live canvasId="b" />);
    expect(screen.getByText("Zantro Canvas")).toBeTruthy();
    expect(screen.getByText("Add collection items from the Explorer.")).toBeTruthy();
    expect(screen.getByText("O")).toBeTruthy();
  });
});

describe("redrawing", () => {
  it("redraws only the cards a change touches", () => {
    const drawn: string[] = [];
    const slots: CanvasCardSlots = {
      renderFace: ({ card, image }) => {
        drawn.push(card.itemId);
        return image;
      },
    };
    const { rerender } = render(<Live slots={slots} />);
    expect(drawn.sort()).toEqual(["c", "l", "p", "q"]);
    drawn.length = 0;
    rerender(<Live slots={slots} mode="marker" />);
    rerender(<Live slots={slots} />);
    expect(drawn).toEqual([]);
    // A press selects and raises the card, the drag moves it: the other cards stay as drawn,
    // the drafts among them too (the canvas is no part of what their previews read).
    const element = cardElement("p")!;
    press(element);
    for (let step = 1; step <= 5; step += 1) fireEvent.pointerMove(element, { pointerId: 1, clientX: 20 + step * 10, clientY: 30 });
    fireEvent.pointerUp(element, { pointerId: 1, clientX: 70, clientY: 30 });
    expect(new Set(drawn)).toEqual(new Set(["p"]));
    // A note or a folder is read by no card; a draft's members are read by the drafts.
    drawn.length = 0;
    act(() => void updateProjectState((state) => ({ ...state, notes: { p: "noted" } })));
    expect(drawn).toEqual([]);
    act(() => void updateProjectState((state) => ({ ...state, drafts: { ...state.drafts, l: { ...state.drafts.l, itemIds: ["r"] } } })));
    expect(new Set(drawn)).toEqual(new Set(["c", "l"]));
  });
});

describe("drawing only what is near the view", () => {
  it("leaves far cards undrawn until scrolled near, and still selects them by their stored places", () => {
    updateProjectState((state) => ({
      ...state,
      items: { ...state.items, far: item("far") },
      canvas: {
        ...state.canvas,
        canvases: state.canvas.canvases.map((entry) => (entry.id === "a" ? { ...entry, cards: [...entry.cards, card("far", 8000, 6000, 10)] } : entry)),
      },
    }));
    render(<Live mode="rectangle" />);
    expect(cardElement("far")).toBeNull();
    expect(cardElement("p")).not.toBeNull();
    const surface = document.querySelector<HTMLElement>(".canvas-surface")!;
    // The surface still reaches past the far card.
    expect(surface.style.width).toBe(`${8000 + 180 + 800}px`);

    fireEvent.pointerDown(surface, { button: 0, pointerId: 2, clientX: 7000, clientY: 5000 });
    fireEvent.pointerMove(surface, { pointerId: 2, clientX: 9000, clientY: 7000 });
    fireEvent.pointerUp(surface, { pointerId: 2, clientX: 9000, clientY: 7000 });
    const container = document.querySelector<HTMLElement>(".zantro-canvas")!;
    container.scrollLeft = 7600;
    container.scrollTop = 5600;
    fireEvent.scroll(container);
    expect(cardElement("far")!.getAttribute("data-canvas-selected")).toBe("true");
    expect(cardElement("p")).toBeNull();
  });
});

describe("selection and toolbar commands", () => {
  it("selects by click and Shift+click, reports item ids, and resizes and deletes only drawn selected cards", () => {
    const reported: string[][] = [];
    render(<Live onSelection={(ids) => reported.push(ids)} />);
    press(cardElement("p")!);
    fireEvent.pointerUp(cardElement("p")!, { pointerId: 1 });
    press(cardElement("q")!, { shiftKey: true });
    fireEvent.pointerUp(cardElement("q")!, { pointerId: 1 });
    expect(reported.at(-1)).toEqual(["p", "q"]);
    expect(cardElement("p")!.hasAttribute("data-canvas-selected")).toBe(true);
    act(() => sendToolbarCommand("zoom-in"));
    expect(cardsOn("a").map((entry) => entry.scale)).toEqual([2, 4, 1, 1, 1, 1]);
    act(() => sendToolbarCommand("delete"));
    expect(cardsOn("a").map((entry) => entry.itemId)).toEqual(["m", "o", "c", "l"]);
    expect(reported.at(-1)).toEqual([]);
    const before = getProjectState();
    act(() => sendToolbarCommand("zoom-out"));
    expect(getProjectState()).toBe(before);
    act(() => sendToolbarCommand("undo"));
    expect(cardsOn("a")).toHaveLength(6);
  });

  it("leaves toolbar commands to the focused canvas", () => {
    const reported: string[][] = [];
    render(<Live focused={false} onSelection={(ids) => reported.push(ids)} />);
    press(cardElement("p")!);
    fireEvent.pointerUp(cardElement("p")!, { pointerId: 1 });
    const before = getProjectState();
    act(() => sendToolbarCommand("delete"));
    expect(getProjectState()).toBe(before);
    expect(reported).toEqual([]);
  });

  it("selects by rectangle on card centres, keeps the selection for a thin one, Shift adds, Escape clears", () => {
    render(<Live mode="rectangle" />);
    const surface = document.querySelector<HTMLElement>(".canvas-surface")!;
    const drag = (from: [number, number], to: [number, number], shiftKey = false) => {
      fireEvent.pointerDown(surface, { button: 0, pointerId: 2, clientX: from[0], clientY: from[1], shiftKey });
      fireEvent.pointerMove(surface, { pointerId: 2, clientX: to[0], clientY: to[1] });
      fireEvent.pointerUp(surface, { pointerId: 2, clientX: to[0], clientY: to[1] });
    };
    const selected = () => [...document.querySelectorAll("[data-canvas-selected]")].map((element) => element.getAttribute("data-canvas-card-id"));
    drag([0, 0], [100, 130]); // p's centre is (100, 130): on the edge counts
    expect(selected()).toEqual(["card-p"]);
    drag([0, 0], [2, 400]);
    expect(selected()).toEqual(["card-p"]);
    drag([400, 0], [600, 400], true);
    expect(selected()).toEqual(["card-p", "card-q"]);
    fireEvent.keyDown(surface, { key: "Escape" });
    expect(selected()).toEqual([]);
  });

  it("closes a polygon near its first corner or with Enter; two corners cannot close", () => {
    render(<Live mode="lasso" />);
    const surface = document.querySelector<HTMLElement>(".canvas-surface")!;
    const click = (x: number, y: number) => fireEvent.pointerDown(surface, { button: 0, pointerId: 3, clientX: x, clientY: y });
    const selected = () => [...document.querySelectorAll("[data-canvas-selected]")].map((element) => element.getAttribute("data-canvas-card-id"));
    click(0, 0);
    click(250, 0);
    fireEvent.keyDown(surface, { key: "Enter" });
    expect(surface.querySelectorAll(".zantro-canvas-gesture circle")).toHaveLength(2);
    click(5, 5); // with two corners this adds a third instead of closing
    expect(surface.querySelectorAll(".zantro-canvas-gesture circle")).toHaveLength(3);
    fireEvent.keyDown(surface, { key: "Escape" });
    expect(surface.querySelector(".zantro-canvas-gesture")).toBeNull();
    for (const [x, y] of [[0, 0], [250, 0], [250, 300], [0, 300], [4, 4]]) click(x, y);
    expect(selected()).toEqual(["card-p"]);
    click(0, 0);
    click(900, 0);
    click(900, 900);
    fireEvent.keyDown(surface, { key: "Enter" });
    expect(selected()).toEqual(["card-q", "card-c"]);
  });
});

describe("dragging a card", () => {
  it("follows the pointer and commits once on release: one undo step puts it back", () => {
    render(<Live />);
    const element = cardElement("p")!;
    press(element, { clientX: 20, clientY: 30 });
    const raised = getProjectState();
    expect(cardsOn("a")[0].z).toBe(10);
    for (let step = 1; step <= 100; step += 1) fireEvent.pointerMove(element, { pointerId: 1, clientX: 20 + step, clientY: 30 + step });
    expect(getProjectState()).toBe(raised);
    expect(element.style.left).toBe("110px");
    fireEvent.pointerUp(element, { pointerId: 1, clientX: 120, clientY: 130 });
    expect(cardsOn("a")[0]).toMatchObject({ x: 110, y: 120, z: 10 });
    act(() => void undoProjectChange());
    expect(cardsOn("a")[0]).toMatchObject({ x: 10, y: 20, z: 10 });
  });

  it("keeps 8 px from the corner", () => {
    render(<Live />);
    const element = cardElement("p")!;
    press(element, { clientX: 20, clientY: 30 });
    fireEvent.pointerMove(element, { pointerId: 1, clientX: 1, clientY: 2 });
    fireEvent.pointerUp(element, { pointerId: 1, clientX: 1, clientY: 2 });
    expect(cardsOn("a")[0]).toMatchObject({ x: 8, y: 8 });
  });
});

describe("the card menu", () => {
  const openMenu = (id: string) => fireEvent.contextMenu(cardElement(id)!, { clientX: 50, clientY: 60 });
  const entries = () => [...document.querySelectorAll(".canvas-card-menu > button, .canvas-card-menu > hr, .canvas-card-menu > div > button")].map((node) => node.textContent || "—");

  it("lists its entries in order and cycles the size", () => {
    const state = fixture();
    state.explorer.folders = [{ id: "f1", sourceId: "s1", name: "Keep", parentPath: "", createdAt: 0 }];
    act(() => void updateProjectState(() => state));
    render(<Live />);
    openMenu("q");
    expect(entries()).toEqual(["Info", "Notes", "—", "Resize 4x", "Bring to Front", "Remove from Canvas", "—", "Move to Canvas", "Copy to Canvas", "—", "Move to Folder"]);
    fireEvent.click(screen.getByText("Resize 4x"));
    openMenu("q");
    fireEvent.click(screen.getByText("Resize 1x"));
    expect(cardsOn("a")[1].scale).toBe(1);
    openMenu("q");
    fireEvent.pointerEnter(screen.getByText("Move to Folder").parentElement!);
    fireEvent.click(screen.getByText("Keep"));
    expect(getProjectState().explorer.folderItems.f1).toEqual(["q"]);
  });

  it("moves the selection to another canvas when the card is selected, else the card alone", () => {
    render(<Live />);
    press(cardElement("p")!);
    fireEvent.pointerUp(cardElement("p")!, { pointerId: 1 });
    press(cardElement("q")!, { shiftKey: true });
    fireEvent.pointerUp(cardElement("q")!, { pointerId: 1 });
    openMenu("q");
    fireEvent.click(screen.getByText("Move to Canvas"));
    fireEvent.click(screen.getByText("Second"));
    expect(cardsOn("b").map((entry) => entry.itemId)).toEqual(["p", "q"]);
    openMenu("c");
    fireEvent.click(screen.getByText("Copy to Canvas"));
    fireEvent.click(screen.getByText("Second"));
    expect(cardsOn("b").map((entry) => entry.itemId)).toEqual(["p", "q", "c"]);
    expect(cardsOn("a").map((entry) => entry.itemId)).toEqual(["m", "o", "c", "l"]);
  });
});

describe("tabs and split view", () => {
  const Workspace = () => <ZantroCanvasWorkspace state={useZantroState()} selectionMode="pointer" onSelectionChange={() => {}} />;

  it("adds canvases up to six, asks before closing one with cards and renames on Enter", () => {
    render(<Workspace />);
    const add = () => fireEvent.click(screen.getByRole("button", { name: "New canvas" }));
    for (let n = 0; n < 4; n += 1) add();
    expect(getProjectState().canvas.canvases.map((canvas) => canvas.name)).toEqual(["First", "Second", "Canvas 3", "Canvas 4", "Canvas 5", "Canvas 6"]);
    expect((screen.getByRole("button", { name: "Maximum 6 canvases" }) as HTMLButtonElement).disabled).toBe(true);
    const confirm = vi.spyOn(window, "confirm").mockReturnValueOnce(false).mockReturnValueOnce(true);
    fireEvent.click(screen.getByRole("button", { name: "Close First" }));
    expect(confirm).toHaveBeenLastCalledWith('Remove "First" and its canvas placements? Wallets, Ordinals and Drafts will remain.');
    expect(getProjectState().canvas.canvases).toHaveLength(6);
    fireEvent.click(screen.getByRole("button", { name: "Close First" }));
    expect(getProjectState().canvas.canvases[0].id).toBe("b");
    fireEvent.click(screen.getByRole("button", { name: "Close Canvas 3" }));
    expect(confirm).toHaveBeenCalledTimes(2);
    fireEvent.doubleClick(screen.getByText("Second"));
    const input = screen.getByRole("textbox", { name: "Canvas name" });
    fireEvent.change(input, { target: { value: "  Renamed  " } });
    fireEvent.keyDown(input, { key: "Enter" });
    expect(getProjectState().canvas.canvases[0].name).toBe("Renamed");
  });

  it("splits into two panes, drops on the inactive pane without changing the active canvas, and moves the divider", () => {
    const one = { ...fixture() };
    one.canvas = { activeCanvasId: "a", canvases: [one.canvas.canvases[0]] };
    act(() => void updateProjectState(() => one));
    render(<Workspace />);
    const toggle = screen.getByRole("button", { name: "Split View" }) as HTMLButtonElement;
    expect(toggle.disabled).toBe(true);
    expect(toggle.title).toBe("Create a second canvas to use Split View");
    act(() => void updateProjectState(() => fixture()));
    fireEvent.click(screen.getByRole("button", { name: "Split View" }));
    const panes = [...document.querySelectorAll("[data-canvas-pane]")].map((pane) => pane.getAttribute("data-canvas-pane"));
    expect(panes).toEqual(["a", "b"]);
    act(() => {
      window.dispatchEvent(new CustomEvent("vorlix-zantro-touch-drop", { detail: { itemId: "r", clientX: 400, clientY: 500 } }));
    });
    // Both panes fill the same stubbed box, so each takes the drop; the right one lands on canvas b.
    expect(cardsOn("b").map(({ itemId, x, y }) => [itemId, x, y])).toEqual([["r", 310, 390]]);
    expect(getProjectState().canvas.activeCanvasId).toBe("a");
    act(() => {
      window.dispatchEvent(new CustomEvent("vorlix-zantro-touch-drop", { detail: { itemId: "nothing", clientX: 400, clientY: 500 } }));
    });
    expect(cardsOn("b")).toHaveLength(1);
    const divider = screen.getByRole("separator", { name: "Resize canvas panes" });
    fireEvent.keyDown(divider, { key: "End" });
    fireEvent.keyDown(divider, { key: "ArrowLeft" });
    fireEvent.keyDown(divider, { key: "ArrowRight" });
    fireEvent.keyDown(divider, { key: "ArrowRight" });
    expect(divider.getAttribute("aria-valuenow")).toBe("80");
    fireEvent.keyDown(divider, { key: "Home" });
    expect(divider.getAttribute("aria-valuenow")).toBe("20");
    fireEvent.doubleClick(divider);
    expect(divider.getAttribute("aria-valuenow")).toBe("50");
    // Choosing on the left the canvas shown on the right swaps the panes.
    const leftTabs = document.querySelectorAll(".zantro-canvas-tabs")[0];
    fireEvent.click(within(leftTabs as HTMLElement).getByText("Second"));
    expect([...document.querySelectorAll("[data-canvas-pane]")].map((pane) => pane.getAttribute("data-canvas-pane"))).toEqual(["b", "a"]);
    expect(getProjectState().canvas.activeCanvasId).toBe("b");
  });
});
