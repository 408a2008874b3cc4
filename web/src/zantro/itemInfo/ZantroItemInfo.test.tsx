// The info panel against the real project state and a recording fake shell.
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { defaultProjectState, type ProjectState, type ZantroItem } from "../projectDocument";
import { installFakeShell, removeFakeShell, type FakeShell } from "../testing/fakeShell";
import { useZantroState } from "../useZantroState";
import { getProjectState, loadProjectState, updateProjectState } from "../zantroState";
import { collectionNeighbourKey, collectionNeighbours, swipeStep, freshWheelState, wheelStep } from "./collectionNavigation";
import { checkedLink, collectionFloorKey, linkKindOf } from "./collectionLinks";
import { researchedFloorLine, traitFrequency } from "./infoDetails";
import { appendTraits, mergeOpenSeaEthereum, mergeSolana, solanaStatus } from "./traitLoaders";
import { ZantroItemInfo } from "./ZantroItemInfo";

const contract = "0x" + "cd".repeat(20);
function item(id: string, extra: Partial<ZantroItem> = {}): ZantroItem {
  return {
    id, sourceId: "s1", label: id, name: null, collection: null, number: null, mime: null, utxo: null, satpoint: null,
    offset: null, postage: null, vorlixSupported: false, vorlixKind: null, serial: null, slotCount: null, spec: null,
    composition: null, surfacePairs: [], rawThumbnail: null, compositionThumbnail: null, syncedAt: 0, ...extra,
  };
}

function fixture(): ProjectState {
  return {
    ...defaultProjectState(),
    sources: [
      { id: "s1", label: "Main", address: "bc1qowner", enabled: true, color: "#09f", createdAt: 0 },
      { id: "s2", label: "Other", address: "bc1qother", enabled: true, color: "#09f", createdAt: 0 },
    ],
    items: Object.fromEntries(Object.values({
      b10: item("b10", { name: "Rock 10", collection: "Rocks", postage: 546, number: 12 }),
      b2: item("b2", { name: "Rock 2", collection: "rocks " }),
      b1: item("b1", { name: "rock 1", collection: "ROCKS", traits: [{ type: "Eyes", value: "Blue", frequency: { count: 1, total: 200 } }] }),
      elsewhere: item("elsewhere", { sourceId: "s2", name: "Rock 3", collection: "Rocks" }),
      eth: item(`ethereum:1:${contract}:7`, { chain: "ethereum", name: "Eth" }),
      base: item(`base:8453:${contract}:9`, { chain: "base" }),
      poly: item(`polygon:137:${contract}:1`, { chain: "polygon", collection: "P" }),
      stx: item("stacks:SP1.c::n:1", { collection: "S" }),
      tron: item("tron1", { chain: "tron", collection: "T" }),
    }).map((entry) => [entry.id, entry])),
  };
}

let shell: FakeShell;
beforeAll(async () => {
  shell = installFakeShell({
    zantro_project_store_open: (args) => args.initial,
    zantro_project_store_save: () => null,
    asset_transaction_store_open: () => [],
    asset_personal_store_open: () => ({}),
    asset_category_store_open: ({ legacy }) => legacy,
    opensea_ethereum_nft: () => {
      throw "Market data is not available yet.";
    },
  });
  await loadProjectState();
});
afterAll(() => removeFakeShell());
beforeEach(() => updateProjectState(() => fixture()));
afterEach(cleanup);

function Live({ id }: { id: string }) {
  const state = useZantroState();
  const shown = state.items[id];
  return <ZantroItemInfo state={state} item={shown} source={state.sources.find((s) => s.id === shown.sourceId)} onClose={() => undefined} />;
}
const ethId = `ethereum:1:${contract}:7`;
const baseId = `base:8453:${contract}:9`;
const row = (label: string) => within(screen.getByText(label, { selector: "dt" }).parentElement!).getByRole("definition").textContent;
const section = (title: string) => document.querySelector<HTMLDetailsElement>(`details[data-section-title="${title}"]`)!;

describe("the panel", () => {
  it("lays out a Bitcoin item with its rows, sections and dashes", async () => {
    render(<Live id="b10" />);
    expect(screen.getByRole("dialog", { name: "Asset information" })).toBeTruthy();
    expect(row("Blockchain")).toBe("Bitcoin");
    expect(row("State")).toBe("UNVERIFIED");
    expect(row("Postage")).toBe("546 sats");
    expect(row("Serial")).toBe("—");
    expect(row("Last wallet sync")).toBe("Not synced");
    expect([section("Blockchain Details").open, section("Traits").open, section("Price History").open, section("About").open]).toEqual([
      true, true, false, false,
    ]);
    expect(section("Personal Records").open).toBe(false);
    expect(screen.getByText("No traits available.")).toBeTruthy();
    expect(screen.getByText("Collection Floor").nextSibling?.textContent).toBe("—");
    await act(async () => {});
  });

  it("takes Contract Address and Token ID only from the exact id form", async () => {
    render(<Live id={baseId} />);
    expect(row("Contract Address")).toBe(contract);
    expect(row("Token ID")).toBe("9");
    expect(row("Blockchain")).toBe("Base");
    cleanup();
    updateProjectState((s) => ({ ...s, items: { ...s.items, [`base:8453:${contract.toUpperCase().replace("0X", "0x")}:9`]: item(`base:8453:${contract.toUpperCase().replace("0X", "0x")}:9`, { chain: "base" }) } }));
    render(<Live id={`base:8453:${contract.toUpperCase().replace("0X", "0x")}:9`} />);
    expect(row("Contract Address")).toBe("—");
    await act(async () => {});
  });

  it("offers a manual floor and transaction records by chain", async () => {
    const cases: [string, boolean, boolean][] = [["b10", true, true], [baseId, true, true], [`polygon:137:${contract}:1`, false, true], ["stacks:SP1.c::n:1", false, false], ["tron1", true, false]];
    for (const [id, floor, records] of cases) {
      render(<Live id={id} />);
      expect([id, !!screen.queryByLabelText(/Manual floor/)]).toEqual([id, floor]);
      expect([id, !!screen.queryByText(/^Transaction Records/)]).toEqual([id, records]);
      await act(async () => {});
      cleanup();
    }
  });

  it("saves a manual floor of 0,5, refuses 0 and letters, and clears on empty", async () => {
    render(<Live id="b10" />);
    const field = screen.getByLabelText("Manual floor (BTC)");
    const key = JSON.stringify(["bitcoin", "rocks"]);
    for (const [typed, message] of [["0", "Enter a positive floor price."], ["abc", "Enter a positive floor price."], ["0,5", "Manual floor saved."]]) {
      fireEvent.change(field, { target: { value: typed } });
      fireEvent.click(screen.getByRole("button", { name: "Save" }));
      expect(screen.getByText(message)).toBeTruthy();
    }
    expect(getProjectState().manualCollectionFloors?.[key]).toEqual({ amount: 0.5, currency: "BTC" });
    expect(screen.getByText("Collection Floor").nextSibling?.textContent).toBe("0.5 BTC · Manual");
    fireEvent.change(field, { target: { value: "" } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    expect(screen.getByText("Manual floor cleared.")).toBeTruthy();
    expect(getProjectState().manualCollectionFloors?.[key]).toBeUndefined();
    await act(async () => {});
  });

  it("checks links by kind, saves them and draws only safe ones", async () => {
    render(<Live id="b10" />);
    fireEvent.change(screen.getByLabelText("Homepage"), { target: { value: "https://x.com/rocks" } });
    fireEvent.click(screen.getByRole("button", { name: "Save Links" }));
    expect(screen.getByText("Enter a valid Homepage URL beginning with https:// or http://.")).toBeTruthy();
    fireEvent.change(screen.getByLabelText("Homepage"), { target: { value: "" } });
    fireEvent.change(screen.getByLabelText("X"), { target: { value: "https://x.com/rocks" } });
    fireEvent.click(screen.getByRole("button", { name: "Save Links" }));
    expect(screen.getByText("Collection links saved.")).toBeTruthy();
    expect(getProjectState().collectionLinks).toEqual({ [JSON.stringify(["bitcoin", "rocks"])]: ["https://x.com/rocks"] });
    expect(document.querySelector("a.zantro-info-link")?.getAttribute("rel")).toBe("noopener noreferrer");
    act(() => {
      updateProjectState((s) => ({
        ...s,
        collectionLinks: { [JSON.stringify(["bitcoin", "rocks"])]: ["javascript:alert(1)", "https://user:pw@example.com/", "ftp://a.b/"] },
      }));
    });
    expect(document.querySelectorAll("a.zantro-info-link")).toHaveLength(0);
    await act(async () => {});
  });

  it("shows the OpenSea reply unchanged as the status", async () => {
    render(<Live id={ethId} />);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Load OpenSea Metadata" })));
    expect(screen.getByText("Market data is not available yet.")).toBeTruthy();
    expect(shell.callsOf("opensea_ethereum_nft").at(-1)?.args).toEqual({ contract, tokenId: "7" });
  });

  it("steps through the collection with the keys and keeps a collapsed section collapsed", async () => {
    render(<Live id="b1" />);
    expect(screen.getByText("1 / 3")).toBeTruthy();
    section("Traits").open = false;
    const rail = screen.getByLabelText("NFT collection navigation");
    fireEvent.keyDown(rail, { key: "ArrowDown" });
    expect(screen.getByRole("heading", { level: 2 }).textContent).toBe("Rock 2");
    expect(section("Traits").open).toBe(false);
    fireEvent.keyDown(rail, { key: "End" });
    expect(screen.getByText("3 / 3")).toBeTruthy();
    fireEvent.keyDown(rail, { key: "ArrowDown" });
    expect(screen.getByText("3 / 3")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Previous NFT: Rock 2" }));
    expect(screen.getByRole("heading", { level: 2 }).textContent).toBe("Rock 2");
    await act(async () => {});
  });
});

describe("collection navigation", () => {
  it("orders by label with 2 before 10, within one wallet, case ignored on Bitcoin only", () => {
    const state = fixture();
    const found = collectionNeighbours(state, state.items.b2);
    expect(found.ids).toEqual(["b1", "b2", "b10"]);
    expect([found.previous?.id, found.next?.id, found.index, found.total]).toEqual(["b1", "b10", 1, 3]);
    expect(collectionNeighbourKey(item("s", { chain: "solana", collection: "Abc" }))).toBe(JSON.stringify(["solana", "Abc"]));
    expect(collectionNeighbourKey(item(`ethereum:1:${contract.toUpperCase().replace("0X", "0x")}:1`, { chain: "ethereum" }))).toBe(
      JSON.stringify(["ethereum", "1", contract]),
    );
    const lonely = collectionNeighbours(state, state.items[ethId]);
    expect([lonely.total, lonely.previous, lonely.next]).toEqual([1, undefined, undefined]);
    expect(collectionNeighbourKey(item("none"))).toBeUndefined();
  });

  it.each([
    ["two 20 px notches step once", [[20, 0, 0], [20, 0, 50]], [0, 1]],
    ["a notch within 280 ms of a step is ignored", [[40, 0, 0], [40, 0, 200], [40, 0, 300]], [1, 0, 1]],
    ["the sum resets after 180 ms", [[20, 0, 0], [20, 0, 200]], [0, 0]],
    ["the sum resets on a turn", [[30, 0, 0], [-30, 0, 50], [-10, 0, 60]], [0, 0, -1]],
    ["lines count 16 px", [[1, 1, 0], [2, 1, 10]], [0, 1]],
    ["a page steps at once", [[-1, 2, 0]], [-1]],
    ["zero and non-finite are ignored", [[0, 0, 0], [Number.NaN, 0, 1]], [0, 0]],
  ])("wheel: %s", (_name, events, steps) => {
    let state = freshWheelState();
    const seen = events.map(([delta, mode, at]) => {
      const result = wheelStep(state, delta, mode, 1000 + at);
      state = result.state;
      return result.step;
    });
    expect(seen).toEqual(steps);
  });

  it.each([
    [0, -40, 1], [0, 40, -1], [0, -30, 0], [50, -45, 0], [10, 39, 0],
  ])("swipe %i,%i steps %i", (dx, dy, step) => expect(swipeStep(dx, dy)).toBe(step));
});

describe("traits, links and floors", () => {
  it.each([
    [{ count: 1, total: 200 }, "1 · 0.5%", "very-rare"],
    [{ count: 3, total: 100 }, "3 · 3%", "rare"],
    [{ count: 1, total: 3 }, "1 · 33%", undefined],
    [{ count: 0, total: 10 }, undefined, undefined],
    [{ count: 5, total: 4 }, undefined, undefined],
  ])("frequency %j", (frequency, text, rarity) => {
    const shown = traitFrequency(frequency);
    expect(shown?.text).toBe(text);
    expect(shown?.rarity).toBe(rarity);
  });

  it("OpenSea keeps existing traits and fills only what is missing", () => {
    const saved = item("e", { traits: [{ type: "A", value: 1 }], tokenStandard: "ERC721" });
    const merged = mergeOpenSeaEthereum(saved, { traits: [{ type: "B", value: 2 }], tokenStandard: "erc1155", metadataUri: "ipfs://m", picture: null });
    expect(merged.traits).toEqual([{ type: "A", value: 1 }]);
    expect([merged.tokenStandard, merged.metadataUri]).toEqual(["ERC721", "ipfs://m"]);
    expect(mergeOpenSeaEthereum(item("f"), { traits: undefined, tokenStandard: "erc721", metadataUri: "", picture: null }).tokenStandard).toBe("ERC721");
  });

  it("Solana loads append without duplicates and report what came", () => {
    const found = { fromSolanaMetadata: true, traits: [{ type: "Hat", value: 3 }, { type: "Eyes", value: "Red" }], tokenStandard: "V1", metadataUri: "", collection: "", collectionName: "" };
    const once = mergeSolana(item("solana:m", { traits: [{ type: "Hat", value: "3" }] }), found);
    expect(mergeSolana(once, found).traits).toEqual([{ type: "Hat", value: "3" }, { type: "Eyes", value: "Red" }]);
    expect(appendTraits(undefined, [])).toBeUndefined();
    expect(solanaStatus(found)).toBe("Metadata and traits saved.");
    expect(solanaStatus({ ...found, traits: undefined })).toBe("Metadata saved. No traits returned.");
    expect(solanaStatus({ ...found, traits: undefined, tokenStandard: "" })).toBe("No usable metadata or traits returned.");
    const moved = mergeSolana(item("solana:m", { collection: "Old", collectionName: "Old Name" }), { ...found, collection: "New" });
    expect([moved.collection, moved.collectionName]).toEqual(["New", undefined]);
  });

  it("links: kinds by host, only http(s) without credentials", () => {
    expect(linkKindOf(checkedLink("https://www.twitter.com/a")!)).toBe("x");
    expect(linkKindOf(checkedLink("http://discord.gg/abc")!)).toBe("discord");
    expect(linkKindOf(checkedLink("https://rocks.example/")!)).toBe("website");
    for (const bad of ["javascript:alert(1)", "https://u:p@x.com/", "file:///etc/passwd", "not a url"]) expect(checkedLink(bad)).toBeUndefined();
  });

  it("floor keys and the stale researched floor", () => {
    expect(collectionFloorKey(item("x", { collection: " Rocks " }))).toBe(JSON.stringify(["bitcoin", "rocks"]));
    expect(collectionFloorKey(item("solana:x", { chain: "solana", collection: "AbC" }))).toBe(JSON.stringify(["solana", "AbC"]));
    const hour = 3_600_000;
    const floor = { amount: 0.2, currency: "BTC", sourceUrl: "https://market.example/c/rocks", observedAt: 0 };
    expect(researchedFloorLine(floor, 25 * hour)).toMatch(/^0\.2 BTC · AI · market\.example · .+ · Stale$/);
    expect(researchedFloorLine(floor, 23 * hour)).not.toMatch(/Stale/);
  });
});
