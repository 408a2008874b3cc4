import { describe, expect, it } from "vitest";
import {
  allowedToolNames,
  argumentsNotStrings,
  environmentNotStrings,
  hasMoreTools,
  isToolAllowed,
  newServerDraft,
  parseArgumentsText,
  parseEnvironmentText,
  recordToSave,
  toggleAllowedTool,
} from "./mcpDraft";

describe("MCP draft rules", () => {
  it.each([
    ['["-y","server"]', ["-y", "server"]],
    ["[]", []],
    ['"one"', argumentsNotStrings],
    ['["a", 1]', argumentsNotStrings],
    ["{}", argumentsNotStrings],
  ])("arguments text %s", (text, expected) => {
    if (typeof expected === "string") expect(() => parseArgumentsText(text)).toThrow(expected);
    else expect(parseArgumentsText(text)).toEqual(expected);
  });

  it.each([
    ["", null],
    ["  \n", null],
    ["null", null],
    ["{}", {}],
    ['{"A":"1"}', { A: "1" }],
    ['{"A":1}', environmentNotStrings],
    ['["A"]', environmentNotStrings],
    ['"A"', environmentNotStrings],
  ])("environment text %j", (text, expected) => {
    if (typeof expected === "string") expect(() => parseEnvironmentText(text)).toThrow(expected);
    else expect(parseEnvironmentText(text)).toEqual(expected);
  });

  it("passes the parser's own message for text that is not JSON", () => {
    expect(() => parseArgumentsText("[oops")).toThrow(SyntaxError);
    expect(() => parseEnvironmentText("{oops")).toThrow(SyntaxError);
  });

  it("sends each allowed name once, trimmed, in first-seen order", () => {
    expect(allowedToolNames(" search \nsearch\n\nfetch\n  \nsearch")).toEqual(["search", "fetch"]);
  });

  it("ticks and unticks by exact lines", () => {
    const text = " search \n\nfetch";
    expect(isToolAllowed(text, "search")).toBe(false);
    expect(isToolAllowed(text, "fetch")).toBe(true);
    expect(toggleAllowedTool(text, "search", true)).toBe(" search \nfetch\nsearch");
    expect(toggleAllowedTool("fetch\n\nsearch\nfetch", "fetch", false)).toBe("\nsearch");
  });

  it("builds the saved record with hidden fields and without the view flags", () => {
    const draft = { ...newServerDraft(), id: "docs", name: "Docs", url: "https://x/", command: "kept", tokenSaved: true, environmentSaved: false };
    const record = recordToSave(draft, {
      argumentsText: '["a","b"]',
      allowedToolsText: "t",
      tokenText: "",
      environmentText: "",
    });
    expect(record).toEqual({
      id: "docs",
      name: "Docs",
      enabled: false,
      transport: "http",
      url: "https://x/",
      command: "kept",
      args: ["a", "b"],
      allowedTools: ["t"],
      token: null,
      env: null,
    });
    expect(recordToSave(draft, { argumentsText: "[]", allowedToolsText: "", tokenText: "tok", environmentText: "{}" })).toMatchObject({
      token: "tok",
      env: {},
    });
  });

  it.each([
    [undefined, false],
    [null, false],
    [false, false],
    [0, false],
    ["", false],
    ["page-2", true],
    [2, true],
  ])("cursor %j means more tools: %s", (cursor, more) => {
    expect(hasMoreTools(cursor)).toBe(more);
  });
});
