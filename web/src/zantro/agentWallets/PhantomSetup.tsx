// The Phantom step of the Wallets settings: Phantom Portal for the App ID, then
// one connect that installs Phantom's server when needed and waits for the
// user's approval in the browser.
import { useState } from "react";
import { invoke } from "../invoke";
import { registerProviderSetupView } from "./AgentWalletSettings";
import { loadAgentWallets, openAgentWallet, walletErrorText } from "./agentWallets";
import type { AgentWallet } from "./walletPresentation";

export function PhantomSetup({ onBack }: { onBack(): void }) {
  const [appId, setAppId] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");

  const openPortal = async () => {
    setError("");
    try {
      await invoke("open_api_dashboard", { provider: "phantom" });
    } catch (failure) {
      setError(walletErrorText(failure));
    }
  };
  const connect = async () => {
    setBusy(true);
    setError("");
    try {
      const wallet = await invoke<AgentWallet>("zantro_phantom_connect", { appId: appId.trim() });
      await loadAgentWallets();
      openAgentWallet(wallet.id);
      onBack();
    } catch (failure) {
      setError(walletErrorText(failure));
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="zantro-wallet-details">
      <h4>Connect Phantom Agent Kit</h4>
      <button type="button" disabled={busy} onClick={openPortal}>
        Open Phantom Portal
      </button>
      <p>Select or create your Vorlix Zantro app in Phantom Portal, then paste its App ID below.</p>
      <label>
        Phantom Portal App ID
        <input
          type="text"
          value={appId}
          maxLength={128}
          disabled={busy}
          onChange={(event) => setAppId(event.target.value)}
        />
      </label>
      <p>Approve the connection in your browser to add your Phantom embedded wallet’s Solana address.</p>
      <button type="button" disabled={busy || appId.trim() === ""} onClick={connect}>
        {busy ? "Connecting…" : "Sign in with Phantom"}
      </button>
      <button type="button" disabled={busy} onClick={onBack}>
        Back
      </button>
      {busy && <p role="status">First-time setup may take a few minutes. Complete Phantom approval in your browser.</p>}
      {error !== "" && <p role="alert">{error}</p>}
    </div>
  );
}

registerProviderSetupView("phantom", PhantomSetup);
