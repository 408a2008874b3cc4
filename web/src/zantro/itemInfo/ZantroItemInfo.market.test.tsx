// The info panel's market parts: the floor line from the saved market data,
// manual and researched floors, the OpenSea refresh with its chart, and the
// Solana metadata read, against the real stores and a recording fake shell.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { loadSolanaAsset, loadSolanaCollectionName } from "../chains/solanaInventory";
import { resetMarketDatabaseForTests } from "../market/marketDatabase";
import { marketOfflineText, updateSyncScheduler } from "../market/syncScheduler";
import { defaultProjectState, type ProjectState, type ZantroItem } from "../projectDocument";
import { installFakeShell, removeFakeShell, type CommandHandler, type FakeShell } from "../testing/fakeShell";
import { useZantroState } from "../useZantroState";
import { getProjectState, loadProjectState, updateProjectState } from "../zantroState";
import { ZantroItemInfo } from "./ZantroItemInfo";

vi.mock("../chains/solanaInventory", async (original) => ({
  ...(await original<typeof import("../chains/solanaInventory")>()),
  loadSolanaAsset: vi.fn(),
  loadSolanaCollectionName: vi.fn(),
}));

const contract = "0x" + "cd".repeat(20);
const ethId = `ethereum:1:${contract}:7`;
const mint = "So1anaMint1111111111111111111111111111111";
const solId = `solana:${mint}`;
const collectionAddress = "Co11ection111111111111111111111111111111";
const owner = "Owner11111111111111111111111111111111111";
const rocksKey = JSON.stringify(["bitcoin", "rocks"]);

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
    sources: [{ id: "s1", label: "Main", address: owner, enabled: true, color: "#09f", createdAt: 0 }],
    items: Object.fromEntries(
      [
        item("b1", { name: "Rock 1", collection: "Rocks" }),
        item(ethId, { chain: "ethereum", name: "Eth" }),
        item(`base:8453:${contract}:9`, { chain: "base", collection: "B" }),
        item(solId, { chain: "solana", name: "Sol", collection: collectionAddress, traits: [{ type: "Hat", value: "Red" }] }),
      ].map((entry) => [entry.id, entry]),
    ),
  };
}

const hour = 3_600_000;
const stats = (price: number, symbol = "ETH") => ({ total: { floor_price: price, floor_price_symbol: symbol } });
const baseHandlers: Record<string, CommandHandler> = {
  zantro_project_store_open: (args) => args.initial,
  zantro_project_store_save: () => null,
  asset_transaction_store_open: () => [],
  asset_personal_store_open: () => ({}),
  asset_category_store_open: ({ legacy }) => legacy,
  market_store_open: () => ({ results: {}, links: {} }),
  zantro_ai_floors_read: () => ({}),
  market_store_write: () => null,
  market_floor_history: () => [],
};

let shell: FakeShell;
beforeAll(async () => {
  shell = installFakeShell(baseHandlers);
  await loadProjectState();
});
afterAll(() => removeFakeShell());
beforeEach(() => {
  for (const [name, handler] of Object.entries(baseHandlers)) shell.on(name, handler);
  resetMarketDatabaseForTests();
  updateSyncScheduler({ offline: false });
  updateProjectState(() => fixture());
});
afterEach(cleanup);

function Live({ id }: { id: string }) {
  const state = useZantroState();
  const shown = state.items[id];
  return <ZantroItemInfo state={state} item={shown} source={state.sources.find((s) => s.id === shown.sourceId)} onClose={() => undefined} />;
}
const floorText = () => screen.getByText("Collection Floor").nextSibling?.textContent;

describe("the collection floor line", () => {
  const savedAt = Date.now() - hour;
  it.each<[string, string, Record<string, CommandHandler>, RegExp]>([
    ["a market floor with its time", ethId, { market_store_open: () => ({ results: { "collection:rocks-eth": { provider: "opensea", fetchedAt: savedAt, result: stats(1.5) } }, links: { [ethId]: "rocks-eth" } }) }, /^1\.5 ETH · OpenSea · (?!Not synced).+$/],
    ["no listing", ethId, { market_store_open: () => ({ results: { "collection:rocks-eth": { provider: "opensea", result: stats(0) } }, links: { [ethId]: "rocks-eth" } }) }, /^No current listing · OpenSea · Not synced$/],
    ["no saved floor on Ethereum", ethId, {}, /^No usable saved floor$/],
    ["a store read error", ethId, { market_store_open: () => { throw "disk is gone"; } }, /^Saved market data could not be read: disk is gone$/],
    ["no floor on Bitcoin", "b1", {}, /^—$/],
    ["no floor on Base", `base:8453:${contract}:9`, {}, /^—$/],
    ["a stale researched floor", "b1", { zantro_ai_floors_read: () => ({ [rocksKey]: { key: rocksKey, amount: 0.2, currency: "BTC", sourceUrl: "https://market.example/c/rocks", observedAt: Date.now() - 25 * hour, evidence: "listing page" } }) }, /^0\.2 BTC · AI · market\.example · .+ · Stale$/],
  ])("%s", async (_name, id, handlers, expected) => {
    for (const [name, handler] of Object.entries(handlers)) shell.on(name, handler);
    render(<Live id={id} />);
    await act(async () => {});
    expect(floorText()).toMatch(expected);
  });

  it("names the researched source, and a manual floor wins over it", async () => {
    shell.on("zantro_ai_floors_read", () => ({
      [rocksKey]: { key: rocksKey, amount: 0.2, currency: "BTC", sourceUrl: "https://market.example/c/rocks", observedAt: Date.now(), evidence: "listing page" },
    }));
    render(<Live id="b1" />);
    await act(async () => {});
    expect(screen.getByText("AI source: https://market.example/c/rocks").getAttribute("title")).toBe("listing page");
    fireEvent.change(screen.getByLabelText("Manual floor (BTC)"), { target: { value: "0,3" } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    expect(getProjectState().manualCollectionFloors?.[rocksKey]).toEqual({ amount: 0.3, currency: "BTC" });
    expect(floorText()).toBe("0.3 BTC · Manual");
    expect(screen.queryByText(/^AI source:/)).toBeNull();
  });
});

describe("Refresh OpenSea Data", () => {
  it("refreshes an Ethereum floor, redraws the line and the chart", async () => {
    let history: unknown[] = [];
    shell
      .on("opensea_ethereum_nft", () => ({ collection: "rocks-eth" }))
      .on("opensea_collection_stats", () => stats(2))
      .on("market_floor_history", () => history);
    render(<Live id={ethId} />);
    await act(async () => {});
    expect(screen.getByText("No floor prices recorded yet.")).toBeTruthy();
    history = [
      { provider: "opensea", observedAt: Date.now() - 2 * hour, status: "observed", amount: "1.8", currency: "ETH" },
      { provider: "opensea", observedAt: Date.now(), status: "observed", amount: "2", currency: "ETH" },
    ];
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Refresh OpenSea Data" })));
    expect(screen.getByText("Collection floor refreshed.")).toBeTruthy();
    expect(shell.callsOf("opensea_ethereum_nft").at(-1)?.args).toEqual({ contract, tokenId: "7" });
    expect(shell.callsOf("opensea_collection_stats").at(-1)?.args).toEqual({ slug: "rocks-eth" });
    expect(floorText()).toMatch(/^2 ETH · OpenSea · /);
    expect(screen.getByRole("img", { name: "Collection floor · ETH" })).toBeTruthy();
  });

  it("refreshes a Solana floor with the wallet as owner, and reports errors and Offline Mode", async () => {
    shell.on("opensea_solana_account_nfts", () => ({ nfts: [] }));
    render(<Live id={solId} />);
    await act(async () => {});
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Refresh OpenSea Data" })));
    expect(shell.callsOf("opensea_solana_account_nfts").at(-1)?.args).toEqual({ owner, cursor: null });
    expect(screen.getByText("OpenSea did not return a collection for this Solana NFT.")).toBeTruthy();
    const calls = shell.calls.length;
    updateSyncScheduler({ offline: true });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Refresh OpenSea Data" })));
    expect(screen.getByText(marketOfflineText)).toBeTruthy();
    expect(shell.calls.slice(calls).filter((call) => call.name.startsWith("opensea_"))).toEqual([]);
  });
});

describe("Load Solana Metadata", () => {
  it("reads the asset, appends traits once and looks up a missing collection name", async () => {
    vi.mocked(loadSolanaAsset).mockResolvedValue({
      id: solId, assetId: mint, name: "Sol", collection: collectionAddress, imageUrl: null, imageUrls: [],
      metadataUri: "https://meta.example/1.json", interface: "V1_NFT", compressed: false,
      traits: [{ type: "Hat", value: "Red" }, { type: "Eyes", value: "Blue" }],
    });
    vi.mocked(loadSolanaCollectionName).mockResolvedValue("Mad Rocks");
    render(<Live id={solId} />);
    for (let round = 0; round < 2; round += 1) {
      await act(async () => fireEvent.click(screen.getByRole("button", { name: "Load Solana Metadata" })));
      expect(screen.getByText("Metadata and traits saved.")).toBeTruthy();
    }
    expect(loadSolanaAsset).toHaveBeenCalledWith(mint);
    expect(loadSolanaCollectionName).toHaveBeenCalledWith(collectionAddress);
    const saved = getProjectState().items[solId];
    expect(saved.traits).toEqual([{ type: "Hat", value: "Red" }, { type: "Eyes", value: "Blue" }]);
    expect([saved.tokenStandard, saved.metadataUri, saved.collectionName]).toEqual(["V1_NFT", "https://meta.example/1.json", "Mad Rocks"]);
    expect(screen.getByText("Mad Rocks")).toBeTruthy();
  });

  it("ignores a failed name lookup and shows a failed read as the status", async () => {
    vi.mocked(loadSolanaAsset).mockResolvedValueOnce({
      id: solId, assetId: mint, name: "Sol", collection: null, imageUrl: null, imageUrls: [],
      metadataUri: null, interface: "V1_NFT", compressed: false,
    });
    vi.mocked(loadSolanaCollectionName).mockRejectedValueOnce(new Error("Configure a Helius API key in Settings first."));
    render(<Live id={solId} />);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Load Solana Metadata" })));
    expect(screen.getByText("Metadata saved. No traits returned.")).toBeTruthy();
    expect(getProjectState().items[solId].collectionName).toBeUndefined();
    vi.mocked(loadSolanaAsset).mockRejectedValueOnce(new Error("Solana provider returned no matching NFT metadata."));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Load Solana Metadata" })));
    expect(screen.getByText("Error: Solana provider returned no matching NFT metadata.")).toBeTruthy();
  });

  it("Load OpenSea Traits pages through the owner's wallet and reads the NFT found", async () => {
    shell
      .on("opensea_solana_account_nfts", ({ cursor }) =>
        cursor === null
          ? { nfts: [{ identifier: "Other1111111111111111111111111111111111", contract: "C" }], next: "page-2" }
          : { nfts: [{ identifier: mint, contract: collectionAddress }] },
      )
      .on("opensea_solana_nft", () => ({ traits: [{ trait_type: "Eyes", value: "Gold" }], token_standard: "Unknown" }));
    const before = shell.callsOf("opensea_solana_account_nfts").length;
    render(<Live id={solId} />);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Load OpenSea Traits" })));
    expect(screen.getByText("Metadata and traits saved.")).toBeTruthy();
    expect(shell.callsOf("opensea_solana_account_nfts").slice(before).map((call) => call.args)).toEqual([{ owner, cursor: null }, { owner, cursor: "page-2" }]);
    expect(shell.callsOf("opensea_solana_nft").at(-1)?.args).toEqual({ contract: collectionAddress, tokenId: mint });
    const saved = getProjectState().items[solId];
    expect(saved.traits).toEqual([{ type: "Hat", value: "Red" }, { type: "Eyes", value: "Gold" }]);
    expect(saved.tokenStandard).toBeUndefined();
  });
});
