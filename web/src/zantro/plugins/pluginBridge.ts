// What a hosted plug-in page may ask of the host, over its private channel:
// its recoverable inscription job in browser storage, and its own service
// and Wallet Bridge through the back end. The host names the plug-in, the
// session and the wallet page and script; the frame chooses none of them.
import type { InstalledPlugin } from "./pluginStore";

export interface PluginBridgeServices {
  invoke(name: string, args: Record<string, unknown>): Promise<unknown>;
  storage: Pick<Storage, "getItem" | "setItem" | "removeItem">;
  /** Still installed, enabled and with the package digest this panel started with. */
  allowed(): boolean;
}

export interface PluginBridge {
  call(action: string, args: unknown): Promise<unknown>;
  close(): void;
}

export const pluginRecoveryKey = "vorlix:zantro:bitcoin-inscribe:job:v1";
const maxRecoveryCharacters = 3_000_000;
export const pluginUnavailableMessage = "This plugin is disabled or removed.";

export function createPluginBridge(plugin: InstalledPlugin, sessionId: string, services: PluginBridgeServices): PluginBridge {
  let closed = false;
  let busy = false;
  const pluginId = plugin.manifest.id;
  const ids = { pluginId, sessionId };

  const check = () => {
    if (closed || pluginId !== "calvane" || !plugin.wallet || !services.allowed()) throw new Error(pluginUnavailableMessage);
  };

  const recovery = (action: string, args: Record<string, unknown>): unknown => {
    if (args.key !== pluginRecoveryKey) throw new Error("Invalid plugin recovery key.");
    if (action === "recovery-load") return services.storage.getItem(pluginRecoveryKey);
    if (action === "recovery-save") {
      const value = args.value;
      if (typeof value !== "string" || value.length > maxRecoveryCharacters) throw new Error("Invalid plugin recovery data.");
      JSON.parse(value);
      services.storage.setItem(pluginRecoveryKey, value);
      return undefined;
    }
    if (action === "recovery-remove") {
      services.storage.removeItem(pluginRecoveryKey);
      return undefined;
    }
    throw new Error("Unsupported recovery operation.");
  };

  const service = (action: string, args: Record<string, unknown>): Promise<unknown> => {
    if (action === "request") {
      return services.invoke("zantro_plugin_request", {
        ...ids,
        endpoint: args.endpoint,
        body: args.body,
        contentType: args.contentType,
      });
    }
    if (action === "wallet") {
      return services.invoke("zantro_plugin_wallet", { ...ids, request: args.request, html: plugin.wallet!.html, script: plugin.wallet!.script });
    }
    if (action === "explorer") return services.invoke("zantro_plugin_explorer", { ...ids, txid: args.txid });
    return Promise.reject(new Error("Unsupported plugin operation."));
  };

  return {
    async call(action, args) {
      check();
      if (typeof args !== "object" || args === null || Array.isArray(args)) throw new Error("Invalid plugin request.");
      const fields = args as Record<string, unknown>;
      if (action.startsWith("recovery-")) return recovery(action, fields);
      // Runs beside a busy service action, so a waiting wallet session can be cancelled.
      if (action === "cancel-wallet") return services.invoke("zantro_plugin_cancel_wallet", { ...ids });
      if (busy) throw new Error("A plugin service operation is already running.");
      busy = true;
      try {
        const value = await service(action, fields);
        // Disabled or removed meanwhile: the frame gets the refusal, not the result.
        check();
        return value;
      } finally {
        busy = false;
      }
    },
    close() {
      closed = true;
      if (pluginId === "calvane") {
        services.invoke("zantro_plugin_cancel_wallet", { ...ids, closeSession: true }).catch(() => undefined);
      }
    },
  };
}
