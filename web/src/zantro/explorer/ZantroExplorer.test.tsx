import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { App } from "../../App";
import { defaultProjectState, type ProjectState, type WalletSource, type ZantroItem } from "../projectDocument";
import { installFakeProjectBackEnd } from "../testing/fakeProjectBackEnd";
import { getProjectState, loadProjectState, undoProjectChange, updateProjectState } from "../zantroState";
import { itemDragType } from "../cards/cardMenuGeometry";
import { addFolder } from "../explorerFolders";
import * as explorerModel from "./explorerModel";
import { ZantroExplorer } from "./ZantroExplorer";

const evm = "0x1111111111111111111111111111111111111111";

function source(id: string, fields: Partial<WalletSource> = {}): WalletSource {
  return { id, label: "", address: "", enabled: true, color: "#ff0000", createdAt: 1, ...fields };
}

function item(id: string, sourceId: string, fields: Partial<ZantroItem> = {}): ZantroItem {
  return { id, sourceId, label: "", name: id, collection: null, vorlixKind: null, serial: null, rawThumbnail: null, compositionThumbnail: null } as ZantroItem;
}

function fixture(bitcoinItems = 250): ProjectState {
  const sources = [
    source(`ethereum:1:${evm}`, { address: evm, label: "MetaMask Ethereum" }),
    source(`base:8453:${evm}`, { address: evm, label: "MetaMask Base" }),
    source(`base:8453:${evm}:cb`, { address: evm, walletProvider: "coinbase" }),
    source("bitcoin:bc1qaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", { address: "bc1qaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", label: "Xverse Bitcoin" }),
  ];
  const items: ZantroItem[] = [];
  for (let index = 0; index < bitcoinItems; index += 1) items.push({ ...item(`ord-${index}`, sources[3].id), name: `Sat ${index}` });
  items.push({ ...item("hidden", sources[3].id), explorerVisible: false });
  items.push(item("member", sources[3].id));
  items.push({ ...item("eth-1", sources[0].id), chain: "ethereum" });
  items.push({ ...item("base-1", sources[1].id), chain: "base" });
  return {
    ...defaultProjectState(),
    sources,
    items: Object.fromEntries(items.map((entry) => [entry.id, entry])),
    drafts: { "ord-0": { rootId: "ord-0", rootKind: "case", itemIds: ["member"] } },
  };
}

beforeAll(async () => {
  installFakeProjectBackEnd();
  await loadProjectState();
});

beforeEach(() => {
  localStorage.clear();
  updateProjectState(() => fixture());
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const explorer = () => screen.getByRole("navigation", { name: "Explorer" });
const walletRow = (sourceId: string) => explorer().querySelector<HTMLElement>(`[data-source-id="${CSS.escape(sourceId)}"]`)!;

describe("the explorer", () => {
  it("shows the group count, group headers, wallet names and visible counts", () => {
    render(<App />);
    expect(explorer().querySelector("[data-explorer-group-count]")!.textContent).toBe("3");
    const headers = [...explorer().querySelectorAll(".zantro-explorer-group-header")].map((header) => header.textContent);
    expect(headers).toEqual(["▾MetaMask0x1111111…1111111", "▾Coinbase Wallet0x1111111…1111111", "▾Xverse" + "bc1qaaaaa…aaaaaaa"]);
    const rows = [...explorer().querySelectorAll(".zantro-explorer-wallet-row")].map((row) => [
      row.querySelector(".zantro-explorer-wallet-name")!.textContent,
      row.querySelector(".zantro-explorer-count")!.textContent,
    ]);
    expect(rows).toEqual([
      ["Ethereum", "1"],
      ["Base", "1"],
      ["Base", "0"],
      ["Bitcoin", "250"],
    ]);
  });

  it("shows the empty-project lines without sources", () => {
    updateProjectState(() => defaultProjectState());
    render(<App />);
    expect(explorer().textContent).toContain("Explorer0");
    expect(explorer().textContent).toContain("No wallets synced yet.Synced Web Zantro wallets will appear here.");
  });

  it("creates folders by prompt, moves by drop only within the wallet, and deletes after confirming", () => {
    updateProjectState(() => fixture(12));
    render(<App />);
    const wallet = walletRow("bitcoin:bc1qaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
    fireEvent.click(within(wallet).getByRole("button", { name: "Expand wallet" }));
    const prompt = vi.spyOn(window, "prompt").mockReturnValueOnce("  ").mockReturnValueOnce("  Grails ");
    fireEvent.click(within(wallet).getByRole("button", { name: "Create folder" }));
    expect(getProjectState().explorer.folders).toEqual([]);
    fireEvent.click(within(wallet).getByRole("button", { name: "Create folder" }));
    expect(prompt).toHaveBeenLastCalledWith("Folder name");
    const [folder] = getProjectState().explorer.folders;
    expect(folder.name).toBe("Grails");
    const folderRow = wallet.querySelector<HTMLElement>(".zantro-explorer-folder-row")!;
    expect(within(wallet).getByText("Empty")).toBeTruthy(); // created folders open

    const drop = (itemId: string) => {
      const data = { types: [itemDragType, "text/plain"], getData: (type: string) => (type === itemDragType ? itemId : ""), dropEffect: "" };
      fireEvent.dragOver(folderRow, { dataTransfer: data });
      fireEvent.drop(folderRow, { dataTransfer: data });
    };
    drop("eth-1");
    expect(getProjectState().explorer.folderItems[folder.id]).toEqual([]);
    drop("ord-5");
    expect(getProjectState().explorer.folderItems[folder.id]).toEqual(["ord-5"]);
    expect(folderRow.querySelector(".zantro-explorer-count")!.textContent).toBe("1");
    // The category row still counts folder members, its list leaves them out.
    const category = wallet.querySelector<HTMLElement>(".zantro-explorer-category-row")!;
    expect(category.textContent).toContain("Ordinals12");
    fireEvent.click(category);
    expect(wallet.querySelectorAll(".zantro-explorer-wallet-body > .zantro-explorer-grid [data-item-id]")).toHaveLength(11);
    // An item with a case draft that has members shows the draft preview, others their thumbnail.
    expect(wallet.querySelector('[data-item-id="ord-0"] .zantro-draft-runtime')).not.toBeNull();
    expect(wallet.querySelector('[data-item-id="ord-1"] .zantro-draft-runtime')).toBeNull();

    const confirm = vi.spyOn(window, "confirm").mockReturnValue(true);
    fireEvent.click(within(folderRow).getByRole("button", { name: "Delete folder" }));
    expect(confirm).toHaveBeenCalledWith('Delete "Grails"? Items will return to their wallet categories.');
    expect(getProjectState().explorer.folders).toEqual([]);
    undoProjectChange();
    expect(getProjectState().explorer.folders.map((entry) => entry.name)).toEqual(["Grails"]);
  });

  it("renames a wallet, keeping the address when the answer is blank", () => {
    render(<App />);
    const wallet = walletRow(`ethereum:1:${evm}`);
    const prompt = vi.spyOn(window, "prompt").mockReturnValueOnce(" Vault ").mockReturnValueOnce("");
    fireEvent.click(within(wallet).getByRole("button", { name: "Rename wallet" }));
    expect(prompt).toHaveBeenLastCalledWith("Wallet display name (leave blank for address)", evm);
    expect(wallet.querySelector(".zantro-explorer-wallet-name")!.textContent).toBe("Ethereum · Vault");
    fireEvent.click(within(wallet).getByRole("button", { name: "Rename wallet" }));
    expect(prompt).toHaveBeenLastCalledWith("Wallet display name (leave blank for address)", "Vault");
    expect(getProjectState().sources[0].label).toBe(evm);
  });

  it("refuses wallet pictures by type and size before reading them", async () => {
    render(<App />);
    const alert = vi.spyOn(window, "alert").mockImplementation(() => undefined);
    const input = walletRow(`ethereum:1:${evm}`).querySelector<HTMLInputElement>("input[type=file]")!;
    const gif = new File([new Uint8Array(10)], "a.gif", { type: "image/gif" });
    await act(async () => fireEvent.change(input, { target: { files: [gif] } }));
    expect(alert).toHaveBeenCalledWith("Use a PNG, JPEG or WebP image smaller than 5 MB.");
  });

  it("opens the item menu inside the window with its entries in order, and adds to the canvas once", () => {
    render(<App />);
    const wallet = walletRow(`ethereum:1:${evm}`);
    fireEvent.click(within(wallet).getByRole("button", { name: "Expand wallet" }));
    vi.spyOn(window, "prompt").mockReturnValue("Keep");
    fireEvent.click(within(wallet).getByRole("button", { name: "Create folder" }));
    fireEvent.click(wallet.querySelector(".zantro-explorer-category-row")!);
    const card = wallet.querySelector<HTMLElement>('[data-item-id="eth-1"]')!;
    fireEvent.contextMenu(card, { clientX: window.innerWidth - 5, clientY: window.innerHeight - 5 });
    const menu = document.querySelector<HTMLElement>(".zantro-item-menu")!;
    expect([menu.style.left, menu.style.top]).toEqual([`${window.innerWidth - 230}px`, `${window.innerHeight - 380}px`]);
    expect([...menu.querySelectorAll(".zantro-item-menu-entry, .zantro-item-menu-label")].map((entry) => entry.textContent)).toEqual([
      "Info",
      "Category▸",
      "Notes",
      "Add to Canvas",
      "Move to Folder",
      "Keep",
    ]);
    fireEvent.click(within(menu).getByText("Add to Canvas"));
    expect(document.querySelector(".zantro-item-menu")).toBeNull();
    fireEvent.contextMenu(card);
    fireEvent.click(within(document.querySelector<HTMLElement>(".zantro-item-menu")!).getByText("Add to Canvas"));
    expect(getProjectState().canvas.canvases[0].cards.map((entry) => entry.itemId)).toEqual(["eth-1"]);
  });

  it("searches at submit, follows later changes and shows the first 200 with the count line", () => {
    const searches = vi.spyOn(explorerModel, "searchItems");
    render(<App />);
    const field = screen.getByPlaceholderText("Search assets...");
    fireEvent.change(field, { target: { value: "sat" } });
    fireEvent.submit(field.closest("form")!);
    const searched = searches.mock.calls.length;
    fireEvent.change(field, { target: { value: "nothing matches this" } });
    const results = () => document.querySelector<HTMLElement>(".zantro-search-results")!;
    expect(results().querySelectorAll("[data-item-id]")).toHaveLength(200);
    // Typing does not search again, nor does a change of selection, which the cards follow.
    fireEvent.click(results().querySelector('[data-item-id="ord-7"]')!);
    expect(results().querySelector<HTMLElement>('[data-item-id="ord-7"]')!.dataset.selected).toBe("true");
    expect(searches.mock.calls.length).toBe(searched);
    expect(results().textContent).toContain("Showing first 200 of 250 assets. Refine your search.");
    // Draft members and hidden items never match.
    act(() => {
      updateProjectState((state) => ({ ...state, items: { ...state.items, "ord-9": { ...state.items["ord-9"], explorerVisible: false } } }));
    });
    expect(results().textContent).toContain("Showing first 200 of 249 assets.");
    const chips = [...document.querySelectorAll(".zantro-search-chip")].map((chip) => chip.textContent);
    expect(chips).toEqual(["Bitcoin", "Ethereum", "Base"]);
    fireEvent.click(screen.getByRole("button", { name: "Clear" }));
    expect(document.querySelector(".zantro-search-results")).toBeNull();
    expect((field as HTMLInputElement).value).toBe("");
  });

  it("draws again only the wallet whose folders changed, and no card whose menu stayed the same", () => {
    const bitcoin = "bitcoin:bc1qaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
    const ethereum = `ethereum:1:${evm}`;
    const cardDraws = new Map<string, number>();
    const slots = {
      renderStatusDot: (shown: ZantroItem) => {
        cardDraws.set(shown.id, (cardDraws.get(shown.id) ?? 0) + 1);
        return null;
      },
    };
    const rowDraws = vi.spyOn(explorerModel, "walletName");
    const ignore = () => undefined;
    const draw = (state: ProjectState) => (
      <ZantroExplorer state={state} visible listView={false} selectedItemId={null} onSelectItem={ignore} onAddToCanvas={ignore} slots={slots} />
    );
    let state = fixture(12);
    const view = render(draw(state));
    fireEvent.click(within(walletRow(ethereum)).getByRole("button", { name: "Expand wallet" }));
    fireEvent.click(within(walletRow(bitcoin)).getByRole("button", { name: "Expand wallet" }));
    fireEvent.click(walletRow(bitcoin).querySelector(".zantro-explorer-category-row")!);
    const drawn = () => walletRow(bitcoin).querySelectorAll("[data-item-id]").length;
    expect(drawn()).toBe(12);
    const drawsOf = (sourceId: string) => rowDraws.mock.calls.filter(([shown]) => shown.id === sourceId).length;
    const before = { cards: new Map(cardDraws), bitcoin: drawsOf(bitcoin), ethereum: drawsOf(ethereum) };

    // A folder in the Ethereum wallet, then a note: the Bitcoin wallet and its open cards stay as drawn.
    state = addFolder(state, { sourceId: ethereum, name: "Keep" }, "f-eth", 2);
    view.rerender(draw(state));
    expect(walletRow(ethereum).textContent).toContain("Keep");
    state = { ...state, notes: { "ord-3": "bought" } };
    view.rerender(draw(state));
    expect(drawsOf(bitcoin)).toBe(before.bitcoin);
    expect(drawsOf(ethereum)).toBe(before.ethereum + 1);
    expect(cardDraws).toEqual(before.cards);

    // A folder in the Bitcoin wallet is offered in its cards' menus: they are drawn again.
    state = addFolder(state, { sourceId: bitcoin, name: "Grails" }, "f-btc", 3);
    view.rerender(draw(state));
    expect(drawn()).toBe(12);
    expect(drawsOf(bitcoin)).toBe(before.bitcoin + 1);
    expect(cardDraws.get("ord-3")).toBe(before.cards.get("ord-3")! + 1);
  });
  it.each([
    ["shown, it builds only the cards near the view, none to drop again unseen", true],
    ["hidden, it draws a view's worth of cards to show when it is shown", false],
  ])("before a list's first measure: %s", (_, shown) => {
    const bitcoin = "bitcoin:bc1qaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
    const everDrawn = new Set<string>();
    const slots = {
      renderStatusDot: (shownItem: ZantroItem) => {
        everDrawn.add(shownItem.id);
        return null;
      },
    };
    // Rows of 100 px, the list starting 1,000 px below the top of a view of the window's height.
    vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockImplementation(function (this: HTMLElement) {
      return this.classList.contains("zantro-explorer-item") ? 100 : 0;
    });
    vi.spyOn(Element.prototype, "getClientRects").mockImplementation(function (this: Element) {
      return (shown ? [new DOMRect(0, 1000, 200, 100)] : []) as unknown as DOMRectList;
    });
    vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
      return this.classList.contains("zantro-explorer-grid") ? new DOMRect(0, 1000, 200, 25_000) : new DOMRect(0, 0, 200, 800);
    });
    const ignore = () => undefined;
    render(<ZantroExplorer state={fixture(250)} visible listView={false} selectedItemId={null} onSelectItem={ignore} onAddToCanvas={ignore} slots={slots} />);
    fireEvent.click(within(walletRow(bitcoin)).getByRole("button", { name: "Expand wallet" }));
    fireEvent.click(walletRow(bitcoin).querySelector(".zantro-explorer-category-row")!);
    const drawn = [...walletRow(bitcoin).querySelectorAll("[data-item-id]")].map((card) => card.getAttribute("data-item-id"));
    if (shown) {
      expect(drawn.length).toBeGreaterThan(1);
      expect(drawn.length).toBeLessThan(24);
      expect([...everDrawn].sort()).toEqual([...drawn].sort());
    } else {
      expect(drawn).toEqual(Array.from({ length: 24 }, (_, index) => `ord-${index}`));
    }
  });
});
