// The Trust Wallet Bitcoin bridge page's script: asks the Trust Wallet
// Bitcoin provider for its accounts and posts their valid mainnet addresses.
// Nothing is signed.
import { bitcoinAddresses } from "../bitcoin/bitcoinAddressImport";
import { errorText, isSessionToken, isSuccessStatus, pageElement, postImport, setStatus, takeSessionToken } from "./bridgePage";

interface TrustBitcoinProvider {
  requestAccounts?: () => Promise<unknown>;
  connect?: () => Promise<unknown>;
  getAccounts?: () => Promise<unknown>;
}

const token = takeSessionToken();
const button = pageElement<HTMLButtonElement>("import");

async function connect(): Promise<void> {
  if (!isSessionToken(token)) throw new Error("Session expired. Restart from Zantro.");
  const provider = (window as Window & { trustwallet?: { bitcoin?: TrustBitcoinProvider } }).trustwallet?.bitcoin;
  if (!provider || (typeof provider.requestAccounts !== "function" && typeof provider.connect !== "function")) {
    throw new Error(
      "Trust Wallet Bitcoin provider not detected. Return to Zantro and enter the public BTC address.",
    );
  }
  setStatus("Approve Bitcoin address access in Trust Wallet.");
  const first =
    typeof provider.requestAccounts === "function" ? await provider.requestAccounts() : await provider.connect!();
  const answer = typeof provider.getAccounts === "function" ? await provider.getAccounts() : first;
  const addresses = bitcoinAddresses(answer);
  const status = await postImport(
    token,
    { schema: "vorlix-bitcoin-address-import", version: 1, provider: "trustwallet", network: "mainnet", addresses },
    { noCache: true },
  );
  if (!isSuccessStatus(status)) throw new Error("Zantro rejected the response. Restart the connection.");
  setStatus("Addresses sent to Zantro. Return there to choose an address and confirm Import Wallet.");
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
