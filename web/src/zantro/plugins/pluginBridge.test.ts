import { describe, expect, it } from "vitest";
import { deferred } from "../testing/fakeShell";
import { createPluginBridge, pluginRecoveryKey, pluginUnavailableMessage } from "./pluginBridge";
import type { InstalledPlugin } from "./pluginStore";
import { framedDocument } from "./InstalledPluginPanel";

const calvane = {
  manifest: { id: "calvane", panelId: "plugin:bitcoin-inscribe", name: "Calvane" },
  wallet: { html: "<p>page</p>", script: "void 0;" },
  sha256: "a",
} as unknown as InstalledPlugin;

function setup(plugin = calvane) {
  const calls: [string, Record<string, unknown>][] = [];
  const pending = new Map<string, ReturnType<typeof deferred>>();
  const stored = new Map<string, string>();
  const state = { allowed: true };
  const bridge = createPluginBridge(plugin, "0123456789abcdef0123456789abcdef", {
    invoke(name, args) {
      calls.push([name, args]);
      const wait = deferred();
      pending.set(name, wait);
      return wait.promise;
    },
    storage: {
      getItem: (key) => stored.get(key) ?? null,
      setItem: (key, value) => void stored.set(key, value),
      removeItem: (key) => void stored.delete(key),
    },
    allowed: () => state.allowed,
  });
  return { bridge, calls, pending, stored, state };
}

describe("createPluginBridge", () => {
  it("names the plug-in, session and its own wallet assets whatever the frame sends", async () => {
    const { bridge, calls, pending } = setup();
    const wallet = bridge.call("wallet", { request: { kind: "sign" }, html: "evil", pluginId: "other" });
    pending.get("zantro_plugin_wallet")!.resolve({ ok: 1 });
    await expect(wallet).resolves.toEqual({ ok: 1 });
    expect(calls[0]).toEqual([
      "zantro_plugin_wallet",
      { pluginId: "calvane", sessionId: "0123456789abcdef0123456789abcdef", request: { kind: "sign" }, html: "<p>page</p>", script: "void 0;" },
    ]);
  });

  it("allows one service action at a time, with cancel-wallet beside it, and asks again afterwards", async () => {
    const { bridge, calls, pending, state } = setup();
    const request = bridge.call("request", { endpoint: "plan", body: "{}", contentType: "application/json" });
    await expect(bridge.call("wallet", { request: {} })).rejects.toThrow("A plugin service operation is already running.");
    const cancel = bridge.call("cancel-wallet", {});
    expect(calls.map(([name]) => name)).toEqual(["zantro_plugin_request", "zantro_plugin_cancel_wallet"]);
    pending.get("zantro_plugin_cancel_wallet")!.resolve(null);
    await cancel;
    state.allowed = false;
    pending.get("zantro_plugin_request")!.resolve({ status: 200, data: {} });
    await expect(request).rejects.toThrow(pluginUnavailableMessage);
    // The busy flag was cleared on the failure.
    state.allowed = true;
    const explorer = bridge.call("explorer", { txid: "ab" });
    pending.get("zantro_plugin_explorer")!.reject("Invalid transaction id.");
    await expect(explorer).rejects.toBe("Invalid transaction id.");
    await expect(bridge.call("nothing", {})).rejects.toThrow("Unsupported plugin operation.");
  });

  it("keeps the one recovery key", async () => {
    const { bridge, stored } = setup();
    await expect(bridge.call("recovery-load", { key: "other" })).rejects.toThrow("Invalid plugin recovery key.");
    await expect(bridge.call("recovery-save", { key: pluginRecoveryKey, value: "x".repeat(3_000_001) })).rejects.toThrow(
      "Invalid plugin recovery data.",
    );
    await expect(bridge.call("recovery-save", { key: pluginRecoveryKey, value: "{not json" })).rejects.toThrow(SyntaxError);
    expect(stored.size).toBe(0);
    await bridge.call("recovery-save", { key: pluginRecoveryKey, value: '{"step":1}' });
    await expect(bridge.call("recovery-load", { key: pluginRecoveryKey })).resolves.toBe('{"step":1}');
    await bridge.call("recovery-remove", { key: pluginRecoveryKey });
    await expect(bridge.call("recovery-load", { key: pluginRecoveryKey })).resolves.toBeNull();
    await expect(bridge.call("recovery-list", { key: pluginRecoveryKey })).rejects.toThrow("Unsupported recovery operation.");
    await expect(bridge.call("recovery-load", [])).rejects.toThrow("Invalid plugin request.");
  });

  it("refuses everything once closed or for a plug-in without wallet assets, and closes the session", async () => {
    const { bridge, calls } = setup();
    bridge.close();
    expect(calls).toEqual([["zantro_plugin_cancel_wallet", { pluginId: "calvane", sessionId: "0123456789abcdef0123456789abcdef", closeSession: true }]]);
    await expect(bridge.call("recovery-load", { key: pluginRecoveryKey })).rejects.toThrow(pluginUnavailableMessage);
    const tessuro = { manifest: { id: "tessuro" }, sha256: "b" } as unknown as InstalledPlugin;
    await expect(setup(tessuro).bridge.call("recovery-load", { key: pluginRecoveryKey })).rejects.toThrow(pluginUnavailableMessage);
  });
});

describe("framedDocument", () => {
  it("hides scroll bars before the first </head>, whatever its case, and leaves a page without one alone", () => {
    const framed = framedDocument("<html><HEAD><title>t</title></Head><body></body></html><!-- </head> -->");
    expect(framed.indexOf('<style data-zantro-scrollbars="hidden">')).toBe("<html><HEAD><title>t</title>".length);
    expect(framed.match(/data-zantro-scrollbars/g)).toHaveLength(1);
    expect(framed).toContain("scrollbar-width:none!important");
    expect(framedDocument("<p>no head</p>")).toBe("<p>no head</p>");
  });
});
