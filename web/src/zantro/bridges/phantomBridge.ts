// The Solana bridge page's script (Phantom, Trust Wallet, Coinbase Wallet):
// connects to the wallet's Solana provider, encodes its public key in base58
// and posts the import record. Nothing is signed.
import { base58Encode } from "./base58";
import {
  errorText,
  isSessionToken,
  isSuccessStatus,
  pageElement,
  postImport,
  setStatus,
  takeSessionFields,
} from "./bridgePage";

interface SolanaKey {
  toBytes(): Uint8Array;
}
interface SolanaProvider {
  connect(): Promise<{ publicKey?: SolanaKey } | undefined>;
  publicKey?: SolanaKey;
  isPhantom?: boolean;
}

type BridgeWindow = Window & {
  trustwallet?: { solana?: SolanaProvider };
  coinbaseSolana?: SolanaProvider;
  phantom?: { solana?: SolanaProvider };
};

const [token = "", walletField] = takeSessionFields();
const wallet = walletField === "trust" || walletField === "coinbase" ? walletField : "phantom";
const walletName = wallet === "trust" ? "Trust Wallet" : wallet === "coinbase" ? "Coinbase Wallet" : "Phantom";
const schemas = {
  trust: "vorlix-trust-wallet-import",
  coinbase: "vorlix-coinbase-wallet-import",
  phantom: "vorlix-phantom-import",
};

const title = `Vorlix Zantro - Solana \u00b7 ${walletName}`;
document.title = title;
pageElement("heading").textContent = title;
const button = pageElement<HTMLButtonElement>("import");
button.textContent = `Connect ${walletName}`;
setStatus(`Ready. Enable ${walletName} in Chrome.`);

function chooseProvider(): SolanaProvider | undefined {
  const page = window as BridgeWindow;
  if (wallet === "trust") return page.trustwallet?.solana;
  if (wallet === "coinbase") return page.coinbaseSolana;
  return page.phantom?.solana;
}

async function connect(): Promise<void> {
  if (!isSessionToken(token, { anyCase: true })) throw new Error("Invalid bridge session.");
  const provider = chooseProvider();
  if (!provider || typeof provider.connect !== "function" || (wallet === "phantom" && !provider.isPhantom)) {
    throw new Error(`${walletName} Solana extension not detected in Chrome.`);
  }
  setStatus(`Waiting for ${walletName} approval...`);
  const answer = await provider.connect();
  const key = answer?.publicKey ?? provider.publicKey;
  if (!key) throw new Error("The wallet did not return a Solana account.");
  const bytes = key.toBytes();
  if (bytes.length !== 32) throw new Error("Invalid Solana public key.");
  const address = base58Encode(bytes);
  if (address.length < 32 || address.length > 44) throw new Error("Invalid Solana wallet address.");

  const record = {
    schema: schemas[wallet],
    version: 1,
    blockchain: "solana",
    network: "mainnet-beta",
    walletAddress: address,
    exportedAt: Date.now(),
  };
  setStatus("Sending public wallet address to Zantro...");
  const status = await postImport(token, record, { noCache: false });
  if (!isSuccessStatus(status)) throw new Error(`Zantro bridge rejected the request (${status}).`);
  setStatus("Wallet connected. You can return to Zantro.");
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
