import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { defaultProjectState, type ProjectState, type ZantroItem } from "../projectDocument";
import { installFakeMarket, type FakeMarket } from "../testing/fakeMarket";
import { removeFakeShell } from "../testing/fakeShell";
import { resetMarketDatabaseForTests } from "../market/marketDatabase";
import { aiFloorFor } from "../market/aiFloorStore";
import { checkCollectionUrl, registerMarketToolPermission, runMarketResearchTool, type MarketWorkspace } from "./marketResearchTools";

const id = (n: number) => "c".repeat(64) + `i${n}`;
const item = (itemId: string, collection: string | null): ZantroItem =>
  ({ id: itemId, sourceId: "w", label: itemId, name: null, collection }) as ZantroItem;
const url = "https://ordinals.gamma.io/ordinals/collections/bitcoin-frogs";
const html = (body: string) => `<html><head><title>Bitcoin Frogs</title></head><body><div><a href="/i/${id(1)}">#1</a></div>${body}</body></html>`;

let market: FakeMarket;
let scopeKey: string;
let state: ProjectState;

function workspace(): MarketWorkspace {
  return { status: () => ({ dataScope: "Workspace", dataScopeKey: scopeKey }), marketScope: () => ({ state, assetIds: null }) };
}

beforeEach(() => {
  state = defaultProjectState();
  state.sources = [{ id: "w", label: "W", address: "a", enabled: true, color: "", createdAt: 1 }];
  state.items = { [id(1)]: item(id(1), "Bitcoin Frogs"), [id(2)]: item(id(2), "bitcoin frogs"), x: item("x", "Other") };
  scopeKey = "p:workspace";
  market = installFakeMarket();
  market.shell
    .on("zantro_market_public_page", () => ({ html: html("<p>Floor 0.01 BTC</p>"), observedAt: 1000 }))
    .on("zantro_ai_floor_save", () => null);
  registerMarketToolPermission(() => true);
});
afterEach(() => {
  removeFakeShell();
  resetMarketDatabaseForTests();
});

describe("market research tools", () => {
  it("lists one gap per collection with the later item's id", async () => {
    const reply = await runMarketResearchTool("market_floor_gaps", { offset: 0 }, {}, () => {}, workspace());
    expect(reply).toMatchObject({ total: 1, nextOffset: null, scope: "Workspace" });
    expect(reply.collections).toEqual([
      { assetId: id(2), collection: "bitcoin frogs", sourceUrl: null, candidateUrls: [url], status: "missing" },
    ]);
  });

  it("saves a proven floor and refuses across a scope change or an ambiguous page", async () => {
    const saved = await runMarketResearchTool("market_floor_research", { assetId: id(1), sourceUrl: url }, {}, () => {}, workspace());
    expect(saved).toMatchObject({ saved: true, attribution: "AI", amount: 0.01, currency: "BTC", sourceUrl: url, observedAt: 1000 });
    expect(aiFloorFor('["bitcoin","bitcoin frogs"]')).toMatchObject({ amount: 0.01, evidence: "Floor 0.01 BTC" });

    market.shell.on("zantro_market_public_page", () => {
      scopeKey = "p:wallet:w";
      return { html: html("<p>Floor 0.02 BTC</p>"), observedAt: 2000 };
    });
    await expect(
      runMarketResearchTool("market_floor_research", { assetId: id(1), sourceUrl: url }, {}, () => {}, workspace()),
    ).rejects.toThrow("DATA_SCOPE_BLOCKED: The selected Data Gateway scope changed or is unavailable.");

    scopeKey = "p:workspace";
    market.shell.on("zantro_market_public_page", () => ({ html: html("<p>Floor 0.02 BTC</p><p>Floor 0.03 BTC</p>"), observedAt: 3000 }));
    await expect(
      runMarketResearchTool("market_floor_research", { assetId: id(1), sourceUrl: url }, {}, () => {}, workspace()),
    ).rejects.toThrow("No unambiguous positive BTC floor found.");
    expect(market.shell.callsOf("zantro_ai_floor_save")).toHaveLength(1);
  });

  it("answers without fetching when a manual floor exists, and checks grants and arguments", async () => {
    state.manualCollectionFloors = { '["bitcoin","bitcoin frogs"]': { amount: 1, currency: "BTC" } };
    await expect(
      runMarketResearchTool("market_floor_research", { assetId: id(1), sourceUrl: url }, {}, () => {}, workspace()),
    ).resolves.toEqual({ saved: false, reason: "An API or manual floor already exists." });
    expect(market.shell.callsOf("zantro_market_public_page")).toHaveLength(0);
    await expect(runMarketResearchTool("market_floor_gaps", { offset: 0, x: 1 }, {}, () => {}, workspace())).rejects.toThrow(
      "Invalid market research arguments.",
    );
    await expect(runMarketResearchTool("market_floor_gaps", { offset: -1 }, {}, () => {}, workspace())).rejects.toThrow(
      "Use a nonnegative offset.",
    );
    registerMarketToolPermission(() => false);
    await expect(runMarketResearchTool("market_floor_gaps", { offset: 0 }, {}, () => {}, workspace())).rejects.toThrow(
      "Enable Read Missing Market Floors (read) in AI Settings → Permissions.",
    );
  });

  it.each([
    ["https://gamma.io/ordinals/collections/frogs/", true],
    ["https://magisat.io/collections/frogs", true],
    ["https://magisat.io/ordinals/collections/frogs", false],
    ["http://gamma.io/ordinals/collections/frogs", false],
    ["https://gamma.io/ordinals/collections/frogs?x=1", false],
    ["https://gamma.io:444/ordinals/collections/frogs", false],
    ["https://evil.io/ordinals/collections/frogs", false],
  ])("checks the collection address %s", (text, accepted) => {
    if (accepted) expect(checkCollectionUrl(text)).toBe(text);
    else expect(() => checkCollectionUrl(text)).toThrow("Use an exact public Gamma or MAGISAT.IO Ordinals collection URL");
  });
});
