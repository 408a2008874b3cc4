// The EVM bridge page's script (MetaMask, Trust Wallet, Coinbase Wallet and
// Ronin Wallet): finds the wallet's EIP-1193 provider, makes sure it is on
// the bridge's network, reads the first account and posts the import record.
// Nothing is signed.
import { evmNetworkById } from "../evmNetworks";
import {
  errorText,
  isSessionToken,
  isSuccessStatus,
  pageElement,
  postImport,
  setStatus,
  takeSessionFields,
} from "./bridgePage";

interface Eip1193Provider {
  request(args: { method: string; params?: unknown[] }): Promise<unknown>;
  isMetaMask?: boolean;
  isCoinbaseWallet?: boolean;
  isTrust?: boolean;
}

type WalletKey = "metamask" | "trust" | "coinbase" | "ronin";

// The reverse-DNS names under which the wallets announce their providers.
const announcedNames: Record<Exclude<WalletKey, "ronin">, string> = {
  metamask: "io.metamask",
  trust: "com.trustwallet.app",
  coinbase: "com.coinbase.wallet",
};

const walletNames: Record<WalletKey, string> = {
  metamask: "MetaMask",
  trust: "Trust Wallet",
  coinbase: "Coinbase Wallet",
  ronin: "Ronin Wallet",
};

const evmAddress = /^0x[0-9a-fA-F]{40}$/;

function hasRequest(value: unknown): value is Eip1193Provider {
  return !!value && typeof (value as { request?: unknown }).request === "function";
}

type BridgeWindow = Window & {
  ethereum?: Eip1193Provider & { providers?: Eip1193Provider[] };
  trustwallet?: Partial<Eip1193Provider> & { ethereum?: Eip1193Provider };
  coinbaseWalletExtension?: Eip1193Provider;
  ronin?: { provider?: Eip1193Provider };
};

const [token = "", chainField, walletField] = takeSessionFields();
const wallet: WalletKey =
  walletField === "ronin" || walletField === "trust" || walletField === "coinbase" ? walletField : "metamask";
const walletName = walletNames[wallet];
const network = evmNetworkById(chainField === undefined || chainField === "" ? 1 : Number(chainField));
const networkLabel = network ? `${network.name} Mainnet` : "EVM";
const expectedChainId = network ? `0x${network.id.toString(16)}` : "";

// First provider announced under each reverse-DNS name.
const announced = new Map<string, Eip1193Provider>();
window.addEventListener("eip6963:announceProvider", (event) => {
  const detail = (event as CustomEvent).detail as { info?: { rdns?: unknown }; provider?: unknown } | undefined;
  const rdns = detail?.info?.rdns;
  if (typeof rdns === "string" && hasRequest(detail?.provider) && !announced.has(rdns)) {
    announced.set(rdns, detail.provider);
  }
});
window.dispatchEvent(new Event("eip6963:requestProvider"));

const title =
  network?.key === "bsc" ? `Vorlix Zantro - BNB Smart Chain \u00b7 ${walletName}` : `Vorlix Zantro - ${walletName}`;
document.title = title;
pageElement("heading").textContent = title;
const button = pageElement<HTMLButtonElement>("import");
button.textContent = `Connect ${walletName}`;
setStatus(`Ready. Enable ${walletName} in Chrome.`);
pageElement("notice").textContent = `Read-only ${networkLabel} wallet connection. No signatures or transactions.`;

function chooseProvider(): Eip1193Provider | undefined {
  const page = window as BridgeWindow;
  const candidates: Eip1193Provider[] = Array.isArray(page.ethereum?.providers)
    ? page.ethereum.providers
    : page.ethereum
      ? [page.ethereum]
      : [];
  const trustWallet = page.trustwallet;
  const trustProvider =
    announced.get(announcedNames.trust) ?? (hasRequest(trustWallet) ? trustWallet : trustWallet?.ethereum);
  switch (wallet) {
    case "ronin":
      return page.ronin?.provider;
    case "trust":
      return trustProvider;
    case "coinbase":
      return (
        announced.get(announcedNames.coinbase) ??
        page.coinbaseWalletExtension ??
        candidates.find((candidate) => candidate.isCoinbaseWallet)
      );
    case "metamask":
      return (
        announced.get(announcedNames.metamask) ??
        candidates.find(
          (candidate) =>
            candidate.isMetaMask && !candidate.isCoinbaseWallet && !candidate.isTrust && candidate !== trustProvider,
        )
      );
  }
}

function errorCode(error: unknown): unknown {
  return error && typeof error === "object" ? (error as { code?: unknown }).code : undefined;
}

async function connect(): Promise<void> {
  if (!isSessionToken(token)) throw new Error("Import session expired. Restart from Zantro.");
  if (!network) throw new Error("Unsupported wallet network.");
  window.dispatchEvent(new Event("eip6963:requestProvider"));
  const provider = chooseProvider();
  if (!hasRequest(provider)) throw new Error(`${walletName} was not found in Chrome.`);

  setStatus(`Connecting to ${walletName}...`);
  if ((await provider.request({ method: "eth_chainId" })) !== expectedChainId) {
    setStatus(`Confirm ${networkLabel} in ${walletName}.`);
    try {
      await provider.request({ method: "wallet_switchEthereumChain", params: [{ chainId: expectedChainId }] });
    } catch (error) {
      if (errorCode(error) === 4902) throw new Error(`Add ${networkLabel} to ${walletName} and try again.`);
      throw error;
    }
  }
  const accounts = await provider.request({ method: "eth_requestAccounts" });
  const account = Array.isArray(accounts) ? accounts[0] : undefined;
  if (typeof account !== "string" || !evmAddress.test(account)) throw new Error("No valid wallet address returned.");
  if ((await provider.request({ method: "eth_chainId" })) !== expectedChainId) {
    throw new Error(`${walletName} did not switch this connection to ${networkLabel}.`);
  }

  const schema =
    wallet === "ronin"
      ? "vorlix-ronin-wallet-import"
      : wallet === "trust"
        ? "vorlix-trust-wallet-import"
        : wallet === "coinbase"
          ? "vorlix-coinbase-wallet-import"
          : "vorlix-metamask-import";
  const blockchain = network.key === "bsc" ? "bsc" : network.key === "ronin" ? "ronin" : "ethereum";
  const record = { schema, version: 1, blockchain, walletAddress: account, chainId: network.id, exportedAt: Date.now() };
  setStatus(`Sending ${networkLabel} wallet address to Zantro...`);
  const status = await postImport(token, record, { noCache: true });
  if (!isSuccessStatus(status)) throw new Error(`Zantro rejected the connection: HTTP ${status}`);
  setStatus(`${networkLabel} wallet received by Zantro. Return to Zantro to continue.`);
}

button.addEventListener("click", async () => {
  button.disabled = true;
  try {
    await connect();
  } catch (error) {
    setStatus(`Import unsuccessful: ${errorText(error)}`);
  } finally {
    button.disabled = false;
  }
});
