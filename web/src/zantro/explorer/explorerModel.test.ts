import { describe, expect, it } from "vitest";
import { chainEmblemFor } from "../chainEmblems";
import { chainMarks } from "../media";
import { defaultProjectState, type ProjectState, type WalletSource, type ZantroItem } from "../projectDocument";
import {
  canvasCardAddress,
  caseMembers,
  explorerAddress,
  groupWallets,
  hasDraftPreview,
  itemKindLine,
  itemTitle,
  searchChains,
  searchItems,
  visibleItems,
  walletAppShown,
  walletCategory,
  walletName,
} from "./explorerModel";

const evm = "0xAbCdEf0123456789aBcDeF0123456789AbCdEf01";

function source(id: string, fields: Partial<WalletSource> = {}): WalletSource {
  return { id, label: "", address: "", enabled: true, color: "#123456", createdAt: 1, ...fields };
}

function item(id: string, sourceId: string, fields: Partial<ZantroItem> = {}): ZantroItem {
  return {
    id,
    sourceId,
    label: "",
    name: null,
    collection: null,
    number: null,
    mime: null,
    utxo: null,
    satpoint: null,
    offset: null,
    postage: null,
    vorlixSupported: false,
    vorlixKind: null,
    serial: null,
    slotCount: null,
    spec: null,
    composition: null,
    surfacePairs: [],
    rawThumbnail: null,
    compositionThumbnail: null,
    syncedAt: 1,
    ...fields,
  };
}

function documentOf(sources: WalletSource[], items: ZantroItem[], extra: Partial<ProjectState> = {}): ProjectState {
  return { ...defaultProjectState(), sources, items: Object.fromEntries(items.map((entry) => [entry.id, entry])), ...extra };
}

describe("wallet groups", () => {
  it("groups by wallet app and address, in the order of each group's first source", () => {
    const sources = [
      source(`ethereum:1:${evm.toLowerCase()}`, { address: evm, label: "MetaMask Ethereum" }),
      source("bitcoin:bc1qxyz", { address: "bc1qxyz", label: "Xverse Bitcoin" }),
      source(`coinbase-base:8453:${evm}`, { address: evm }),
      source(`base:8453:${evm.toLowerCase()}`, { address: evm.toLowerCase(), label: "MetaMask Base" }),
      source(`base:8453:${evm.toLowerCase()}:cb`, { address: evm, walletProvider: "coinbase" }),
      source("stacks:SP123", { address: "SP123" }),
      source("bitcoin:bc1qother", { address: "bc1qother", walletProvider: "trustwallet" }),
      source("solana:So1", { address: "So1" }),
      source("tron:mainnet:T1", { address: "T1" }),
    ];
    const groups = groupWallets(sources);
    expect(groups.map((group) => [group.key, group.app, group.sources.map((entry) => entry.id)])).toEqual([
      [`metamask:${evm.toLowerCase()}`, "metamask", [sources[0].id, sources[3].id]],
      ["xverse", "xverse", ["bitcoin:bc1qxyz", "stacks:SP123"]],
      [sources[2].id, null, [sources[2].id]],
      [`coinbase:${evm.toLowerCase()}`, "coinbase", [sources[4].id]],
      ["bitcoin:bc1qother", "trustwallet", ["bitcoin:bc1qother"]],
      ["solana:So1", "phantom", ["solana:So1"]],
      ["tron:mainnet:T1", null, ["tron:mainnet:T1"]],
    ]);
  });

  it("puts Bitcoin before Stacks in the Xverse group and takes its first address", () => {
    const groups = groupWallets([source("stacks:SP1", { address: "" }), source("bitcoin:bc1", { address: " bc1 " })]);
    expect(groups[0].sources.map((entry) => entry.id)).toEqual(["bitcoin:bc1", "stacks:SP1"]);
    expect(groups[0].address).toBe("bc1");
  });

  it("groups Trust Wallet on BNB Smart Chain by its default label", () => {
    const groups = groupWallets([source(`bsc:56:${evm}`, { address: evm, label: "Trust Wallet BNB Smart Chain" })]);
    expect(groups[0].app).toBe("trustwallet");
  });
});

describe("wallet names", () => {
  it.each([
    ["MetaMask Ethereum with its generic label", source(`ethereum:1:${evm}`, { address: evm, label: "MetaMask Ethereum" }), "Ethereum"],
    ["MetaMask Ethereum renamed", source(`ethereum:1:${evm}`, { address: evm, label: " Vault " }), "Ethereum · Vault"],
    ["Xverse Bitcoin", source("bitcoin:bc1", { address: "bc1", label: "Xverse Bitcoin" }), "Bitcoin"],
    ["Xverse Stacks with a repeated label", source("stacks:SP1", { address: "SP1", label: "Xverse Stacks • Stacks" }), "Stacks"],
    ["Stacks renamed", source("stacks:SP1", { address: "SP1", label: "Hoard" }), "Stacks · Hoard"],
    ["Phantom", source("solana:So1", { address: "So1", label: "Phantom Solana" }), "Solana"],
    ["a generic label falls back to the short address", source("tron:mainnet:T", { address: "TXYZabcdefghijklmnopqrstuvw", label: "TronLink TRON", walletProvider: "tronlink" }), "TXYZabcde…qrstuvw"],
    ["a short address stays whole", source("tron:mainnet:T", { address: "Tshort", label: "TRON Wallet" }), "Tshort"],
    ["no address keeps the generic label", source("tron:mainnet:T", { label: "TRON Wallet" }), "TRON Wallet"],
    ["nothing at all", source("other:1"), "Wallet"],
    ["a plain own label", source("other:1", { label: " Cold storage " }), "Cold storage"],
  ])("%s", (_, wallet, expected) => {
    expect(walletName(wallet)).toBe(expected);
  });

  it.each([
    ["tron:mainnet:T", source("tron:mainnet:T", { walletProvider: "tronlink" }), "TronLink"],
    ["tron:mainnet:T", source("tron:mainnet:T"), "TRON"],
    [`ronin:2020:${evm}`, source(`ronin:2020:${evm}`, { address: evm, walletProvider: "ronin" }), "Ronin Wallet"],
    [`base:8453:${evm}`, source(`base:8453:${evm}`, { address: evm }), "MetaMask · Base"],
    [`ethereum:1:${evm}`, source(`ethereum:1:${evm}`, { address: evm }), "MetaMask"],
    ["solana:So1", source("solana:So1", { address: "So1" }), "Phantom"],
    ["stacks:SP1", source("stacks:SP1"), "Xverse · Stacks"],
    ["bitcoin:bc1", source("bitcoin:bc1"), "Xverse · Bitcoin"],
    ["imported", source("imported", { label: "my xverse" }), "Xverse"],
  ])("shows the wallet app of %s (case %#)", (_, wallet, expected) => {
    expect(walletAppShown(wallet)?.name).toBe(expected);
  });

  it("shortens addresses to 9 + … + 7 in the explorer and 10 + … + 7 on canvas cards", () => {
    expect(explorerAddress(evm)).toBe("0xAbCdEf0…bCdEf01");
    expect(canvasCardAddress(evm)).toBe("0xAbCdEf01…bCdEf01");
    expect(explorerAddress("x".repeat(22))).toBe("x".repeat(22));
  });
});

describe("visible items and categories", () => {
  const wallet = source("bitcoin:bc1", { address: "bc1" });
  const items = [
    item("a", wallet.id),
    item("hidden", wallet.id, { explorerVisible: false }),
    item("member", wallet.id),
    item("case", wallet.id, { vorlixKind: "case" }),
  ];
  const state = documentOf([wallet], items, { drafts: { case: { rootId: "case", rootKind: "case", itemIds: ["member"] } } });

  it("leaves out hidden items and draft members", () => {
    expect(visibleItems(state).map((entry) => entry.id)).toEqual(["a", "case"]);
    expect(searchItems(state, { text: "", categories: [], chains: [] }, () => []).map((entry) => entry.id)).toEqual(["a", "case"]);
  });

  it("shows a case's same-wallet members and the draft preview only when the draft has members", () => {
    expect(caseMembers(state, state.items.case).map((entry) => entry.id)).toEqual(["member"]);
    expect(hasDraftPreview(state, state.items.case)).toBe(true);
    const empty = { ...state, drafts: { case: { rootId: "case", rootKind: "case" as const, itemIds: [] } } };
    expect(hasDraftPreview(empty, empty.items.case)).toBe(false);
  });

  it.each([
    ["solana:x", [], "nfts"],
    ["stacks:x", [], "nfts"],
    ["tron:mainnet:x", [], "nfts"],
    ["base:8453:0xabc", [], "nfts"],
    ["base:1:0xabc", [], "ordinals"],
    ["bitcoin:x", [], "ordinals"],
    ["imported", [item("e", "imported", { chain: "polygon" }), item("s", "imported", { chain: "solana" })], "nfts"],
    ["imported", [item("e", "imported", { chain: "polygon" }), item("b", "imported")], "ordinals"],
  ])("wallet %s with its items is in %s (case %#)", (id, own, expected) => {
    expect(walletCategory(source(id), own as ZantroItem[])).toBe(expected);
  });
});

describe("titles and kind lines", () => {
  it.each([
    [{ name: "  Rune  " }, "Rune"],
    [{ name: " ", serial: "#12" }, "#12"],
    [{ name: null, serial: "", label: "Label" }, "Label"],
    [{ name: null, serial: null, label: "" }, "abcdefgh…"],
  ])("titles %o as %s", (fields, expected) => {
    expect(itemTitle(item("abcdefghijk", "s", fields as Partial<ZantroItem>))).toBe(expected);
  });

  it.each([
    [{ collection: "Punks" }, "Punks"],
    [{ vorlixKind: "case" }, "case"],
    [{ chain: "base" }, "NFT"],
    [{ chain: "stacks" }, "NFT"],
    [{}, "Ordinal"],
  ])("gives %o the kind line %s", (fields, expected) => {
    expect(itemKindLine(item("i", "s", fields as Partial<ZantroItem>))).toBe(expected);
  });
});

describe("search", () => {
  const wallet = source("bitcoin:bc1", { label: "Vault Label" });
  const items = [
    item("b1", wallet.id, { name: "Rare Sat" }),
    item("e1", wallet.id, { chain: "polygon", collection: "Polys" }),
    item("z1", wallet.id, { chain: "zeta" }),
    item("a1", wallet.id, { chain: "aleph" }),
    item("s1", wallet.id, { chain: "solana", explorerVisible: false }),
    item("e2", wallet.id, { chain: "ethereum", serial: "No. 7" }),
    item("t1", wallet.id, { chain: "stacks" }),
  ];
  const state = documentOf([wallet], items);
  const ids = (query: Partial<{ text: string; categories: string[]; chains: string[] }>, categoriesOf: (id: string) => string[] = () => []) =>
    searchItems(state, { text: "", categories: [], chains: [], ...query }, categoriesOf).map((entry) => entry.id);

  it("orders chain chips bitcoin, solana, stacks, EVM table order, then the rest alphabetically", () => {
    expect(searchChains(state)).toEqual(["bitcoin", "stacks", "ethereum", "polygon", "aleph", "zeta"]);
  });

  it.each([
    [{ text: "  RARE " }, ["b1"]],
    [{ text: "polys" }, ["e1"]],
    [{ text: "no. 7" }, ["e2"]],
    [{ text: "vault label" }, ["b1", "e1", "z1", "a1", "e2", "t1"]],
    [{ text: "zeta" }, ["z1"]],
    [{ chains: ["polygon", "stacks"] }, ["e1", "t1"]],
    [{ text: "solana" }, []],
    [{ text: "E2" }, ["e2"]],
    // Text spanning two fields matches neither, whatever joins them.
    [{ text: "rare satbitcoin" }, []],
    [{ text: "b1\u0000rare" }, []],
  ])("matches %o", (query, expected) => {
    expect(ids(query)).toEqual(expected);
  });

  it("follows an item the document replaced, and the older document keeps its own", () => {
    const renamed = documentOf([wallet], items.map((entry) => (entry.id === "b1" ? { ...entry, name: "Gem" } : entry)));
    const search = (document: typeof state) => searchItems(document, { text: "gem", categories: [], chains: [] }, () => []).map((entry) => entry.id);
    expect(search(state)).toEqual([]);
    expect(search(renamed)).toEqual(["b1"]);
    expect(search(state)).toEqual([]);
  });

  it("needs one of the chosen categories", () => {
    const categories: Record<string, string[]> = { b1: ["grails"], e1: ["keep", "grails"], t1: ["keep"] };
    expect(ids({ categories: ["grails"] }, (id) => categories[id] ?? [])).toEqual(["b1", "e1"]);
  });
});

describe("chain emblems", () => {
  it.each([
    ["bitcoin", chainMarks.bitcoin],
    ["BASE", chainMarks.base],
    ["binancecoin", chainMarks.bsc],
    ["blockstack", chainMarks.stacks],
    ["crypto-com-chain", chainMarks.cronos],
    ["dogecoin", undefined],
    ["toString", undefined],
  ])("%s", (key, expected) => {
    expect(chainEmblemFor(key)).toBe(expected);
  });
});
