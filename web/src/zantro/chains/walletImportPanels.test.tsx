import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { addBitcoinSource } from "../bitcoin/bitcoinAddressImport";
import { defaultProjectState } from "../projectDocument";
import { drainProjectSaves, installFakeProjectBackEnd, type FakeProjectBackEnd } from "../testing/fakeProjectBackEnd";
import { removeFakeShell } from "../testing/fakeShell";
import { mergeTronImport } from "./TronWalletImport";
import { walletThumbnail, walletThumbnailForCoin } from "./walletThumbnails";

const bech32 = "bc1qar0srrr7xfkvy5l643lydnw9re59gtzzwf5mdq";
const p2pkh = "1BvBMSEYstWetqTFn5Au4m4GFg7xJaNVN2";
const tronOwner = "TJRabPrwbZy45sbavfcjinPJC18kjpRTv8";
const tronContract = "TCzUYnFSwtH9bvRKGE3SRbNEn2Nt7KnkEN";

describe("Bitcoin sources and TRON merges", () => {
  it("adds a Bitcoin source once, bc1 in lower case, and refuses a taken id", () => {
    const state = defaultProjectState();
    const added = addBitcoinSource(state, "coinbase", bech32.toUpperCase(), 5);
    expect(added.sources).toEqual([
      { id: `bitcoin:${bech32}`, label: "Coinbase Wallet Bitcoin", walletProvider: "coinbase", address: bech32, enabled: true, color: "#f7931a", createdAt: 5 },
    ]);
    expect(addBitcoinSource(added, "trustwallet", bech32, 6)).toBe(added);
    const odd = { ...state, sources: [{ ...added.sources[0], address: "elsewhere", id: `bitcoin:${p2pkh}` }] };
    expect(() => addBitcoinSource(odd, "coinbase", p2pkh, 7)).toThrow("This wallet source ID is already in use.");
    expect(() => addBitcoinSource(state, "xverse", p2pkh, 7)).toThrow("Unsupported Bitcoin wallet provider.");
    expect(() => addBitcoinSource(state, "coinbase", "tb1qw508d6qejxtdg4y5r3zarvary0c5xw7kxpjzsx", 7)).toThrow("Enter a valid Bitcoin Mainnet address.");
  });

  it("refreshes a TRON item of its own source, keeps its thumbnail when none came, skips conflicts", () => {
    const item = { id: `tron:mainnet:${tronContract}:1`, contract: tronContract, tokenId: "1", name: "Ape", collection: "Apes", imageUrls: [] };
    const thumb = { key: "tron:thumbnail:x", mime: "image/png", version: "1" };
    const counts = () => ({ added: 0, refreshed: 0, conflicts: 0 });
    const first = counts();
    const once = mergeTronImport(defaultProjectState(), tronOwner, true, [{ item, thumbnail: thumb }], 1, first);
    expect(first).toEqual({ added: 1, refreshed: 0, conflicts: 0 });
    expect(once.sources[0]).toMatchObject({ id: `tron:mainnet:${tronOwner}`, label: "TronLink TRON", walletProvider: "tronlink", color: "#ef0027" });
    expect(once.items[item.id]).toMatchObject({ chain: "tron", tokenStandard: "TRC721", rawThumbnail: thumb, mime: "image/png" });
    const labelled = { ...once, items: { ...once.items, [item.id]: { ...once.items[item.id], label: "Mine" } } };
    const second = counts();
    const again = mergeTronImport(labelled, tronOwner, false, [{ item: { ...item, metadataUri: "https://m/1" }, thumbnail: null }], 2, second);
    expect(second).toEqual({ added: 0, refreshed: 1, conflicts: 0 });
    expect(again.items[item.id]).toMatchObject({ label: "Mine", rawThumbnail: thumb, metadataUri: "https://m/1", syncedAt: 2 });
    const foreign = { ...again, items: { [item.id]: { ...again.items[item.id], sourceId: "other" } } };
    const third = counts();
    expect(mergeTronImport(foreign, tronOwner, false, [{ item, thumbnail: null }], 3, third).items[item.id].sourceId).toBe("other");
    expect(third.conflicts).toBe(1);
    expect(mergeTronImport(once, tronOwner, false, null, 4, counts())).toBe(once);
  });

  it("finds emblems by name, alias and coin id", () => {
    const images = { bnb: "/bnb.png", stacks: "/stacks.png", cro: "/cro.png" };
    expect(walletThumbnail("BSC", images)).toBe("/bnb.png");
    expect(walletThumbnail("stacks", images)).toBe("/stacks.png");
    expect(walletThumbnailForCoin("crypto-com-chain", images)).toBe("/cro.png");
    expect(walletThumbnailForCoin("binancecoin", images)).toBe("/bnb.png");
    expect(walletThumbnail("toString", images)).toBeUndefined();
    expect(walletThumbnail("tron")).toMatch(/tron/);
  });
});

describe("the panels in the dialog", () => {
  let backEnd: FakeProjectBackEnd;

  beforeEach(async () => {
    vi.resetModules();
    localStorage.clear();
    backEnd = installFakeProjectBackEnd();
    backEnd.document = JSON.stringify(defaultProjectState());
    await (await import("../zantroState")).loadProjectState();
  });
  afterEach(async () => {
    cleanup();
    await drainProjectSaves();
    removeFakeShell();
  });

  it("takes a Trust Wallet answer only for the current request", async () => {
    backEnd.shell.on("start_dravenko_wallet_import", () => "Chrome opened.");
    const { WalletImportDialog } = await import("./WalletImportDialog");
    const state = await import("../zantroState");
    render(<WalletImportDialog onClose={() => {}} />);
    fireEvent.click(screen.getByRole("button", { name: "Import from Trust Wallet" }));
    fireEvent.click(screen.getByRole("button", { name: "Connect Trust Wallet in Chrome" }));
    await screen.findByText("Chrome opened.");
    const { requestId } = backEnd.shell.callsOf("start_dravenko_wallet_import")[0].args as { requestId: string };
    expect(backEnd.shell.callsOf("start_dravenko_wallet_import")[0].args).toEqual({ provider: "trust", blockchain: "bitcoin", requestId });
    const answer = { schema: "vorlix-bitcoin-address-import", version: 1, provider: "trustwallet", network: "mainnet" };
    act(() => backEnd.shell.emit("vorlix-wallet-import", { ...answer, requestId: "old", addresses: [bech32] }));
    expect(screen.queryByRole("combobox", { name: "Bitcoin account" })).toBeNull();
    act(() => backEnd.shell.emit("vorlix-wallet-import", { ...answer, requestId, addresses: Array(21).fill(bech32) }));
    expect((await screen.findByRole("alert")).textContent).toBe("The wallet did not return Bitcoin accounts. Enter the public BTC address below.");

    fireEvent.click(screen.getByRole("button", { name: "Connect Trust Wallet in Chrome" }));
    await waitFor(() => expect(backEnd.shell.callsOf("start_dravenko_wallet_import")).toHaveLength(2));
    const second = (backEnd.shell.callsOf("start_dravenko_wallet_import")[1].args as { requestId: string }).requestId;
    act(() => backEnd.shell.emit("vorlix-wallet-import", { ...answer, requestId: second, addresses: [{ address: bech32.toUpperCase() }, p2pkh] }));
    await screen.findByText("Choose the Bitcoin address to import.");
    fireEvent.change(screen.getByRole("combobox", { name: "Bitcoin account" }), { target: { value: bech32 } });
    fireEvent.click(screen.getByRole("button", { name: "Import Wallet" }));
    await screen.findByText("Trust Wallet Bitcoin address is available in Explorer.");
    expect(state.getProjectState().sources.map((source) => source.id)).toEqual([`bitcoin:${bech32}`]);
  });

  it("ignores an unasked TronLink record, loads TRC-721 NFTs and imports the checked ones", async () => {
    backEnd.shell
      .on("chain_api_keys_load", () => ({ tronApiKey: "tk" }))
      .on("start_tron_wallet_import", () => "Chrome opened. Approve TronLink.")
      .on("load_tron_nft_page", (args) =>
        args.contract === null
          ? { code: 200, total: 1, data: [{ tokenType: "trc721", tokenId: tronContract, tokenName: "Apes" }] }
          : { code: 200, total: 2, data: ["1", "2"].map((id) => ({ owner_address: tronOwner, token_id: id, token_name: `Ape ${id}` })) },
      );
    const { WalletImportDialog } = await import("./WalletImportDialog");
    const state = await import("../zantroState");
    render(<WalletImportDialog onClose={() => {}} />);
    fireEvent.click(screen.getByRole("button", { name: /TRON/ }));
    await waitFor(() => expect(backEnd.shell.listenerCount("vorlix-wallet-import")).toBe(2));
    const record = { schema: "vorlix-tronlink-import", version: 1, network: "mainnet", walletAddress: tronOwner };
    act(() => backEnd.shell.emit("vorlix-wallet-import", record));
    expect((screen.getByRole("textbox", { name: "TRON address" }) as HTMLInputElement).value).toBe("");

    fireEvent.click(screen.getByRole("button", { name: "Import from TronLink" }));
    await screen.findByText("Chrome opened. Approve TronLink.");
    act(() => backEnd.shell.emit("vorlix-wallet-import", record));
    await screen.findByText("TronLink address connected. Load NFTs or import the wallet.");
    fireEvent.click(screen.getByRole("button", { name: "Load NFTs" }));
    await screen.findByText("2 TRC-721 NFTs found.");
    expect(backEnd.shell.callsOf("load_tron_nft_page")[0].args).toEqual({ owner: tronOwner, apiKey: "tk", contract: null, start: 0 });
    screen.getByText("2 of 2 NFTs selected");
    fireEvent.click(screen.getByRole("checkbox", { name: "Ape 2 · Apes" }));
    fireEvent.click(screen.getByRole("button", { name: "Import Selected NFTs" }));
    await screen.findByText("1 added, 0 refreshed, 0 ownership conflicts skipped. Existing folders and notes retained.");
    const project = state.getProjectState();
    expect(project.sources.map((source) => [source.id, source.label])).toEqual([[`tron:mainnet:${tronOwner}`, "TronLink TRON"]]);
    expect(Object.keys(project.items)).toEqual([`tron:mainnet:${tronContract}:1`]);
  });
});
