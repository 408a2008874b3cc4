import { describe, expect, it } from "vitest";
import { defaultProjectState, type ProjectState, type ZantroItem } from "../projectDocument";
import type { CounterRecords } from "../counter/counterStores";
import { builtInFormulas, type CounterFormula } from "../counter/counterData";
import { checkDataVisa, listDataScopes, scopedCounterEvaluator, scopeVisa, visaRefused } from "./zantroAssetQuery";
import { dataScopeKey, resolveScope, shortenScopeLabel } from "./zantroDataGateway";
import { getProjectScopeIdentity } from "../projectScopeIdentity";

function item(id: string, sourceId: string, fields: Partial<ZantroItem> = {}): ZantroItem {
  return { id, sourceId, label: id, name: null, collection: null, ...fields } as ZantroItem;
}

function project(): ProjectState {
  const state = defaultProjectState();
  state.sources = [
    { id: "w1", label: "Main", address: "bc1main", enabled: true, color: "", createdAt: 1 },
    { id: "solana:w2", label: "", address: "SoLaddr", enabled: true, color: "", createdAt: 2 },
  ];
  state.items = {
    a: item("a", "w1", { collection: " Apes " }),
    b: item("b", "w1", { collection: "Apes", explorerVisible: false }),
    c: item("c", "w1", { collection: "Apes" }),
    s: item("s", "solana:w2", { collection: "Apes" }),
    root: item("root", "w1"),
    orphan: item("orphan", "gone"),
  };
  state.drafts = { root: { rootId: "root", rootKind: "case", itemIds: ["c"] } };
  state.explorer = {
    folders: [
      { id: "f1", sourceId: "w1", name: "Favourites", parentPath: "", createdAt: 1 },
      { id: "f2", sourceId: "nobody", name: "Old", parentPath: "", createdAt: 1 },
    ],
    folderItems: { f1: ["a", "s", "b"], f2: [] },
  };
  return state;
}

const records = (over: Partial<CounterRecords> = {}): CounterRecords => ({
  states: {},
  transactions: [],
  categories: {},
  personal: {},
  ...over,
});

describe("data scopes", () => {
  it("derives wallets, folders and collections from listed items only", () => {
    const scopes = listDataScopes(project());
    expect(scopes.map((scope) => [scope.id, scope.group, scope.label, [...scope.assetIds]])).toEqual([
      ["wallet:w1", "Wallets", "Main", ["a", "root"]],
      ["wallet:solana:w2", "Wallets", "SoLaddr", ["s"]],
      // The Solana item is of another source and the hidden one is not listed.
      ["folder:f1", "Folders", "Favourites · Main", ["a"]],
      ["folder:f2", "Folders", "Old · nobody", []],
      ["collection:bitcoin:Apes", "Collections", "Apes · bitcoin", ["a"]],
      ["collection:solana:Apes", "Collections", "Apes · solana", ["s"]],
    ]);
  });

  it("answers the same list while the parts it reads are unchanged, and follows the parts that change", () => {
    const state = project();
    const first = listDataScopes(state);
    // The canvas, the notes and the save time are no part of any scope.
    const noted = { ...state, notes: { a: "bought" }, updatedAt: 5, canvas: { ...state.canvas } };
    expect(listDataScopes(noted)).toBe(first);

    const renamed = {
      ...noted,
      explorer: { ...noted.explorer, folders: noted.explorer.folders.map((f) => (f.id === "f1" ? { ...f, name: "Best" } : f)) },
    };
    const afterRename = listDataScopes(renamed);
    expect(afterRename).not.toBe(first);
    expect(afterRename.find((scope) => scope.id === "folder:f1")?.label).toBe("Best · Main");
    // The wallets and collections were not derived again.
    expect(afterRename[0]).toBe(first[0]);
    expect(afterRename[afterRename.length - 1]).toBe(first[first.length - 1]);

    const moved = { ...renamed, items: { ...renamed.items, c: item("c", "w1", { collection: "Apes" }) }, drafts: {} };
    const afterMove = listDataScopes(moved);
    expect([...afterMove[0].assetIds].sort()).toEqual(["a", "c", "root"]);
    expect([...afterMove.find((scope) => scope.id === "collection:bitcoin:Apes")!.assetIds].sort()).toEqual(["a", "c"]);
    // An older document still gets its own scopes.
    expect(listDataScopes(state).map((scope) => [scope.id, [...scope.assetIds]])).toEqual(
      first.map((scope) => [scope.id, [...scope.assetIds]]),
    );
  });

  it("resolves selections, keys and short labels", () => {
    const scopes = listDataScopes(project());
    expect(resolveScope("workspace", scopes, ["x"])).toMatchObject({ label: "Workspace", assetIds: null });
    expect(resolveScope("canvas", scopes, ["b", "a"])).toMatchObject({ label: "Canvas Selection", assetIds: ["b", "a"] });
    expect(resolveScope("folder:gone", scopes, [])).toEqual({
      scopeId: "folder:gone",
      label: "Unavailable scope",
      assetIds: [],
      available: false,
    });
    expect(dataScopeKey("canvas", ["b", "a"])).toBe(`${getProjectScopeIdentity()}:canvas:a,b`);
    expect(dataScopeKey("wallet:w1", ["b"])).toBe(`${getProjectScopeIdentity()}:wallet:w1`);
    expect(shortenScopeLabel("x".repeat(24))).toBe("x".repeat(24));
    expect(shortenScopeLabel("abcdefghijklmnopqrstuvwxyz0123")).toBe("abcdefghijklmnop…xyz0123");
    // Code points, not UTF-16 units, are counted.
    expect(shortenScopeLabel("🐒".repeat(25))).toBe("🐒".repeat(16) + "…" + "🐒".repeat(7));
  });
});

const formula = (over: Partial<CounterFormula>): CounterFormula => ({
  id: "formula:t",
  label: "t",
  source: "assets",
  operation: "count",
  field: "postage",
  currency: "USD",
  conditions: [],
  ...over,
});

describe("counting in a scope", () => {
  const transactions = [
    { id: "t1", chain: "bitcoin", assetIds: ["a"], badge: "sold", amount: "10.50", currency: "USD" },
    { id: "t2", chain: "bitcoin", assetIds: ["a", "s"], badge: "sold", amount: "0.25", currency: "USD" },
    { id: "t3", chain: "bitcoin", assetIds: [], badge: "sold", amount: "1", currency: "USD" },
  ];
  const revenue = builtInFormulas.find((entry) => entry.id === "revenue-usd")!;

  it("counts hidden and draft items in the workspace but not in a wallet", () => {
    const state = project();
    const wallet = listDataScopes(state)[0].assetIds;
    expect(scopedCounterEvaluator(state, null, records())(builtInFormulas[0])).toBe("6");
    expect(scopedCounterEvaluator(state, wallet, records())(builtInFormulas[0])).toBe("2");
    expect(scopedCounterEvaluator(state, null, records())(builtInFormulas[2])).toBe("2"); // root and member
  });

  it("takes a transaction into a set only when every linked asset is in it", () => {
    const state = project();
    const recs = records({ transactions });
    expect(scopedCounterEvaluator(state, null, recs)(revenue)).toBe("$11.75");
    expect(scopedCounterEvaluator(state, ["a"], recs)(revenue)).toBe("$10.50");
    expect(scopedCounterEvaluator(state, ["a", "s"], recs)(revenue)).toBe("$10.75");
  });

  it.each([
    ["sum of amount over assets", formula({ operation: "sum", field: "amount" })],
    ["transaction field on assets", formula({ conditions: [{ field: "badge", match: "equals", value: "sold" }] })],
    ["unknown match", formula({ conditions: [{ field: "state", match: "like" as "equals", value: "x" }] })],
    ["non-text value", formula({ conditions: [{ field: "state", match: "equals", value: 3 as unknown as string }] })],
    ["conditions not a list", formula({ conditions: {} as unknown as [] })],
    ["other source", formula({ source: "wallets" as "assets" })],
    ["other currency", formula({ operation: "sum", field: "plannedPrice", currency: "GBP" as "USD" })],
  ])("refuses %s outside the whole workspace", (_, refused) => {
    expect(() => checkDataVisa(refused, scopeVisa(["a"]))).toThrow(visaRefused);
    expect(() => scopedCounterEvaluator(project(), ["a"], records())(refused)).toThrow(visaRefused);
  });

  it("refuses a money sum whose currency field the visa lacks", () => {
    const visa = scopeVisa(["a"]);
    visa.fields.delete("paymentCurrency");
    expect(() => checkDataVisa(formula({ source: "transactions", operation: "sum", field: "amount" }), visa)).toThrow(
      visaRefused,
    );
    expect(() => checkDataVisa(formula({ source: "transactions", operation: "sum", field: "amount" }), scopeVisa([]))).not.toThrow();
  });
});
