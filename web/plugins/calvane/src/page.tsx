// Calvane: the inscription tool as a plug-in page. The same session and panel
// as the built-in tool, reaching the back end only through the plug-in host:
// its service, Wallet Bridge and explorer actions, and the recovery record
// kept by the host under the tool's own key, so a job begun in one continues
// in the other.
import { createRoot } from "react-dom/client";
import { BitcoinInscribeTool } from "../../../src/zantro/plugins/inscribe/BitcoinInscribeTool";
import { createInscribeSession, inscriptionJobKey, type InscribeBackend, type InscribeRecordStore } from "../../../src/zantro/plugins/inscribe/inscribeSession";
import type { ServiceProxyReply } from "../../../src/zantro/plugins/inscribe/inscribeRequests";
import { connectToHost } from "./hostClient";

const host = connectToHost();

const backend: InscribeBackend = {
  request: (endpoint, body, contentType) => host.call<ServiceProxyReply>("request", { endpoint, body, contentType }),
  wallet: (request) => host.call("wallet", { request }),
  cancelWallet: () => host.call("cancel-wallet"),
  explorer: (txid) => host.call("explorer", { txid }),
};

const store: InscribeRecordStore = {
  load: () => host.call<string | null>("recovery-load", { key: inscriptionJobKey }),
  save: async (text) => void (await host.call("recovery-save", { key: inscriptionJobKey, value: text })),
  remove: async () => void (await host.call("recovery-remove", { key: inscriptionJobKey })),
};

const session = createInscribeSession({ backend, store, signers: "browser", feeRate: "editable", keepSources: false, handoffs: false });
const root = createRoot(document.getElementById("root") as HTMLElement);

function message(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

async function open(): Promise<void> {
  await host.ready;
  try {
    try {
      await session.load(true);
    } catch (error) {
      throw new Error(`Cannot load inscription recovery: ${message(error)}`);
    }
    root.render(<BitcoinInscribeTool session={session} serviceHost="the Vorlix Inscribe API" />);
  } catch (error) {
    root.render(
      <p className="calvane-failure" role="alert">
        Calvane could not open: {message(error)}. Your saved recovery data has been kept.
      </p>,
    );
  }
}

void open();
