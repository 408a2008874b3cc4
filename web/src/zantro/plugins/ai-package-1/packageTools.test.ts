import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { configureAgentServices } from "../../assistant/agentServices";
import type { ModelConnection } from "../../assistant/aiSettingsStore";
import { marketOfflineText, updateSyncScheduler } from "../../market/syncScheduler";
import { zantroAgentTools } from "../../assistant/zantroAgentTools";
import {
  enableReadBeforeControl,
  executePackageTool,
  invalidAiToolArguments,
  invalidBrowserParameters,
  packageToolDefinitions,
  provideActionAndParameters,
  provideMethodAndParams,
  unknownAiTool,
  type PackageCall,
} from "./packageTools";

const connection: ModelConnection = { model: "gpt-test", apiKey: "k", localPort: null };
let grants: Set<string>;
let calls: { action: string; input: unknown }[];
let restore: () => void;

const recordingCall: PackageCall = async (action, input) => {
  calls.push({ action, input });
  return { ok: action };
};
const run = (name: string, args: unknown, call: PackageCall = recordingCall) => executePackageTool(name, args, connection, () => {}, call);

beforeEach(() => {
  grants = new Set(["browser.read:read", "browser.interact:write", "bitcoin.node.read:read"]);
  calls = [];
  restore = configureAgentServices({
    hasToolGrant: (id, access, given) => given === connection && grants.has(`${id}:${access}`),
  });
  updateSyncScheduler({ offline: false });
});
afterEach(() => {
  restore();
  updateSyncScheduler({ offline: false });
});

describe("executePackageTool", () => {
  it("builds each action's input from the model's arguments", async () => {
    const cases: [string, Record<string, unknown>, string, unknown][] = [
      ["agent_browser_read", { action: "snapshot", pageId: "1" }, "browser.read", { action: "snapshot", pageId: "1" }],
      [
        "agent_browser_interact",
        { action: "click", parameters: '{"pageId":"1","snapshotId":"s","target":{"role":"link","name":"Next"}}' },
        "browser.interact",
        { pageId: "1", snapshotId: "s", target: { role: "link", name: "Next" }, action: "click" },
      ],
      ["bitcoin_rozi_read", { method: "getblockhash", params: "[800000]" }, "bitcoin.read", { method: "getblockhash", params: [800000] }],
      // Parsed and passed on unchecked, even when it is not an array.
      ["bitcoin_rozi_read", { method: "getblockcount", params: '{"x":1}' }, "bitcoin.read", { method: "getblockcount", params: { x: 1 } }],
    ];
    for (const [name, args, action, input] of cases) {
      calls = [];
      await expect(run(name, args)).resolves.toEqual({ ok: action });
      expect(calls).toEqual([{ action, input }]);
    }
  });

  it("refuses bad arguments before any call", async () => {
    const cases: [string, unknown, string | RegExp][] = [
      ["agent_browser_evaluate", {}, unknownAiTool],
      ["agent_browser_read", null, invalidAiToolArguments],
      ["agent_browser_read", [], invalidAiToolArguments],
      ["agent_browser_interact", { action: "open", parameters: '{"action":"close"}' }, invalidBrowserParameters],
      ["agent_browser_interact", { action: "open", parameters: "[]" }, invalidBrowserParameters],
      ["agent_browser_interact", { action: "open", parameters: "null" }, invalidBrowserParameters],
      ["agent_browser_interact", { action: "open", parameters: "{}", extra: 1 }, provideActionAndParameters],
      ["agent_browser_interact", { action: "open" }, provideActionAndParameters],
      ["agent_browser_interact", { action: "open", parameters: {} }, provideActionAndParameters],
      ["agent_browser_interact", { action: "open", parameters: "{oops" }, /JSON/],
      ["bitcoin_rozi_read", { method: "getblockcount" }, provideMethodAndParams],
      ["bitcoin_rozi_read", { method: "getblockcount", params: [] }, provideMethodAndParams],
    ];
    for (const [name, args, error] of cases) {
      await expect(run(name, args), `${name} ${JSON.stringify(args)}`).rejects.toThrow(error);
    }
    expect(calls).toEqual([]);
  });

  it("checks the grants, reading before controlling", async () => {
    grants = new Set(["browser.interact:write"]);
    await expect(run("agent_browser_interact", { action: "close_all", parameters: "{}" })).rejects.toThrow(enableReadBeforeControl);
    grants = new Set(["browser.read:read"]);
    await expect(run("agent_browser_interact", { action: "close_all", parameters: "{}" })).rejects.toThrow(
      "Enable Control AI Browser in AI Settings → Permissions.",
    );
    await expect(run("bitcoin_rozi_read", { method: "getblockcount", params: "[]" })).rejects.toThrow(
      "Enable Read Bitcoin Rozi in AI Settings → Permissions.",
    );
    // A grant for another connection object is not this request's grant.
    await expect(
      executePackageTool("agent_browser_read", { action: "tabs", pageId: null }, { ...connection }, () => {}, recordingCall),
    ).rejects.toThrow("Enable Read AI Browser in AI Settings → Permissions.");
    expect(calls).toEqual([]);
  });

  it("blocks everything but closing tabs while the market is offline", async () => {
    updateSyncScheduler({ offline: true });
    await expect(run("agent_browser_interact", { action: "close", parameters: '{"pageId":"1"}' })).resolves.toBeDefined();
    await expect(run("agent_browser_interact", { action: "close_all", parameters: "{}" })).resolves.toBeDefined();
    for (const [name, args] of [
      ["agent_browser_interact", { action: "open", parameters: '{"value":"https://a.example"}' }],
      ["agent_browser_read", { action: "tabs", pageId: null }],
      ["bitcoin_rozi_read", { method: "getblockcount", params: "[]" }],
    ] as const) {
      await expect(run(name, args)).rejects.toThrow(marketOfflineText);
    }
    expect(calls.map((call) => (call.input as { action: string }).action)).toEqual(["close", "close_all"]);
  });

  it("withholds the result when a grant is revoked or the request stopped during the call", async () => {
    const revoking = async () => {
      grants.delete("browser.read:read");
      return { tabs: [] };
    };
    await expect(run("agent_browser_read", { action: "tabs", pageId: null }, revoking)).rejects.toThrow(
      "Enable Read AI Browser in AI Settings → Permissions.",
    );
    let stopped = false;
    const stopping = async () => {
      stopped = true;
      return 1;
    };
    const checkActive = () => {
      if (stopped) throw new Error("Request stopped.");
    };
    await expect(executePackageTool("bitcoin_rozi_read", { method: "getblockcount", params: "[]" }, connection, checkActive, stopping)).rejects.toThrow(
      "Request stopped.",
    );
  });

  it("passes the runtime's rejection text on", async () => {
    const failing = () => Promise.reject("Bitcoin Rozi refused the RPC credentials. Check the RPC user and password.");
    await expect(run("bitcoin_rozi_read", { method: "getblockcount", params: "[]" }, failing)).rejects.toThrow(
      "Bitcoin Rozi refused the RPC credentials. Check the RPC user and password.",
    );
  });

  it("declares the three registry records in registry order", () => {
    const names = zantroAgentTools.map((entry) => entry.name);
    const at = names.indexOf("agent_browser_read");
    expect(names.slice(at, at + 3)).toEqual(packageToolDefinitions.map((entry) => entry.name));
  });
});
