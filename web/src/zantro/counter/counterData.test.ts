import { describe, expect, it } from "vitest";
import type { AssetInfoRecord } from "../itemInfo/assetInfoFields";
import { evaluateFormula, parseCounterSettings, type CounterFormula, type RecordedTransaction } from "./counterData";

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

const rows = (assets: Record<string, Partial<AssetInfoRecord>>, transactions: Partial<RecordedTransaction>[] = []) => ({
  assets: new Map(Object.entries(assets).map(([id, row]) => [id, row as AssetInfoRecord])),
  transactions: transactions.map((tx) => ({ id: "t", chain: "bitcoin", assetIds: [], badge: "none", amount: "0", currency: "USD", ...tx })),
});

describe("counter formulas", () => {
  it.each([
    ["USD revenue, BTC sale left out", formula({ source: "transactions", operation: "sum", field: "amount", conditions: [{ field: "badge", match: "equals", value: "SOLD" }] }),
      rows({}, [{ badge: "sold", amount: "10.50" }, { badge: "sold", amount: "0.25" }, { badge: "sold", amount: "0.1", currency: "BTC" }]), "$10.75"],
    ["BTC with one digit too many skipped", formula({ operation: "sum", field: "plannedPrice", currency: "BTC" }),
      rows({ a: { plannedPrice: "0.1", currency: "BTC" }, b: { plannedPrice: "0.123456789", currency: "BTC" } }), "0.1 BTC"],
    ["whole ETH", formula({ operation: "sum", field: "plannedPrice", currency: "ETH" }),
      rows({ a: { plannedPrice: "1.5", currency: "ETH" }, b: { plannedPrice: "0.5", currency: "ETH" } }), "2 ETH"],
    ["EUR keeps two digits", formula({ operation: "sum", field: "plannedPrice", currency: "EUR" }),
      rows({ a: { plannedPrice: "1234.5", currency: "EUR" } }), "€1,234.50"],
    ["exact beyond floating point", formula({ operation: "sum", field: "plannedPrice", currency: "ETH" }),
      rows({ a: { plannedPrice: "0.000000000000000001", currency: "ETH" }, b: { plannedPrice: "1", currency: "ETH" } }), "1.000000000000000001 ETH"],
    ["postage in sats", formula({ operation: "sum", field: "postage" }), rows({ a: { postage: 10000 }, b: { postage: 546 }, c: { postage: 1.5 } }), "10,546 sats"],
    ["sum nobody contributed to", formula({ operation: "sum", field: "slots" }), rows({ a: { slots: null } }), "—"],
    ["count with grouping", formula({}), rows(Object.fromEntries(Array.from({ length: 1234 }, (_, i) => [String(i), {}]))), "1,234"],
    ["categories match without case", formula({ conditions: [{ field: "categories", match: "equals", value: " art " }] }),
      rows({ a: { categories: ["Art"] }, b: { categories: ["Music"] }, c: { categories: [] } }), "1"],
    ["present and empty", formula({ conditions: [{ field: "collection", match: "present", value: "" }, { field: "name", match: "empty", value: "" }] }),
      rows({ a: { collection: "x", name: "" }, b: { collection: "", name: "" }, c: { collection: "y", name: "n" } }), "1"],
    ["transactions by linked asset fields", formula({ source: "transactions", conditions: [{ field: "state", match: "equals", value: "Pending" }] }),
      rows({ a: { state: "pending" }, b: { state: "unverified" } }, [{ assetIds: ["a"] }, { assetIds: ["b"] }, { assetIds: ["x", "a"] }]), "2"],
  ])("%s", (_, f, r, shown) => {
    expect(evaluateFormula(f, r)).toBe(shown);
  });
});

describe("counter settings", () => {
  const good = formula({ id: "formula:1" });
  it.each([
    [null, { active: ["assets"], formulas: [] }],
    ["not json", { active: ["assets"], formulas: [] }],
    [JSON.stringify({ active: "x", formulas: "y" }), { active: ["assets"], formulas: [] }],
    [JSON.stringify({ active: ["a", 3, "b"], formulas: [good, { ...good, id: "x:1" }, { ...good, label: "  " }, { ...good, conditions: [{ field: "nope", match: "equals", value: "" }] }] }),
      { active: ["a", "b"], formulas: [good] }],
    [JSON.stringify({ active: [], formulas: [] }), { active: [], formulas: [] }],
  ])("reads %s", (text, settings) => {
    expect(parseCounterSettings(text)).toEqual(settings);
  });
});
