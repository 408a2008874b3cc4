import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, removeFakeShell } from "../testing/fakeShell";
import { blockchainApiSettingsKey } from "./blockchainApiConfig";
import { resetChainEndpoints } from "./chainEndpoints";
import { loadSolanaAsset, loadSolanaCollectionName, loadSolanaInventory, normalizeSolanaAsset } from "./solanaInventory";
import { enrichStacksItem, loadStacksInventory } from "./stacksInventory";

const owner = "9xQeWvG816bUx9EPjHmaT23yvVM2ZWbrrpZb9PusVFin";
const assetA = "So11111111111111111111111111111111111111112";
const assetB = "AssetBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB";
const collection = "CoLLectionAddress11111111111111111111111111";
const base58 = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
const stacksOwner = "SP2J6ZY48GV1EZ5V2V5RB9MP66SW86PYKKNRV9EJ7";

interface Call {
  url: string;
  init: RequestInit | undefined;
}
let calls: Call[];
let answer: (url: string, body: Record<string, unknown> | null) => Response;

function json(value: unknown, status = 200): Response {
  return new Response(JSON.stringify(value), { status, headers: { "Content-Type": "application/json" } });
}

beforeEach(() => {
  localStorage.clear();
  resetChainEndpoints();
  installFakeShell({
    chain_api_endpoints: () => ({ helius: "http://127.0.0.1:1", hiro: "http://127.0.0.1:2", "ipfs-gateway": "http://127.0.0.1:3", "alchemy-nft-ethereum": "x" }),
    chain_api_keys_load: () => ({ "solana.apiKey": " hk " }),
  });
  calls = [];
  vi.stubGlobal(
    "fetch",
    vi.fn(async (input: string | URL, init?: RequestInit) => {
      const url = String(input);
      calls.push({ url, init });
      return answer(url, typeof init?.body === "string" ? JSON.parse(init.body) : null);
    }),
  );
});
afterEach(() => {
  vi.unstubAllGlobals();
  removeFakeShell();
});

const asset = (id: string, fields: Record<string, unknown> = {}) => ({
  id,
  interface: "V1_NFT",
  ownership: { owner },
  content: {
    json_uri: "https://meta/1.json",
    metadata: { name: " Monke ", attributes: [{ trait_type: "Fur", value: "Gold" }] },
    links: { image: "https://img/a.png" },
    files: [{ mime: "text/plain", uri: "https://x/t" }, { mime: "image/png", cdn_uri: "https://cdn/a.png", uri: "https://img/a.png" }],
  },
  grouping: [{ group_key: "collection", group_value: collection, collection_metadata: { name: " Monkes " } }],
  compression: { compressed: true },
  ...fields,
});

describe("Solana loader", () => {
  it("pages through DAS with the Helius key, keeps only the owner's NFTs", async () => {
    const full = Array.from({ length: 100 }, (_, index) => asset(index === 0 ? assetA : `${assetB.slice(0, 40)}${base58[Math.floor(index / 58)]}${base58[index % 58]}`));
    answer = (_url, body) => {
      const page = (body?.params as { page: number }).page;
      if (page === 1) return json({ result: { items: full } });
      return json({ result: { items: [asset(assetA), asset(assetB, { interface: "FungibleToken" }), asset(assetB, { ownership: { owner: "else" } })] } });
    };
    const progress: [number, number][] = [];
    const items = await loadSolanaInventory(owner, (page, count) => progress.push([page, count]));
    expect(items).toHaveLength(100);
    expect(progress).toEqual([[1, 100], [2, 100]]);
    expect(calls[0].url).toBe("http://127.0.0.1:1/?api-key=hk");
    expect(calls[0].init?.method).toBe("POST");
    expect(JSON.parse(calls[1].init?.body as string)).toEqual({
      jsonrpc: "2.0",
      id: "zantro-solana-inventory",
      method: "getAssetsByOwner",
      params: { ownerAddress: owner, page: 2, limit: 100, displayOptions: { showFungible: false, showCollectionMetadata: true } },
    });
    expect(items[0]).toEqual({
      id: `solana:${assetA}`,
      assetId: assetA,
      name: "Monke",
      collection,
      collectionName: "Monkes",
      imageUrl: "https://img/a.png",
      imageUrls: ["https://img/a.png", "https://cdn/a.png"],
      metadataUri: "https://meta/1.json",
      traits: [{ type: "Fur", value: "Gold" }],
      interface: "V1_NFT",
      compressed: true,
    });
  });

  it("names an address-like collection as nothing and an unnamed asset by its id", () => {
    const item = normalizeSolanaAsset(
      asset(assetA, { content: {}, grouping: [{ group_key: "collection", group_value: collection, collection_metadata: { name: collection } }], compression: {} }),
    );
    expect(item).toMatchObject({ name: assetA, collection, imageUrls: [], metadataUri: null, compressed: false });
    expect(item).not.toHaveProperty("collectionName");
  });

  it("reports the provider's failures and its own limits", async () => {
    answer = () => json({}, 429);
    await expect(loadSolanaInventory(owner, () => {})).rejects.toThrow("Solana inventory request failed: HTTP 429");
    answer = () => json({ error: { message: "bad key" } });
    await expect(loadSolanaInventory(owner, () => {})).rejects.toThrow("bad key");
    answer = () => json({ result: {} });
    await expect(loadSolanaInventory(owner, () => {})).rejects.toThrow("Invalid Solana inventory response.");
    answer = () => json({ result: { items: Array.from({ length: 100 }, () => asset(assetA)) } });
    await expect(loadSolanaInventory(owner, () => {})).rejects.toThrow("Solana inventory exceeded 100 pages. Import is incomplete.");
    expect(calls.length).toBe(103);
    await expect(loadSolanaInventory("0xnot", () => {})).rejects.toThrow("Invalid Solana wallet address.");
  });

  it("asks for a Helius key and sends a custom key as a bearer", async () => {
    installFakeShell({ chain_api_keys_load: () => ({}), chain_api_endpoints: () => ({ helius: "http://127.0.0.1:1" }) });
    await expect(loadSolanaInventory(owner, () => {})).rejects.toThrow("Configure a Helius API key in Settings first.");
    localStorage.setItem(blockchainApiSettingsKey, JSON.stringify({ solana: { provider: "custom", endpoint: "http://127.0.0.1:9/rpc" } }));
    installFakeShell({ chain_api_keys_load: () => ({ "solana.apiKey": "ck" }) });
    answer = () => json({ result: { items: [] } });
    await loadSolanaInventory(owner, () => {});
    expect(calls.at(-1)?.url).toBe("http://127.0.0.1:9/rpc");
    expect(calls.at(-1)?.init?.headers).toEqual({ "Content-Type": "application/json", Authorization: "Bearer ck" });
  });

  it("reads single assets and collection names", async () => {
    answer = (_url, body) => {
      const id = (body?.params as { id: string }).id;
      if (id === collection) return json({ result: { id, content: { metadata: { name: " Monkes " } } } });
      return json({ result: id === assetA ? asset(assetA, { interface: "FungibleAsset" }) : { id: "other" } });
    };
    await expect(loadSolanaAsset(assetA)).rejects.toThrow("Solana provider returned no matching NFT metadata.");
    await expect(loadSolanaAsset(assetB)).rejects.toThrow("Solana provider returned no matching asset metadata.");
    await expect(loadSolanaAsset("bad")).rejects.toThrow("Invalid Solana asset ID.");
    expect(await loadSolanaCollectionName(collection)).toBe("Monkes");
    expect(JSON.parse(calls[0].init?.body as string)).toEqual({
      jsonrpc: "2.0", id: "zantro-solana-asset", method: "getAsset", params: { id: assetA, displayOptions: { showCollectionMetadata: true } },
    });
    expect(JSON.parse(calls.at(-1)?.init?.body as string).params).toEqual({ id: collection });
  });
});

describe("Stacks loader and enrichment", () => {
  const holding = (n: number) => ({ asset_identifier: "SP000000000000000000002Q6VF78.bns::names", value: { repr: `u${n}` } });

  it("pages by 50 until the total and names uint holdings", async () => {
    answer = (url) => {
      const offset = Number(new URL(url).searchParams.get("offset"));
      const results = Array.from({ length: 50 }, (_, index) => holding(offset + index));
      if (offset === 0) results.push({ asset_identifier: 42, value: { repr: "u1" } } as never, { asset_identifier: "x", value: { repr: "" } });
      return json({ total: 100, results });
    };
    const items = await loadStacksInventory(stacksOwner, () => {});
    expect(items).toHaveLength(100);
    expect(calls.map((call) => new URL(call.url).search)).toEqual([
      `?principal=${stacksOwner}&limit=50&offset=0`,
      `?principal=${stacksOwner}&limit=50&offset=50`,
    ]);
    expect(calls[0].url.startsWith("http://127.0.0.1:2/extended/v1/tokens/nft/holdings?")).toBe(true);
    expect(items[42]).toEqual({
      id: "stacks:SP000000000000000000002Q6VF78.bns::names:u42",
      assetId: "SP000000000000000000002Q6VF78.bns::names:u42",
      name: "names #42",
      collection: "SP000000000000000000002Q6VF78.bns::names",
      imageUrl: null,
      imageUrls: [],
      metadataUri: null,
      interface: "Stacks NFT",
      compressed: false,
    });
  });

  it("fails whole on bad answers and bad owners", async () => {
    answer = () => json({}, 500);
    await expect(loadStacksInventory(stacksOwner, () => {})).rejects.toThrow("Stacks inventory request failed: HTTP 500");
    answer = () => json({ total: 1 });
    await expect(loadStacksInventory(stacksOwner, () => {})).rejects.toThrow("Invalid Stacks inventory response.");
    await expect(loadStacksInventory("ST2J6ZY48GV1EZ5V2V5RB9MP66SW86PYKKNRV9EJ7", () => {})).rejects.toThrow("Invalid Stacks mainnet address.");
  });

  it("enriches from Hiro metadata and leaves the item alone on any failure", async () => {
    const item = (await (async () => {
      answer = () => json({ results: [holding(7)] });
      return (await loadStacksInventory(stacksOwner, () => {}))[0];
    })());
    answer = (url) =>
      url.endsWith("/metadata/v1/nft/SP000000000000000000002Q6VF78.bns/7")
        ? json({ token_uri: "ipfs://ipfs/meta/7.json", metadata: { name: " Seven ", image: "ipfs://img/7.png", attributes: [{ trait_type: "A", value: 1 }] } })
        : json({}, 404);
    expect(await enrichStacksItem(item)).toMatchObject({
      name: "Seven",
      imageUrl: "http://127.0.0.1:3/ipfs/img/7.png",
      imageUrls: ["http://127.0.0.1:3/ipfs/img/7.png"],
      metadataUri: "http://127.0.0.1:3/ipfs/meta/7.json",
      traits: [{ type: "A", value: 1 }],
    });
    answer = () => json({}, 500);
    expect(await enrichStacksItem(item)).toBe(item);
    const before = calls.length;
    const noNumber = { ...item, assetId: "SP000000000000000000002Q6VF78.bns::names:0x01" };
    expect(await enrichStacksItem(noNumber)).toBe(noNumber);
    expect(calls.length).toBe(before);
  });
});
