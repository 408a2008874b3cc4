// The Bitcoin address panel of the wallet import dialog: a public address
// from Trust Wallet (read through its Chrome bridge, or pasted) or Coinbase
// Wallet (pasted) becomes a wallet source. No items, no signing.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { invoke, listen } from "../invoke";
import { walletImportImages } from "../media";
import { addBitcoinSource, bitcoinAddresses, bitcoinProviderNames, type BitcoinWalletProvider } from "../bitcoin/bitcoinAddressImport";
import { updateProjectState } from "../zantroState";
import { errorText } from "./walletImportText";

const walletImportEvent = "vorlix-wallet-import";

interface Props {
  onProvider(): void;
  disabled: boolean;
  primary: ReactNode;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export function BitcoinAddressWalletImport({ onProvider, disabled, primary }: Props) {
  const [provider, setProvider] = useState<BitcoinWalletProvider | null>(null);
  const [address, setAddress] = useState("");
  const [accounts, setAccounts] = useState<string[]>([]);
  const [waiting, setWaiting] = useState(false);
  const [status, setStatus] = useState("");
  const [success, setSuccess] = useState("");
  const [error, setError] = useState("");
  const request = useRef<string | null>(null);
  const section = useRef<HTMLElement>(null);
  const addressField = useRef<HTMLInputElement>(null);
  // Counts the choices, so choosing the same wallet again scrolls again.
  const [picked, setPicked] = useState(0);

  // The form opens below the dialog's visible part: bring it into view, and
  // for an address-only wallet put the cursor in the address field.
  useEffect(() => {
    if (picked === 0) return;
    // The whole form comes into view, so its Import button is not left below the edge.
    section.current?.scrollIntoView({ block: "nearest" });
    if (provider === "coinbase") addressField.current?.focus({ preventScroll: true });
  }, [picked, provider]);

  useEffect(() => {
    let stop: (() => void) | null = null;
    let cancelled = false;
    listen(walletImportEvent, (payload) => {
      if (!isRecord(payload) || payload.schema !== "vorlix-bitcoin-address-import") return;
      if (request.current === null || payload.requestId !== request.current) return;
      request.current = null;
      setWaiting(false);
      try {
        if (payload.version !== 1 || payload.provider !== "trustwallet" || payload.network !== "mainnet") {
          throw new Error("Invalid Bitcoin wallet response.");
        }
        setAccounts(bitcoinAddresses(payload.addresses));
        setAddress("");
        setError("");
        setStatus("Choose the Bitcoin address to import.");
      } catch (reason) {
        setStatus("");
        setError(errorText(reason, "Invalid Bitcoin wallet response."));
      }
    })
      .then((unlisten) => {
        if (cancelled) unlisten();
        else stop = unlisten;
      })
      .catch((reason: unknown) => setError(errorText(reason, "Wallet import events are unavailable.")));
    return () => {
      cancelled = true;
      stop?.();
    };
  }, []);

  const pick = (next: BitcoinWalletProvider) => {
    onProvider();
    request.current = null;
    setProvider(next);
    setPicked((count) => count + 1);
    setAddress("");
    setAccounts([]);
    setWaiting(false);
    setStatus("");
    setSuccess("");
    setError("");
  };

  const connectTrust = async () => {
    const requestId = crypto.randomUUID();
    request.current = requestId;
    setWaiting(true);
    setError("");
    setStatus("Opening Chrome with Trust Wallet…");
    try {
      const reply = await invoke<string>("start_dravenko_wallet_import", { provider: "trust", blockchain: "bitcoin", requestId });
      if (request.current === requestId) setStatus(reply);
    } catch (reason) {
      if (request.current !== requestId) return;
      request.current = null;
      setWaiting(false);
      setStatus("");
      setError(errorText(reason, "Could not start the wallet import."));
    }
  };

  const stopWaiting = () => {
    request.current = null;
    setWaiting(false);
    setStatus("Connection stopped. You can enter a public address.");
  };

  const importWallet = () => {
    if (!provider) return;
    setError("");
    setSuccess("");
    try {
      updateProjectState((state) => addBitcoinSource(state, provider, address, Date.now()));
      setStatus("");
      setSuccess(`${bitcoinProviderNames[provider]} Bitcoin address is available in Explorer.`);
    } catch (reason) {
      setError(errorText(reason, "Import failed."));
    }
  };

  const name = provider ? bitcoinProviderNames[provider] : "";
  return (
    <div className="wallet-import-bitcoin">
      <div className="wallet-import-actions">
        {primary}
        <button type="button" className="wallet-import-action" disabled={disabled} onClick={() => pick("trustwallet")}>
          Import from Trust Wallet
        </button>
        <button type="button" className="wallet-import-action" disabled={disabled} onClick={() => pick("coinbase")}>
          Import from Coinbase Wallet
        </button>
      </div>
      {provider && (
        <section ref={section} className="wallet-import-preview" aria-label={`${name} · Bitcoin`}>
          <h3>
            {provider === "trustwallet" && <img src={walletImportImages.trustwallet} alt="" width={20} height={20} />}
            {name} · Bitcoin
          </h3>
          <p className="wallet-import-hint">
            {provider === "trustwallet"
              ? "Connect the Chrome extension or paste your public Bitcoin receive address."
              : "Paste your public Bitcoin receive address from Coinbase Wallet."}{" "}
            Address only; this does not load Ordinals. No signing or transactions.
          </p>
          {provider === "trustwallet" && (
            <div className="wallet-import-actions">
              <button type="button" className="wallet-import-action" disabled={waiting} onClick={() => void connectTrust()}>
                Connect Trust Wallet in Chrome
              </button>
              {waiting && (
                <button type="button" className="wallet-import-action" onClick={stopWaiting}>
                  Stop waiting
                </button>
              )}
            </div>
          )}
          {accounts.length > 0 && (
            <label>
              Bitcoin account
              <select value={accounts.includes(address) ? address : ""} onChange={(event) => setAddress(event.target.value)}>
                <option value="">Choose an address</option>
                {accounts.map((account) => (
                  <option key={account} value={account}>
                    {account}
                  </option>
                ))}
              </select>
            </label>
          )}
          <label>
            Bitcoin Mainnet address
            <input
              ref={addressField}
              className="wallet-import-address"
              value={address}
              placeholder="bc1… / 1… / 3…"
              onChange={(event) => setAddress(event.target.value)}
            />
          </label>
          <button
            type="button"
            className="wallet-import-action"
            disabled={waiting || address.trim() === ""}
            onClick={importWallet}
          >
            Import Wallet
          </button>
          {status && <p role="status" className="wallet-import-status">{status}</p>}
          {success && <p className="wallet-import-success">{success}</p>}
          {error && <p role="alert" className="wallet-import-error">{error}</p>}
        </section>
      )}
    </div>
  );
}
