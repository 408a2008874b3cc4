import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deferred, removeFakeShell, settle } from "../testing/fakeShell";
import { ethereumContract, installFakeMarket, solanaMint, solanaOwner, type FakeMarket } from "../testing/fakeMarket";
import { readSyncScheduler, syncSchedulerKey, updateSyncScheduler, type SyncSchedulerSettings } from "./syncScheduler";

type Sync = typeof import("./syncDidaziZivari");

const hour = 3_600_000;
const start = Date.UTC(2026, 0, 1, 12);
const rateLimited = "OpenSea rate limit reached; retry later";

let market: FakeMarket;
let sync: Sync;

function ethereumId(token: number) {
  return `ethereum:1:${ethereumContract}:${token}`;
}

function item(id: string, sourceId = "wallet-1") {
  return { id, sourceId, label: id, name: null, collection: null };
}

// A project with these items, loaded through the project store.
async function loadProject(items: ReturnType<typeof item>[], address = solanaOwner) {
  const document = {
    schema: "vorlix-zantro",
    version: 1,
    sources: [{ id: "wallet-1", label: "Wallet", address, enabled: true, color: "#fff", createdAt: 1 }],
    items: Object.fromEntries(items.map((entry) => [entry.id, entry])),
    updatedAt: 1,
  };
  market.shell.on("zantro_project_store_open", () => JSON.stringify(document));
  const state = await import("../zantroState");
  await state.loadProjectState();
}

function statsCalls() {
  return market.shell.callsOf("opensea_collection_stats").map((call) => call.args.slug);
}

function enableAutomatic(patch = {}) {
  updateSyncScheduler({ autoEnabled: true, interval: "12", ...patch });
}

beforeEach(async () => {
  vi.useFakeTimers({ now: start, toFake: ["Date", "setInterval", "clearInterval", "setTimeout", "clearTimeout"] });
  vi.resetModules();
  market = installFakeMarket();
  sync = await import("./syncDidaziZivari");
});
afterEach(() => {
  vi.useRealTimers();
  removeFakeShell();
  localStorage.clear();
});

describe("automatic runs", () => {
  it.each([
    ["offline", { offline: true, autoEnabled: true, interval: "12" }, "Offline mode active. Market requests disabled."],
    ["disabled", { autoEnabled: false, interval: "12" }, "Automatic market sync disabled."],
    ["manual interval", { autoEnabled: true, interval: "manual" }, "Automatic market sync disabled."],
    ["not due", { autoEnabled: true, interval: "12", lastSuccessAt: start - hour }, "Next market sync not due."],
    ["postponed", { autoEnabled: true, interval: "12", nextRetryAt: start + 1 }, "Retry postponed after an earlier error."],
  ] as [string, Partial<SyncSchedulerSettings>, string][])("%s: answers without a request and changes nothing", async (_name, patch, summary) => {
    market.stored.links = { [ethereumId(1)]: "eth-cats" };
    updateSyncScheduler(patch);
    const before = localStorage.getItem(syncSchedulerKey);
    expect(await sync.requestMarketSync(false)).toBe(summary);
    expect(localStorage.getItem(syncSchedulerKey)).toBe(before);
    expect(market.shell.names().filter((name) => name.startsWith("opensea_"))).toEqual([]);
  });

  it("runs when enabled without an earlier success, and is next due 12 hours after its end", async () => {
    market.stored.links = { [ethereumId(1)]: "eth-cats" };
    enableAutomatic();
    expect(await sync.requestMarketSync(false)).toBe("Market sync: 1 updated, 0 NFTs linked, 0 failed.");
    const settings = readSyncScheduler();
    expect(settings).toMatchObject({ lastAttemptAt: start, lastSuccessAt: start, lastError: null, nextRetryAt: null });
    expect(market.stored.results["collection:eth-cats"]).toMatchObject({ provider: "opensea", fetchedAt: start });

    vi.setSystemTime(start + 12 * hour - 1);
    expect(await sync.requestMarketSync(false)).toBe("Next market sync not due.");
    vi.setSystemTime(start + 12 * hour);
    expect(await sync.requestMarketSync(false)).toBe("Market sync: 1 updated, 0 NFTs linked, 0 failed.");
  });

  it("stops at a rate limit without asking for the next target and postpones by 30 minutes", async () => {
    market.stored.results = {
      "collection:first": { provider: "opensea", fetchedAt: 1, result: {} },
      "collection:second": { provider: "opensea", fetchedAt: 1, result: {} },
    };
    market.shell.on("opensea_collection_stats", () => {
      throw rateLimited;
    });
    enableAutomatic();
    expect(await sync.requestMarketSync(false)).toBe(`Market sync: 0 updated, 0 NFTs linked, 1 failed. ${rateLimited}`);
    expect(statsCalls()).toEqual(["first"]);
    expect(readSyncScheduler()).toMatchObject({
      lastSuccessAt: null,
      lastError: `1 request(s) failed: ${rateLimited}`,
      nextRetryAt: start + 30 * 60_000,
    });
    vi.setSystemTime(start + 30 * 60_000 - 1);
    expect(await sync.requestMarketSync(false)).toBe("Retry postponed after an earlier error.");
  });

  it("stores each answer while the next target is fetched, and counts a failed write before the next request's outcome", async () => {
    market.stored.results = Object.fromEntries(
      ["first", "second", "third"].map((slug) => [`collection:${slug}`, { provider: "opensea", fetchedAt: 1, result: {} }]),
    );
    const firstWrite = deferred<null>();
    market.shell.on("market_store_write", (args) => {
      const key = Object.keys((args.data as { results: object }).results)[0];
      if (key === "collection:first") return firstWrite.promise;
      if (key === "collection:second") throw "database is locked";
      return null;
    });
    market.shell.on("opensea_collection_stats", (args) => {
      if (args.slug === "third") throw "OpenSea request failed (HTTP 500)";
      return { total: {} };
    });
    enableAutomatic();
    const run = sync.requestMarketSync(false);
    await vi.waitFor(() => expect(statsCalls()).toEqual(["first", "second"]));
    expect(market.shell.callsOf("market_store_write")).toHaveLength(1);
    firstWrite.resolve(null);
    expect(await run).toBe("Market sync: 1 updated, 0 NFTs linked, 2 failed. database is locked");
    expect(statsCalls()).toEqual(["first", "second", "third"]);
    expect(market.shell.callsOf("market_store_write").map((call) => Object.keys((call.args.data as { results: object }).results))).toEqual([
      ["collection:first"],
      ["collection:second"],
    ]);
  });

  it.each([
    ["OpenSea denied access (check API key and permissions)", true],
    ["OpenSea API key is not configured", true],
    ["OPENSEA RATE LIMIT REACHED", true],
    ["OpenSea request failed (HTTP 500)", false],
    ["OpenSea returned 404: resource not found", false],
  ])("a failure %s ends the run: %s", async (failure, stops) => {
    market.stored.results = {
      "collection:first": { provider: "opensea", fetchedAt: 1, result: {} },
      "collection:second": { provider: "opensea", fetchedAt: 1, result: {} },
    };
    market.shell.on("opensea_collection_stats", (args) => {
      if (args.slug === "first") throw failure;
      return { total: {} };
    });
    enableAutomatic();
    const summary = await sync.requestMarketSync(false);
    expect(statsCalls()).toEqual(stops ? ["first"] : ["first", "second"]);
    expect(summary).toBe(`Market sync: ${stops ? 0 : 1} updated, 0 NFTs linked, 1 failed. ${failure}`);
  });

  it("refreshes saved nft: keys of the two chains and skips any other", async () => {
    const result = { provider: "opensea", fetchedAt: 1, result: {} };
    market.stored.results = {
      "nft:ethereum:0xabc:def:42": result,
      "nft:solana:Mint:7": result,
      "nft:polygon:0xabc:1": result,
      "nft:ethereum:nocolon": result,
      "other:thing": result,
      "collection:x": { ...result, provider: "OpenSea" },
    };
    enableAutomatic();
    expect(await sync.requestMarketSync(false)).toBe("Market sync: 2 updated, 0 NFTs linked, 0 failed.");
    expect(market.shell.callsOf("opensea_nft_events").map((call) => call.args)).toEqual([
      { chain: "ethereum", contract: "0xabc:def", tokenId: "42" },
      { chain: "solana", contract: "Mint", tokenId: "7" },
    ]);
    expect(market.stored.results["nft:ethereum:0xabc:def:42"].fetchedAt).toBe(start);
  });

  it("without a stored key answers so and leaves the attempt time alone", async () => {
    market.stored.links = { [ethereumId(1)]: "eth-cats" };
    market.keyStored = false;
    enableAutomatic();
    expect(await sync.requestMarketSync(false)).toBe("OpenSea API key not configured.");
    expect(readSyncScheduler().lastAttemptAt).toBeNull();
  });

  it("with nothing to do says so", async () => {
    enableAutomatic();
    expect(await sync.requestMarketSync(false)).toBe("No imported Ethereum or Solana NFTs or saved market targets.");
  });
});

describe("manual runs", () => {
  it("link Ethereum items in document order, then refresh each collection once", async () => {
    await loadProject([item(ethereumId(1)), item(ethereumId(2)), item("bitcoin:abc"), item(ethereumId(3))]);
    market.stored.links = { [ethereumId(3)]: "linked-before" };
    market.shell.on("opensea_ethereum_nft", (args) =>
      args.tokenId === "2" ? { collection: "not a slug" } : { collection: "eth-cats" },
    );
    const summary = await sync.requestMarketSync(true);
    expect(summary).toBe(
      "Market sync: 2 updated, 1 NFTs linked, 1 failed. Error: OpenSea did not return a collection for this NFT.",
    );
    expect(market.shell.callsOf("opensea_ethereum_nft").map((call) => call.args.tokenId)).toEqual(["1", "2"]);
    expect(statsCalls()).toEqual(["linked-before", "eth-cats"]);
    expect(market.stored.links[ethereumId(1)]).toBe("eth-cats");
  });

  it("count Solana items that the wallet does not hold as one failure", async () => {
    await loadProject([item(`solana:${solanaMint(1)}`), item(`solana:${solanaMint(2)}`)]);
    market.solanaNfts = [{ identifier: solanaMint(1), contract: "c", collection: "sol-cats" }];
    expect(await sync.requestMarketSync(true)).toBe(
      "Market sync: 1 updated, 1 NFTs linked, 1 failed. OpenSea had no collection match for 1 Solana NFT(s).",
    );
    expect(market.stored.links).toEqual({ [`solana:${solanaMint(1)}`]: "sol-cats" });
  });

  it("match Solana items by identifier, or by contract when the identifier is a number", async () => {
    await loadProject([item(`solana:${solanaMint(1)}`), item(`solana:${solanaMint(2)}`)]);
    market.solanaNfts = [
      { identifier: "17", contract: solanaMint(2), collection: "by-contract" },
      { identifier: solanaMint(1), contract: "x", collection: "by-identifier" },
    ];
    expect(await sync.requestMarketSync(true)).toBe("Market sync: 2 updated, 2 NFTs linked, 0 failed.");
    expect(market.stored.links).toEqual({
      [`solana:${solanaMint(1)}`]: "by-identifier",
      [`solana:${solanaMint(2)}`]: "by-contract",
    });
  });

  it.each([
    ["a repeated cursor", () => ({ nfts: [], next: "again" }), "Error: OpenSea returned a repeated Solana inventory cursor."],
    ["a hundred pages", (page: number) => ({ nfts: [], next: `p${page}` }), "Error: OpenSea Solana inventory exceeded 100 pages."],
  ])("fail a wallet on %s and keep the links found on earlier pages", async (_name, later, failure) => {
    await loadProject([item(`solana:${solanaMint(1)}`), item(`solana:${solanaMint(2)}`)]);
    let page = 0;
    market.shell.on("opensea_solana_account_nfts", () => {
      page += 1;
      if (page === 1) return { nfts: [{ identifier: solanaMint(1), contract: "c", collection: "sol-cats" }], next: "again" };
      return later(page);
    });
    expect(await sync.requestMarketSync(true)).toBe(`Market sync: 0 updated, 0 NFTs linked, 1 failed. ${failure}`);
    expect(market.stored.links).toEqual({ [`solana:${solanaMint(1)}`]: "sol-cats" });
    expect(page).toBe(failure.includes("100") ? 100 : 2);
  });

  it("stop between requests once Offline Mode is switched on", async () => {
    await loadProject([item(ethereumId(1)), item(ethereumId(2))]);
    market.shell.on("opensea_ethereum_nft", () => {
      updateSyncScheduler({ offline: true });
      return { collection: "eth-cats" };
    });
    expect(await sync.requestMarketSync(true)).toBe("Market sync: 0 updated, 1 NFTs linked, 0 failed.");
    expect(market.shell.callsOf("opensea_ethereum_nft")).toHaveLength(1);
  });

  it("fail when the project is not loaded", async () => {
    await expect(sync.requestMarketSync(true)).rejects.toThrow("Zantro project is not loaded.");
  });
});

describe("joining runs", () => {
  it("two manual requests share one run; an automatic request during it joins it", async () => {
    await loadProject([]);
    market.stored.links = { [ethereumId(1)]: "eth-cats" };
    enableAutomatic();
    const first = sync.requestMarketSync(true);
    expect(sync.requestMarketSync(true)).toBe(first);
    expect(sync.requestMarketSync(false)).toBe(first);
    await first;
    expect(statsCalls()).toEqual(["eth-cats"]);
  });

  it("a manual request during an automatic run starts after it", async () => {
    await loadProject([]);
    market.stored.links = { [ethereumId(1)]: "eth-cats" };
    enableAutomatic();
    const gate = deferred();
    market.shell.on("opensea_collection_stats", async () => {
      await gate.promise;
      return { total: {} };
    });
    const automatic = sync.requestMarketSync(false);
    await settle(30);
    const manual = sync.requestMarketSync(true);
    expect(sync.requestMarketSync(false)).toBe(manual);
    await settle(30);
    expect(statsCalls()).toHaveLength(1);
    gate.resolve(null);
    expect(await automatic).toBe("Market sync: 1 updated, 0 NFTs linked, 0 failed.");
    expect(await manual).toBe("Market sync: 1 updated, 0 NFTs linked, 0 failed.");
    expect(statsCalls()).toHaveLength(2);
  });
});

describe("the schedule", () => {
  it("looks at once and then every hour, and records a failure of its own", async () => {
    market.stored.links = { [ethereumId(1)]: "eth-cats" };
    enableAutomatic();
    const stop = sync.startMarketSyncRuntime();
    await vi.advanceTimersByTimeAsync(0);
    expect(statsCalls()).toHaveLength(1);

    await vi.advanceTimersByTimeAsync(11 * hour);
    expect(statsCalls()).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1 * hour);
    expect(statsCalls()).toHaveLength(2);

    stop();
    await vi.advanceTimersByTimeAsync(48 * hour);
    expect(statsCalls()).toHaveLength(2);
  });

  it("a store that cannot be opened postpones the next attempt", async () => {
    market.shell.on("market_store_open", () => {
      throw "database disk image is malformed";
    });
    enableAutomatic();
    const stop = sync.startMarketSyncRuntime();
    await vi.advanceTimersByTimeAsync(0);
    stop();
    expect(readSyncScheduler()).toMatchObject({
      lastError: "database disk image is malformed",
      nextRetryAt: start + 30 * 60_000,
    });
  });
});

describe("single refreshes", () => {
  it("refreshEthereumFloor links, refreshes and answers the images", async () => {
    expect(await sync.refreshEthereumFloor(ethereumId(9), ethereumContract, "9")).toEqual(["https://img.example/a.png"]);
    expect(market.stored.links[ethereumId(9)]).toBe("eth-cats");
    expect(statsCalls()).toEqual(["eth-cats"]);
  });

  it("refreshSolanaFloor uses a stored link before walking the wallet", async () => {
    market.stored.links = { [`solana:${solanaMint(1)}`]: "known" };
    await sync.refreshSolanaFloor(`solana:${solanaMint(1)}`, solanaOwner);
    expect(market.shell.callsOf("opensea_solana_account_nfts")).toHaveLength(0);
    await expect(sync.refreshSolanaFloor(`solana:${solanaMint(2)}`, solanaOwner)).rejects.toThrow(
      "OpenSea did not return a collection for this Solana NFT.",
    );
  });

  it("readSolanaNftMetadata finds the item and asks for it by contract and identifier", async () => {
    market.solanaNfts = [{ identifier: solanaMint(1), contract: "Contract1", collection: "x" }];
    expect(await sync.readSolanaNftMetadata(`solana:${solanaMint(1)}`, solanaOwner)).toEqual({
      nft: { identifier: solanaMint(1) },
    });
    expect(market.shell.callsOf("opensea_solana_nft")[0].args).toEqual({ contract: "Contract1", tokenId: solanaMint(1) });
    await expect(sync.readSolanaNftMetadata(`solana:${solanaMint(3)}`, solanaOwner)).rejects.toThrow(
      "OpenSea did not find this NFT in the imported Solana wallet.",
    );
  });
});
