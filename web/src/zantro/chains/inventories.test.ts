import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installFakeShell, removeFakeShell, type FakeShell } from "../testing/fakeShell";
import { blockchainApiSettingsKey } from "./blockchainApiConfig";
import { loadEvmInventory, moralisToAlchemy, normalizeEvmNft } from "./ethereumInventory";
import { normalizeNftTraits } from "./nftTraits";
import { loadTronInventory } from "./tronInventory";

const owner = "0x00000000000000000000000000000000000000aa";
const contract = "0xABCDEF0123456789ABCDEF0123456789ABCDEF01";
const tronOwner = "TJRabPrwbZy45sbavfcjinPJC18kjpRTv8";
const tronContract = "TCzUYnFSwtH9bvRKGE3SRbNEn2Nt7KnkEN";

let shell: FakeShell;
beforeEach(() => {
  localStorage.clear();
  shell = installFakeShell({ chain_api_keys_load: () => ({ "evmApiKeys.base": "base-key", tronApiKey: "t" }) });
});
afterEach(() => removeFakeShell());

describe("EVM normalisation", () => {
  it("reads token ids with BigInt and keeps only NFT entries", () => {
    const item = normalizeEvmNft(
      {
        contract: { address: contract, name: "Contract", openSeaMetadata: { collectionName: " OS " } },
        tokenId: "0x0a",
        tokenType: "ERC721",
        name: "  ",
        image: { cachedUrl: "https://img/1.png", pngUrl: "https://img/1.png", originalUrl: "ipfs://x" },
        raw: { tokenUri: "ipfs://meta", metadata: { image: "data:image/png;base64,AAAA", attributes: [{ trait_type: "Hat", value: "Red" }] } },
      },
      "base",
    );
    expect(item).toEqual({
      id: `base:8453:${contract.toLowerCase()}:10`,
      contractAddress: contract.toLowerCase(),
      tokenId: "10",
      name: "Token #10",
      collection: "OS",
      imageUrl: "https://img/1.png",
      imageUrls: ["https://img/1.png", "data:image/png;base64,AAAA"],
      metadataUri: "ipfs://meta",
      traits: [{ type: "Hat", value: "Red" }],
      tokenType: "ERC721",
    });
    const huge = "115792089237316195423570985008687907853269984665640564039457584007913129639935";
    expect(normalizeEvmNft({ contract: { address: contract }, tokenId: huge, tokenType: "ERC1155" }, "base")?.tokenId).toBe(huge);
    expect(normalizeEvmNft({ contract: { address: contract }, tokenId: "1", tokenType: "ERC20" }, "base")).toBeNull();
    expect(normalizeEvmNft({ contract: { address: contract.slice(0, 41) }, tokenId: "1", tokenType: "ERC721" }, "base")).toBeNull();
  });

  it("converts Moralis pages, hyphenated contract types included", () => {
    const page = moralisToAlchemy({
      result: [{ token_address: contract, token_id: "7", contract_type: "ERC-1155", normalized_metadata: { name: "Seven" } }],
      cursor: "c2",
    });
    expect(page.pageKey).toBe("c2");
    const item = normalizeEvmNft((page.ownedNfts as unknown[])[0], "bsc");
    expect(item).toMatchObject({ tokenType: "ERC1155", name: "Seven", id: `bsc:56:${contract.toLowerCase()}:7` });
  });

  it("normalises traits within their limits", () => {
    expect(normalizeNftTraits([{ trait_type: " A ", value: 3 }, { trait_type: "", value: "x" }, { trait_type: "B", value: "x".repeat(501) }, { trait_type: "C", value: Infinity }])).toEqual([{ type: "A", value: 3 }]);
    expect(normalizeNftTraits([{ trait_type: "", value: "x" }])).toBeUndefined();
    expect(normalizeNftTraits("nope")).toBeUndefined();
  });
});

describe("EVM loader through load_evm_nft_page", () => {
  const entry = (tokenId: string) => ({ contract: { address: contract }, tokenId, tokenType: "ERC721" });

  it("follows cursors, merges duplicate ids and reports progress", async () => {
    const pages: Record<string, unknown> = {
      first: { ownedNfts: [entry("1"), entry("0x01")], pageKey: "p2" },
      p2: { ownedNfts: [entry("2")] },
    };
    shell.on("load_evm_nft_page", (args) => pages[(args.pageKey as string | null) ?? "first"]);
    const seen: [number, number][] = [];
    const items = await loadEvmInventory(owner, (page, count) => seen.push([page, count]), "base");
    expect(items.map((item) => item.tokenId)).toEqual(["1", "2"]);
    expect(seen).toEqual([[1, 1], [2, 2]]);
    expect(shell.callsOf("load_evm_nft_page").map((call) => call.args)).toEqual([
      { chainId: 8453, apiKey: "base-key", owner, pageKey: null, provider: "alchemy" },
      { chainId: 8453, apiKey: "base-key", owner, pageKey: "p2", provider: "alchemy" },
    ]);
  });

  it("fails on a repeated cursor, a provider error and a missing key", async () => {
    shell.on("load_evm_nft_page", () => ({ ownedNfts: [], pageKey: "same" }));
    await expect(loadEvmInventory(owner, () => {}, "base")).rejects.toThrow("Ethereum NFT API returned a repeated pagination cursor.");
    shell.on("load_evm_nft_page", () => ({ error: { message: "quota" } }));
    await expect(loadEvmInventory(owner, () => {}, "base")).rejects.toThrow("quota");
    shell.on("load_evm_nft_page", () => {
      throw "Base NFT API returned HTTP 500.";
    });
    await expect(loadEvmInventory(owner, () => {}, "base")).rejects.toBe("Base NFT API returned HTTP 500.");
    await expect(loadEvmInventory(owner, () => {}, "polygon")).rejects.toThrow("Enter a Alchemy API key for Polygon in Settings.");
    await expect(loadEvmInventory("0x1", () => {}, "base")).rejects.toThrow("Invalid Ethereum wallet address.");
    await expect(loadEvmInventory(owner, () => {}, "robinhood")).rejects.toThrow("NFT inventory is unavailable for Robinhood Chain.");
  });

  it("stops after 100 pages", async () => {
    let n = 0;
    shell.on("load_evm_nft_page", () => ({ ownedNfts: [], pageKey: `k${(n += 1)}` }));
    await expect(loadEvmInventory(owner, () => {}, "base")).rejects.toThrow("Ethereum NFT inventory exceeded 100 pages. Import is incomplete.");
    expect(n).toBe(100);
  });

  it("routes Moralis with its own key", async () => {
    localStorage.setItem(blockchainApiSettingsKey, JSON.stringify({ ethereum: { provider: "moralis" } }));
    shell.on("chain_api_keys_load", () => ({ "ethereum.apiKey": "mk" }));
    shell.on("load_evm_nft_page", () => ({ result: [], cursor: null }));
    await loadEvmInventory(owner, () => {}, "ethereum");
    expect(shell.callsOf("load_evm_nft_page")[0].args).toMatchObject({ chainId: 1, apiKey: "mk", provider: "moralis" });
  });
});

describe("TRON loader", () => {
  const holdings = { code: 200, data: [{ tokenType: "trc721", tokenId: tronContract, tokenName: "Apes" }, { tokenType: "trc20", tokenId: tronContract }], total: 2 };

  it("reads collections and drops entries of another owner", async () => {
    shell.on("load_tron_nft_page", (args) =>
      args.contract === null
        ? holdings
        : {
            code: 200,
            total: 2,
            data: [
              { owner_address: tronOwner, token_id: "007", token_name: "Ape", token_image: "HTTPS://img/7.png" },
              { owner_address: "TOther", token_id: "8" },
            ],
          },
    );
    const texts: string[] = [];
    const items = await loadTronInventory(tronOwner, "t", (text) => texts.push(text));
    expect(items).toEqual([
      { id: `tron:mainnet:${tronContract}:7`, contract: tronContract, tokenId: "7", name: "Ape", collection: "Apes", imageUrls: ["HTTPS://img/7.png"] },
    ]);
    expect(texts).toEqual(["Reading Apes · 0 NFTs found…"]);
  });

  it("refuses a range beyond 10,000 records and incomplete pages", async () => {
    shell.on("load_tron_nft_page", () => ({ code: 200, data: [], total: 5, rangeTotal: 10_001 }));
    await expect(loadTronInventory(tronOwner, "t", () => {})).rejects.toThrow("TRONSCAN inventory exceeds the 10,000-record page limit. No partial inventory was imported.");
    shell.on("load_tron_nft_page", () => ({ code: 200, data: [], total: 5 }));
    await expect(loadTronInventory(tronOwner, "t", () => {})).rejects.toThrow("TRONSCAN returned an incomplete page. Retry the inventory request.");
    await expect(loadTronInventory("T123", "t", () => {})).rejects.toThrow("Enter a valid TRON Mainnet address.");
  });
});
