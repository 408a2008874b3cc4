import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { configureAgentServices, type ModelConnection } from "../assistant/agentServices";
import { deferred, installFakeShell, removeFakeShell, settle, type FakeShell } from "../testing/fakeShell";
import {
  argumentsNotObject,
  callShapeText,
  executeMcpTool,
  invalidMcpArguments,
  readShapeText,
  unknownMcpTool,
} from "./mcpTools";

const connection: ModelConnection = { model: "gpt-test", apiKey: "k", localPort: null } as ModelConnection;
const readGrant = "Enable Read MCP Servers and Tools in AI Settings → Permissions.";
const callGrant = "Enable Use MCP Tools in AI Settings → Permissions.";

let shell: FakeShell;
let grants: Set<string>;
let restore: () => void;

beforeEach(() => {
  grants = new Set(["mcp.read:read", "mcp.call:write"]);
  restore = configureAgentServices({
    hasToolGrant: (id, access, given) => given === connection && grants.has(`${id}:${access}`),
  });
  shell = installFakeShell({ zantro_ai_package_call: () => ({ ok: "from worker" }) });
});

afterEach(() => {
  restore();
  removeFakeShell();
});

const run = (name: string, args: unknown, check: () => void = () => {}) => executeMcpTool(name, args, connection, check);

describe("executeMcpTool", () => {
  it("passes well-formed calls to the worker and its result back unchanged", async () => {
    const read = { action: "servers", serverId: null, cursor: null };
    await expect(run("zantro_mcp_read", read)).resolves.toEqual({ ok: "from worker" });
    await run("zantro_mcp_read", { action: "tools", serverId: "docs", cursor: "c2" });
    await run("zantro_mcp_call", { serverId: "docs", name: "search", arguments: "{}" });
    await run("zantro_mcp_call", { serverId: "docs", name: "search", arguments: '{"q":"x","n":[1]}' });
    expect(shell.callsOf("zantro_ai_package_call").map((call) => call.args)).toEqual([
      { action: "mcp.read", input: read },
      { action: "mcp.read", input: { action: "tools", serverId: "docs", cursor: "c2" } },
      { action: "mcp.call", input: { serverId: "docs", name: "search", arguments: {} } },
      { action: "mcp.call", input: { serverId: "docs", name: "search", arguments: { q: "x", n: [1] } } },
    ]);
  });

  it.each([
    ["an unknown tool", "zantro_explorer_read", {}, unknownMcpTool],
    ["arguments that are no object", "zantro_mcp_read", ["servers"], invalidMcpArguments],
    ["null arguments", "zantro_mcp_call", null, invalidMcpArguments],
    ["read with only action", "zantro_mcp_read", { action: "servers" }, readShapeText],
    ["read with another action", "zantro_mcp_read", { action: "call", serverId: null, cursor: null }, readShapeText],
    ["read with a numeric cursor", "zantro_mcp_read", { action: "tools", serverId: "a", cursor: 2 }, readShapeText],
    ["read with an extra member", "zantro_mcp_read", { action: "servers", serverId: null, cursor: null, x: 1 }, readShapeText],
    ["call with object arguments", "zantro_mcp_call", { serverId: "a", name: "t", arguments: {} }, callShapeText],
    ["call without a name", "zantro_mcp_call", { serverId: "a", arguments: "{}" }, callShapeText],
    ["call with array arguments", "zantro_mcp_call", { serverId: "a", name: "t", arguments: "[1]" }, argumentsNotObject],
    ["call with null arguments", "zantro_mcp_call", { serverId: "a", name: "t", arguments: "null" }, argumentsNotObject],
    ["call with a number", "zantro_mcp_call", { serverId: "a", name: "t", arguments: "7" }, argumentsNotObject],
  ])("refuses %s without calling the worker", async (_what, name, args, text) => {
    await expect(run(name, args)).rejects.toThrow(text);
    expect(shell.callsOf("zantro_ai_package_call")).toEqual([]);
  });

  it("answers a JSON parse error with the parser's own message", async () => {
    let parserMessage = "";
    try {
      JSON.parse("{oops");
    } catch (error) {
      parserMessage = (error as Error).message;
    }
    await expect(run("zantro_mcp_call", { serverId: "a", name: "t", arguments: "{oops" })).rejects.toThrow(parserMessage);
  });

  it("checks liveness and each tool's own grant before the call", async () => {
    grants.delete("mcp.read:read");
    await expect(run("zantro_mcp_read", { action: "servers", serverId: null, cursor: null })).rejects.toThrow(readGrant);
    await expect(executeMcpTool("zantro_mcp_call", {}, { ...connection }, () => {})).rejects.toThrow(callGrant);
    await expect(run("zantro_mcp_call", {}, () => { throw new Error("Stopped."); })).rejects.toThrow("Stopped.");
    expect(shell.callsOf("zantro_ai_package_call")).toEqual([]);
  });

  it("drops the result when the grant is withdrawn while the call runs", async () => {
    const slow = deferred();
    shell.on("zantro_ai_package_call", () => slow.promise);
    const call = run("zantro_mcp_call", { serverId: "a", name: "t", arguments: "{}" });
    await settle();
    grants.delete("mcp.call:write");
    slow.resolve({ content: [{ type: "text", text: "done" }] });
    await expect(call).rejects.toThrow(callGrant);
  });

  it("passes the worker's error text on unchanged", async () => {
    shell.on("zantro_ai_package_call", () => {
      throw "Tool input is too large.";
    });
    await expect(run("zantro_mcp_read", { action: "servers", serverId: null, cursor: null })).rejects.toBe(
      "Tool input is too large.",
    );
  });
});
