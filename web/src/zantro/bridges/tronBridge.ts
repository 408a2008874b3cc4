// The TronLink bridge page's script: finds TronLink (TIP-6963 announcement or
// injected objects), asks for account access, checks that it is on TRON
// Mainnet and posts the address. Nothing is signed.
import { errorText, isSessionToken, isSuccessStatus, pageElement, postImport, setStatus, takeSessionToken } from "./bridgePage";

interface TronWeb {
  defaultAddress?: { base58?: unknown };
  isAddress?: (address: string) => boolean;
  fullNode?: { host?: unknown };
}
interface TronProvider {
  request?: (args: { method: string; params?: unknown }) => Promise<unknown>;
  isTronLink?: boolean;
  tronWeb?: TronWeb;
}

type BridgeWindow = Window & { tron?: TronProvider; tronLink?: TronProvider; tronWeb?: TronWeb };

// The public TRON Mainnet API hosts TronLink uses.
const mainnetHosts = ["api.trongrid.io", "api.tronstack.io"];
const tronAddress = /^T[1-9A-HJ-NP-Za-km-z]{33}$/;

const token = takeSessionToken();
const button = pageElement<HTMLButtonElement>("import");

let announced: TronProvider | undefined;
window.addEventListener("TIP6963:announceProvider", (event) => {
  const detail = (event as CustomEvent).detail as { info?: { name?: unknown }; provider?: TronProvider } | undefined;
  if (detail?.info?.name === "TronLink" && detail.provider?.isTronLink) announced = detail.provider;
});
window.dispatchEvent(new Event("TIP6963:requestProvider"));

function errorCode(error: unknown): unknown {
  return error && typeof error === "object" ? (error as { code?: unknown }).code : undefined;
}

async function connect(): Promise<void> {
  if (!isSessionToken(token)) throw new Error("Session expired. Restart the import from Zantro.");
  window.dispatchEvent(new Event("TIP6963:requestProvider"));
  const page = window as BridgeWindow;
  const provider = announced ?? (page.tron?.isTronLink ? page.tron : page.tronLink);
  if (!provider || typeof provider.request !== "function") {
    throw new Error("Install and unlock the TronLink Chrome extension.");
  }
  setStatus("Approve address access in TronLink.");
  try {
    await provider.request({ method: "eth_requestAccounts" });
  } catch (error) {
    const code = errorCode(error);
    if (code !== 4200 && code !== -32601) throw error;
    const answer = await provider.request({ method: "tron_requestAccounts" });
    const answerCode = answer && typeof answer === "object" ? (answer as { code?: unknown }).code : undefined;
    if (answerCode !== undefined && answerCode !== 200) throw new Error("TronLink connection was not approved.");
  }

  const tronWeb = provider.tronWeb ?? page.tronWeb;
  const address = tronWeb?.defaultAddress?.base58;
  if (
    typeof address !== "string" ||
    !tronAddress.test(address) ||
    (typeof tronWeb?.isAddress === "function" && !tronWeb.isAddress(address))
  ) {
    throw new Error("No valid TRON address returned.");
  }
  let node: URL;
  try {
    node = new URL(String(tronWeb?.fullNode?.host));
  } catch {
    throw new Error("Cannot verify the TronLink network. Select TRON Mainnet.");
  }
  if (node.protocol !== "https:" || !mainnetHosts.includes(node.hostname)) {
    throw new Error("Select TRON Mainnet in TronLink. Testnets and custom nodes are not accepted.");
  }

  const record = {
    schema: "vorlix-tronlink-import",
    version: 1,
    blockchain: "tron",
    network: "mainnet",
    walletAddress: address,
    exportedAt: Date.now(),
  };
  const status = await postImport(token, record, { noCache: false });
  if (!isSuccessStatus(status)) throw new Error("Zantro rejected the response. Restart the import.");
  setStatus("Address sent to Zantro. You can close this tab.");
}

button.addEventListener("click", async () => {
  if (button.disabled) return;
  button.disabled = true;
  try {
    await connect();
  } catch (error) {
    setStatus(errorText(error));
    button.disabled = false;
  }
});
