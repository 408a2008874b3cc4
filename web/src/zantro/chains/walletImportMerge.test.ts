import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { evmNetworkByKey } from "../evmNetworks";
import { defaultProjectState, type ProjectState, type ZantroItem } from "../projectDocument";
import { drainProjectSaves, installFakeProjectBackEnd, type FakeProjectBackEnd } from "../testing/fakeProjectBackEnd";
import { removeFakeShell } from "../testing/fakeShell";
import type { EvmInventoryItem } from "./ethereumInventory";
import type { NftConnection } from "./walletImportMerge";
import { checkXverseRecord } from "./xverseImport";

const base = evmNetworkByKey("base")!;
const address = "0xAbCdEf0123456789abcdef0123456789ABCDEF01";
const sourceId = `base:8453:${address.toLowerCase()}`;
const connection: NftConnection = { kind: "evm", network: base, address, wallet: "Trust Wallet" };
const contract = "0x00000000000000000000000000000000000000cc";
const pngBytes = Uint8Array.from(atob("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII="), (c) => c.charCodeAt(0));

function nft(tokenId: string, imageUrls: string[] = []): EvmInventoryItem {
  return {
    id: `base:8453:${contract}:${tokenId}`,
    contractAddress: contract,
    tokenId,
    name: `Token #${tokenId}`,
    collection: "Inventory Collection",
    imageUrl: imageUrls[0] ?? null,
    imageUrls,
    metadataUri: null,
    tokenType: "ERC721",
  };
}

function existingItem(id: string, fields: Partial<ZantroItem>): ZantroItem {
  return {
    id, chain: "base", sourceId, label: "My label", name: "My name", collection: "Mine", number: null, mime: null,
    utxo: null, satpoint: null, offset: null, postage: null, vorlixSupported: false, vorlixKind: null, serial: null,
    slotCount: null, spec: null, composition: null, surfacePairs: [], rawThumbnail: null, compositionThumbnail: null,
    syncedAt: 1, ...fields,
  };
}

let backEnd: FakeProjectBackEnd;
async function load(document: ProjectState) {
  vi.resetModules();
  backEnd = installFakeProjectBackEnd();
  backEnd.document = JSON.stringify(document);
  const state = await import("../zantroState");
  await state.loadProjectState();
  return { state, merge: await import("./walletImportMerge"), xverse: await import("./xverseImport") };
}

beforeEach(() => {
  // The page's engine decodes images; the test's DOM does not, so a PNG
  // signature stands for a decodable image.
  vi.stubGlobal("createImageBitmap", async (blob: Blob) => {
    const head = new Uint8Array(await blob.arrayBuffer()).slice(0, 4);
    if (head[0] !== 0x89 || head[1] !== 0x50) throw new Error("not an image");
    return { close() {} };
  });
  vi.stubGlobal("fetch", vi.fn(async (url: string | URL) => {
    const text = String(url);
    if (text.includes("html")) return new Response("<p>", { headers: { "Content-Type": "text/html" } });
    if (text.includes("broken")) return new Response("", { status: 404 });
    return new Response(pngBytes, { headers: { "Content-Type": "image/png" } });
  }));
});
afterEach(async () => {
  await drainProjectSaves();
  removeFakeShell();
  vi.unstubAllGlobals();
});

describe("NFT import into the project", () => {
  it("adds the source once, in one update, with a lower-case id", async () => {
    const { state, merge } = await load(defaultProjectState());
    expect((await merge.importNfts(connection, null)).text).toBe("Base wallet saved in Explorer.");
    const after = state.getProjectState();
    await merge.importNfts(connection, null);
    expect(state.getProjectState()).toBe(after);
    expect(after.sources).toEqual([
      expect.objectContaining({ id: sourceId, label: "Trust Wallet Base", walletProvider: "trustwallet", address, color: "#0052ff", enabled: true }),
    ]);
    state.undoProjectChange();
    expect(state.getProjectState().sources).toEqual([]);
  });

  it("skips conflicts, keeps user fields and counts image failures", async () => {
    const document = defaultProjectState();
    document.sources.push({ id: sourceId, label: "Kept", address, enabled: true, color: "#000", createdAt: 1 });
    document.items[nft("1").id] = existingItem(nft("1").id, { sourceId: "other:1:0x1" });
    document.items[nft("2").id] = existingItem(nft("2").id, { chain: "solana" });
    document.items[nft("3").id] = existingItem(nft("3").id, { traits: [{ type: "Kept", value: "yes" }], explorerVisible: false });
    const { state, merge } = await load(document);
    const statuses: string[] = [];
    const outcome = await merge.importNfts(
      connection,
      [nft("1"), nft("2"), nft("3", ["https://img/html", "https://img/3.png"]), nft("4", ["https://img/broken"])],
      { status: (text) => statuses.push(text) },
    );
    expect(outcome.text).toBe(
      "1 Base NFTs added, 1 refreshed, 2 ownership conflicts skipped. 3 images could not be cached. Wallet assets were not modified.",
    );
    expect(outcome.receipt).toEqual({ imported: true, added: 1, refreshed: 1, conflicts: 2, imageFailures: 3 });
    expect(statuses[0]).toBe("Preparing Base NFT 1/4...");
    const items = state.getProjectState().items;
    expect(items[nft("1").id]).toEqual(document.items[nft("1").id]);
    expect(items[nft("2").id]).toEqual(document.items[nft("2").id]);
    expect(items[nft("3").id]).toMatchObject({
      label: "My label", name: "My name", collection: "Mine", explorerVisible: false,
      traits: [{ type: "Kept", value: "yes" }], mime: "image/png", tokenStandard: "ERC721",
      rawThumbnail: { key: `base:thumbnail:${nft("3").id}`, mime: "image/png" },
    });
    expect(items[nft("4").id]).toMatchObject({ label: "Token #4", collection: "Inventory Collection", rawThumbnail: null });
    expect(state.getProjectState().sources[0].label).toBe("Kept");
  });

  it("reuses a thumbnail whose media record exists, without a request", async () => {
    const id = nft("5").id;
    const thumbnail = { key: "kept-thumb", mime: "image/png", version: "1" };
    const document = defaultProjectState();
    document.items[id] = existingItem(id, { rawThumbnail: thumbnail });
    const { state, merge } = await load(document);
    backEnd.media.set("kept-thumb", { key: "kept-thumb", mime: "image/png", version: "1", updatedAt: 1, base64: "iVBORw==" });
    await merge.importNfts(connection, [nft("5", ["https://img/5.png"])]);
    expect(fetch).not.toHaveBeenCalled();
    expect(state.getProjectState().items[id].rawThumbnail).toEqual(thumbnail);
  });

  it("asks for a selection", async () => {
    const { merge } = await load(defaultProjectState());
    await expect(merge.importNfts(connection, [])).rejects.toThrow("Select at least one NFT to import.");
  });
});

const inscription = (n: number, fields: Record<string, unknown> = {}) => ({
  inscriptionId: `${"a".repeat(63)}${n}i0`,
  inscriptionNumber: String(-n),
  address: "bc1qwallet",
  output: `${"b".repeat(64)}:${n}`,
  contentType: "text/plain",
  offset: 0,
  postage: "546",
  ...fields,
});
const record = (inscriptions: unknown[], fields: Record<string, unknown> = {}) => ({
  schema: "vorlix-xverse-import", version: 1, blockchain: "bitcoin", walletAddress: "bc1qwallet",
  network: "Mainnet", inscriptions, total: inscriptions.length, exportedAt: 1, ...fields,
});

describe("Xverse records", () => {
  it.each([
    [record([inscription(1)], { total: 2 }), "Incomplete import: item count does not match."],
    [record([], { network: "Testnet" }), "This version supports Bitcoin mainnet only."],
    [record([], { version: 2 }), "Not a supported Xverse wallet response."],
    [record([inscription(1), inscription(1)]), "Duplicate inscription detected in wallet response."],
    [record([inscription(1, { postage: "-1" })]), "Wallet response contains invalid inscription information."],
    [record([inscription(1, { inscriptionNumber: "9007199254740993" })]), "Wallet response contains invalid inscription information."],
    [record([inscription(1, { address: "bc1qother" })]), "Wallet response contains invalid inscription information."],
  ])("refuses %#", (value, text) => {
    expect(() => checkXverseRecord(value)).toThrow(text);
  });

  it("reads numbers and postage given as sats-connect's decimal strings or as numbers", () => {
    const checked = checkXverseRecord(record([inscription(1), inscription(2, { inscriptionNumber: 7, postage: 330 })]));
    expect(checked.inscriptions.map((entry) => [entry.inscriptionNumber, entry.postage])).toEqual([[-1, 546], [7, 330]]);
  });

  it("merges into the source of the same address and keeps listed fields only", async () => {
    const document = defaultProjectState();
    document.sources.push({ id: "mine", label: "Old label", address: "bc1qwallet", enabled: true, color: "#000", createdAt: 1 });
    const id = inscription(1).inscriptionId;
    document.items[id] = { ...existingItem(id, { sourceId: "mine", chain: "bitcoin", label: "Kept" }), notesField: "dropped" };
    document.items[inscription(2).inscriptionId] = existingItem(inscription(2).inscriptionId, { sourceId: "other" });
    const { state, xverse } = await load(document);
    backEnd.shell.on("fetch_ordinal_content", () => {
      throw "HTTP 404 Not Found";
    });
    const success: string[] = [];
    const cache: string[] = [];
    const receipt = await xverse.importXverse(
      checkXverseRecord(record([inscription(1), inscription(2), inscription(3)])),
      "  ",
      "#3b82f6",
      { success: (text) => success.push(text), cache: (text) => cache.push(text) },
    );
    expect(success).toEqual(["1 added, 1 refreshed, 1 ownership conflicts skipped. Local folders, notes, canvases and drafts retained."]);
    expect(receipt).toMatchObject({ imported: true, inserted: 1, refreshed: 1, conflicts: 1 });
    const after = state.getProjectState();
    expect(after.sources).toEqual([expect.objectContaining({ id: "mine", label: "Old label", color: "#3b82f6" })]);
    expect(after.items[id]).toMatchObject({ label: "Kept", number: -1, postage: 546, satpoint: `${"b".repeat(64)}:1:0` });
    expect(after.items[id].notesField).toBeUndefined();
    expect(after.items[inscription(3).inscriptionId]).toMatchObject({ sourceId: "mine", label: "Inscription #-3" });
    expect(cache[0]).toBe("Saving RAW inscription content to local Zantro cache...");
  });
});
