import { describe, expect, it } from "vitest";
import {
  exampleDataTool,
  exampleToolRows,
  invalidFieldText,
  invalidInputText,
  invalidStepText,
  invalidToolText,
  runDataTool,
  unknownManifestFieldText,
  unknownOptionText,
  unsupportedStepText,
  validateDataTool,
} from "./builderRozi";

const tool = (steps: unknown[], extra: Record<string, unknown> = {}) => ({ schema: "vorlix-tool-v1", id: "tool-one", name: "Tool", steps, ...extra });

describe("validateDataTool", () => {
  it.each([
    ["not an object", [], invalidToolText],
    ["wrong schema", { ...tool([{ type: "count" }]), schema: "vorlix-tool-v2" }, invalidToolText],
    ["one-letter id", { ...tool([{ type: "count" }]), id: "a" }, invalidToolText],
    ["upper-case id", { ...tool([{ type: "count" }]), id: "Tool" }, invalidToolText],
    ["blank name", { ...tool([{ type: "count" }]), name: "  " }, invalidToolText],
    ["501-character description", tool([{ type: "count" }], { description: "x".repeat(501) }), invalidToolText],
    ["no steps", tool([]), invalidToolText],
    ["13 steps", tool(Array.from({ length: 13 }, () => ({ type: "count" }))), invalidToolText],
    ["a step that is a list", tool([[]]), invalidStepText],
    ["a step with an extra key", tool([{ type: "sort", field: "id", direction: "asc", limit: 3 }]), unknownOptionText],
    ["an unknown type with more than a field", tool([{ type: "map", field: "id", to: "x" }]), unknownOptionText],
    ["an unknown type with only a field", tool([{ type: "map", field: "id" }]), unsupportedStepText],
    ["a reserved field name", tool([{ type: "group", field: "__proto__" }]), invalidFieldText],
    ["constructor as field", tool([{ type: "duplicates", field: "constructor" }]), invalidFieldText],
    ["prototype among select fields", tool([{ type: "select", fields: ["id", "prototype"] }]), invalidFieldText],
    ["21 select fields", tool([{ type: "select", fields: Array.from({ length: 21 }, (_, i) => `f${i}`) }]), invalidFieldText],
    ["a sort without direction", tool([{ type: "sort", field: "id" }]), unsupportedStepText],
    ["a filter with an unknown op", tool([{ type: "filter", field: "id", op: "like", value: "x" }]), unsupportedStepText],
    ["a filter on an object value", tool([{ type: "filter", field: "id", op: "equals", value: {} }]), unsupportedStepText],
    ["a filter on infinity", tool([{ type: "filter", field: "id", op: "gte", value: Infinity }]), unsupportedStepText],
    ["a 501-character filter text", tool([{ type: "filter", field: "id", op: "contains", value: "x".repeat(501) }]), unsupportedStepText],
    ["an unknown top-level key", tool([{ type: "count" }], { version: 2 }), unknownManifestFieldText],
  ])("refuses %s", (_label, value, message) => {
    expect(() => validateDataTool(value)).toThrow(message);
  });

  it("checks the steps before unknown top-level keys, and returns a deep copy", () => {
    expect(() => validateDataTool(tool([{ type: "nope", field: "a", x: 1 }], { extra: true }))).toThrow(unknownOptionText);
    const copy = validateDataTool(exampleDataTool);
    expect(copy).toEqual(exampleDataTool);
    expect(copy.steps[0]).not.toBe(exampleDataTool.steps[0]);
    expect(validateDataTool(tool([{ type: "count" }])).id).toBe("tool-one");
  });
});

describe("runDataTool", () => {
  const rows = [
    { id: "a", n: 1, text: "Bitcoin Ordinal", flag: true },
    { id: "b", n: "1", text: "ordinals", flag: "true" },
    { id: "c", n: 10, text: "Solana", flag: true },
    { id: "d", text: 42 },
  ];
  const run = (step: unknown, input: unknown[] = rows) => runDataTool(tool([step]), input);

  it.each([
    ["equals keeps only the same type", { type: "filter", field: "n", op: "equals", value: 1 }, ["a"]],
    ["equals on text", { type: "filter", field: "n", op: "equals", value: "1" }, ["b"]],
    ["contains ignores case and skips numbers", { type: "filter", field: "text", op: "contains", value: "ORDINAL" }, ["a", "b"]],
    ["contains a number as text", { type: "filter", field: "text", op: "contains", value: 4 }, []],
    ["gte only between numbers", { type: "filter", field: "n", op: "gte", value: 1 }, ["a", "c"]],
    ["lte only between numbers", { type: "filter", field: "n", op: "lte", value: 5 }, ["a"]],
    ["a missing field is null", { type: "filter", field: "n", op: "equals", value: false }, []],
    ["duplicates by JSON form", { type: "duplicates", field: "flag" }, ["a", "c"]],
  ])("%s", (_label, step, ids) => {
    expect(run(step).map((row) => row.id)).toEqual(ids);
  });

  it("sorts stably, numbers numerically, other pairs as text, missing as empty", () => {
    const input = [{ k: "b", i: 1 }, { k: 10, i: 2 }, { k: 2, i: 3 }, { i: 4 }, { k: "a", i: 5 }, { k: 2, i: 6 }];
    expect(run({ type: "sort", field: "k", direction: "asc" }, input).map((row) => row.i)).toEqual([4, 3, 6, 2, 5, 1]);
    expect(run({ type: "sort", field: "k", direction: "desc" }, input).map((row) => row.i)).toEqual([1, 5, 2, 3, 6, 4]);
    // A number against a text compares as text: "10" sorts before "9".
    expect(run({ type: "sort", field: "k", direction: "asc" }, [{ k: "9" }, { k: 10 }])).toEqual([{ k: 10 }, { k: "9" }]);
  });

  it("selects, counts and groups", () => {
    expect(run({ type: "select", fields: ["text", "missing"] })[3]).toEqual({ text: 42, missing: null });
    expect(Object.keys(run({ type: "select", fields: ["text", "id"] })[0])).toEqual(["text", "id"]);
    expect(run({ type: "count" })).toEqual([{ count: 4 }]);
    // The boolean true and the text "true" are different groups; the boolean comes first.
    expect(run({ type: "group", field: "flag" })).toEqual([
      { value: true, count: 2 },
      { value: "true", count: 1 },
    ]);
  });

  it("chains steps and leaves the input list alone", () => {
    const input = [...exampleToolRows];
    const result = runDataTool(tool([{ type: "duplicates", field: "id" }, { type: "select", fields: ["name"] }, { type: "sort", field: "name", direction: "desc" }]), input);
    expect(result).toEqual([{ name: "Example A copy" }, { name: "Example A" }]);
    expect(input).toEqual(exampleToolRows);
  });

  it.each([
    ["not a list", { rows: [] }],
    ["a null row", [null]],
    ["an array row", [[1]]],
    ["5,001 rows", Array.from({ length: 5_001 }, () => ({}))],
  ])("refuses input that is %s", (_label, input) => {
    expect(() => runDataTool(exampleDataTool, input)).toThrow(invalidInputText);
  });

  it("takes 5,000 rows", () => {
    expect(runDataTool(tool([{ type: "count" }]), Array.from({ length: 5_000 }, () => ({})))).toEqual([{ count: 5_000 }]);
  });
});
