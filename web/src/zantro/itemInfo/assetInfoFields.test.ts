import { describe, expect, it } from "vitest";
import { defaultProjectState, type ProjectState, type WalletSource, type ZantroItem } from "../projectDocument";
import { assetInfoFields, evmTokenParts, infoChain } from "./assetInfoFields";

const contract = "0x" + "ab".repeat(20);

function item(id: string, extra: Partial<ZantroItem> = {}): ZantroItem {
  return {
    id, sourceId: "s", label: "Label", name: null, collection: " Punks ", number: 7, mime: "image/png", utxo: "u:0",
    satpoint: "u:0:0", offset: 0, postage: 546, vorlixSupported: false, vorlixKind: null, serial: null, slotCount: null,
    spec: null, composition: null, surfacePairs: [], rawThumbnail: null, compositionThumbnail: null, syncedAt: 0, ...extra,
  };
}
const source: WalletSource = { id: "s", label: "Main", address: "bc1qowner", enabled: true, color: "#fff", createdAt: 0 };
const value = (fields: { label: string; value: string }[], label: string) => fields.find((f) => f.label === label)?.value;

describe("infoChain", () => {
  it.each([
    ["own chain wins", item("x", { chain: "tron" }), undefined, "tron"],
    ["stacks id", item("stacks:SP1::nft"), undefined, "stacks"],
    ["stacks source", item("abc"), { ...source, id: "stacks:SP1" }, "stacks"],
    ["solana id", item("solana:Mint"), undefined, "solana"],
    ["evm id", item(`base:8453:${contract}:1`), undefined, "base"],
    ["evm key with a wrong chain number", item(`base:1:${contract}:1`), undefined, "bitcoin"],
    ["evm source", item("abc"), { ...source, id: "polygon:137:0xabc" }, "polygon"],
    ["nothing else", item("abc"), undefined, "bitcoin"],
  ])("%s", (_name, entry, from, chain) => {
    expect(infoChain(entry, from)).toBe(chain);
  });
});

describe("evmTokenParts", () => {
  it.each([
    [`ethereum:1:${contract}:42`, { contract, tokenId: "42" }],
    [`bsc:56:${contract}:0`, { contract, tokenId: "0" }],
    [`ronin:2020:${contract}:1`, undefined],
    [`ethereum:1:${contract.toUpperCase().replace("0X", "0x")}:1`, undefined],
    [`ethereum:1:${contract}:1a`, undefined],
    [`base:1:${contract}:1`, undefined],
  ])("%s", (id, parts) => {
    expect(evmTokenParts(id)).toEqual(parts);
  });
});

describe("assetInfoFields", () => {
  const state: ProjectState = defaultProjectState();

  it("lists the Bitcoin fields with the inscription rows", () => {
    const fields = assetInfoFields(state, item("a".repeat(64) + "i0", { syncedAt: 5 }), source);
    expect(fields.map((f) => f.label)).toEqual([
      "Blockchain", "State", "Wallet", "Collection", "Name", "Type", "Inscription Number", "Inscription ID", "UTXO",
      "Satpoint", "Offset", "Postage", "Serial", "Slots", "Owner Wallet", "MIME", "Last Wallet Sync", "Planned Price",
      "Planned Price Currency", "Creator Resale Royalty (%)", "Asset Categories", "Draft Mode",
    ]);
    expect(value(fields, "Blockchain")).toBe("Bitcoin");
    expect(value(fields, "State")).toBe("ON-CHAIN");
    expect(value(fields, "Collection")).toBe("Punks");
    expect(value(fields, "Name")).toBe("Label");
    expect(value(fields, "Type")).toBe("Ordinal");
    expect(value(fields, "Offset")).toBe("0");
    expect(value(fields, "Serial")).toBe("");
    expect(value(fields, "Draft Mode")).toBe("No");
  });

  it("names the mint on Solana and the identifier on Stacks and EVM networks", () => {
    const solana = assetInfoFields(state, item("solana:Mint111", { chain: "solana" }), source);
    expect(value(solana, "Mint Address")).toBe("Mint111");
    expect(value(solana, "Asset Identifier")).toBeUndefined();
    expect(value(solana, "UTXO")).toBeUndefined();
    const base = assetInfoFields(state, item(`base:8453:${contract}:3`), source);
    expect(value(base, "Blockchain")).toBe("Base");
    expect(value(base, "Asset Identifier")).toBe(`8453:${contract}:3`);
    expect(value(base, "Type")).toBe("NFT");
    expect(value(base, "State")).toBe("UNVERIFIED");
    const stacks = assetInfoFields(state, item("stacks:SP1.coll::nft:1"), source);
    expect(value(stacks, "Asset Identifier")).toBe("SP1.coll::nft:1");
  });

  it("marks draft roots and members", () => {
    const drafted: ProjectState = { ...state, drafts: { root: { rootId: "root", rootKind: "case", itemIds: ["m"] } } };
    expect(value(assetInfoFields(drafted, item("root")), "Draft Mode")).toBe("Yes");
    expect(value(assetInfoFields(drafted, item("m")), "Draft Mode")).toBe("Yes");
    expect(value(assetInfoFields(drafted, item("other")), "Draft Mode")).toBe("No");
  });
});
