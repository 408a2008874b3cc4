// The MetaMask step of the Wallets settings: read where the user stands with
// MetaMask's own CLI, open MetaMask's sign-in page, hand over the CLI token,
// set the account up in Guard mode and add one of its server wallets. The
// token lives only in the field until Connect empties it.
import { useEffect, useRef, useState } from "react";
import { invoke } from "../invoke";
import { registerProviderSetupView } from "./AgentWalletSettings";
import { loadAgentWallets, openAgentWallet, walletErrorText } from "./agentWallets";
import type { AgentWallet } from "./walletPresentation";

export interface MetaMaskWallet {
  address: string;
  name: string;
  tradingMode: string | null;
}

export interface MetaMaskStatus {
  authenticated: boolean;
  initialized: boolean;
  walletMode: string | null;
  wallets: MetaMaskWallet[];
}

export function MetaMaskSetup({ onBack }: { onBack(): void }) {
  const [status, setStatus] = useState<MetaMaskStatus | null>(null);
  const [token, setToken] = useState("");
  const [busy, setBusy] = useState(true);
  const [error, setError] = useState("");
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    invoke<MetaMaskStatus>("zantro_metamask_status")
      .then((reply) => {
        if (mounted.current) setStatus(reply);
      })
      .catch((failure: unknown) => {
        if (mounted.current) setError(walletErrorText(failure));
      })
      .finally(() => {
        if (mounted.current) setBusy(false);
      });
    return () => {
      mounted.current = false;
    };
  }, []);

  const run = async (action: () => Promise<void>) => {
    setBusy(true);
    setError("");
    try {
      await action();
    } catch (failure) {
      if (mounted.current) setError(walletErrorText(failure));
    } finally {
      if (mounted.current) setBusy(false);
    }
  };
  const showStatus = (reply: MetaMaskStatus) => {
    if (mounted.current) setStatus(reply);
  };

  const refresh = () => run(async () => showStatus(await invoke<MetaMaskStatus>("zantro_metamask_status")));
  const openSignIn = () => run(async () => void (await invoke("zantro_metamask_login_url")));
  const connect = () =>
    run(async () => {
      const trimmed = token.trim();
      setToken("");
      showStatus(await invoke<MetaMaskStatus>("zantro_metamask_login", { token: trimmed }));
    });
  const initialize = () => run(async () => showStatus(await invoke<MetaMaskStatus>("zantro_metamask_initialize")));
  const attach = (address: string) =>
    run(async () => {
      const wallet = await invoke<AgentWallet>("zantro_metamask_attach", { address });
      await loadAgentWallets();
      openAgentWallet(wallet.id);
      onBack();
    });

  const signedIn = status?.authenticated === true;
  return (
    <section className="zantro-agent-wallets" aria-label="MetaMask Agent Wallet setup">
      <h4>MetaMask Agent Wallet</h4>
      <p>
        Connect the official MetaMask Agent Wallet. MetaMask manages authentication, account recovery and its
        server-wallet keys. Zantro does not create a local Ethereum key.
      </p>
      {busy && <p role="status">Working… First-time support installation may take several minutes.</p>}
      {signedIn && status ? (
        <>
          <p>MetaMask signed in · {status.initialized ? "Initialized" : "Setup required"}</p>
          {!status.initialized && (
            <>
              <p>
                Set up a server Agent Wallet in Guard Mode. Existing server wallets are synchronized; MetaMask creates a
                wallet if none exists. New wallets use Guard Mode; existing wallets retain their provider settings.
              </p>
              <button type="button" disabled={busy} onClick={initialize}>
                Set up Agent Wallet · Guard
              </button>
            </>
          )}
          {status.initialized && status.walletMode !== "server-wallet" && (
            <p role="alert">
              This MetaMask session uses BYOK mode. This Zantro adapter supports server Agent Wallets; your existing
              wallet mode has not been changed.
            </p>
          )}
          {status.wallets.map((wallet) => (
            <div key={wallet.address} className="zantro-wallet-summary">
              <strong>{wallet.name}</strong>
              <code>{wallet.address}</code>
              <span>Provider mode: {wallet.tradingMode ?? "Unknown"}</span>
              <button type="button" disabled={busy} onClick={() => attach(wallet.address)}>
                Add to Zantro
              </button>
            </div>
          ))}
          {status.initialized && status.walletMode === "server-wallet" && status.wallets.length === 0 && (
            <p>No EVM Agent Wallets reported. Check your MetaMask account and refresh.</p>
          )}
        </>
      ) : (
        <>
          <button type="button" disabled={busy} onClick={openSignIn}>
            Open MetaMask Sign-In
          </button>
          <p>
            Sign in using Google or email on the official MetaMask page, then select Authorize. Paste the issued CLI
            token below. Always use the same sign-in method to reconnect to the same wallets.
          </p>
          <label>
            MetaMask CLI token
            <input
              type="password"
              value={token}
              maxLength={24000}
              autoComplete="off"
              spellCheck={false}
              placeholder="cliToken:cliRefreshToken"
              disabled={busy}
              onChange={(event) => setToken(event.target.value)}
            />
          </label>
          <button type="button" disabled={busy || token.trim() === ""} onClick={connect}>
            Connect MetaMask
          </button>
          <p>
            Enter the MetaMask CLI token, never a seed phrase or private key. MetaMask&apos;s CLI stores and refreshes
            its session locally. Tokens are not sent to Zantro AI.
          </p>
        </>
      )}
      <button type="button" disabled={busy} onClick={refresh}>
        Refresh Connection
      </button>
      <button type="button" disabled={busy} onClick={onBack}>
        Back
      </button>
      {error !== "" && <p role="alert">{error}</p>}
    </section>
  );
}

registerProviderSetupView("metamask", MetaMaskSetup);
