// The "Wallets" page of the AI settings: the wallet list, the provider choice
// and the creation of an Xverse wallet. MetaMask and Phantom set themselves
// up through their own views, which register here when they exist.
import { useEffect, useState, type ComponentType } from "react";
import {
  createWallet,
  loadAgentWallets,
  openAgentWallet,
  openWalletCreationEvent,
  isCreationRequested,
  takeCreationRequest,
  useAgentWallets,
  useAgentWalletsLoader,
  walletErrorText,
} from "./agentWallets";
import { ChainEmblem, providerIcons } from "./ChainEmblem";
import { providerLabel, walletChain } from "./walletPresentation";

type View = "list" | "provider" | "name" | "metamask" | "phantom";

/** A provider's own setup view, shown in the page with a Back to the list. */
export type ProviderSetupView = ComponentType<{ onBack(): void }>;
const setupViews: Partial<Record<"metamask" | "phantom", ProviderSetupView>> = {};
export function registerProviderSetupView(provider: "metamask" | "phantom", view: ProviderSetupView): void {
  setupViews[provider] = view;
}

export function AgentWalletSettings() {
  const wallets = useAgentWallets();
  // A creation request is read when the page is drawn and cleared once it is
  // shown: a draw that React throws away (the first draw of a panel whose
  // code has just loaded can be interrupted and begun again) must not use it up.
  const [view, setView] = useState<View>(() => (isCreationRequested() ? "provider" : "list"));
  const [alert, setAlert] = useState("");
  const [name, setName] = useState("Zantro Agent");
  const [busy, setBusy] = useState(false);
  useAgentWalletsLoader(setAlert);

  useEffect(() => {
    takeCreationRequest();
    const onCreate = () => {
      takeCreationRequest();
      setView("provider");
      setAlert("");
    };
    window.addEventListener(openWalletCreationEvent, onCreate);
    return () => window.removeEventListener(openWalletCreationEvent, onCreate);
  }, []);

  const create = async () => {
    setBusy(true);
    setAlert("");
    try {
      await createWallet(name.trim());
      setView("list");
    } catch (error) {
      setAlert(walletErrorText(error));
      loadAgentWallets().catch(() => {});
    } finally {
      setBusy(false);
    }
  };

  const body = () => {
    switch (view) {
      case "provider":
        return (
          <>
            <h3>Choose a wallet</h3>
            <button type="button" className="zantro-wallet-provider-card" onClick={() => setView("name")}>
              <ChainEmblem chain="bitcoin" />
              <strong>Xverse</strong>
              <span>Bitcoin Agent Wallet</span>
            </button>
            <button type="button" className="zantro-wallet-provider-card" onClick={() => setView("metamask")}>
              <ChainEmblem chain="ethereum" />
              <strong>MetaMask Agent Wallet</strong>
              <span>Ethereum / EVM · Official provider</span>
            </button>
            <button type="button" className="zantro-wallet-provider-card" onClick={() => setView("phantom")}>
              <ChainEmblem chain="solana" />
              <strong>Phantom Agent Kit</strong>
              <span>Solana · Official provider</span>
            </button>
            <button type="button" onClick={() => setView("list")}>
              Back
            </button>
          </>
        );
      case "name":
        return (
          <>
            <h3>Create Xverse Bitcoin Wallet</h3>
            <label className="zantro-wallet-field">
              Wallet name
              <input value={name} maxLength={80} onChange={(event) => setName(event.target.value)} />
            </label>
            <p>
              A separate local wallet will be created. Your existing Xverse wallets stay separate. Recovery words will be
              available in its wallet page.
            </p>
            <button type="button" disabled={busy || name.trim() === ""} onClick={create}>
              {busy ? "Preparing wallet…" : "Create Wallet"}
            </button>
            <button type="button" onClick={() => setView("provider")}>
              Back
            </button>
            {busy ? <p role="status">First-time wallet setup can take a few minutes. Keep Zantro open.</p> : null}
          </>
        );
      case "metamask":
      case "phantom": {
        const Setup = setupViews[view];
        return Setup ? (
          <Setup onBack={() => setView("list")} />
        ) : (
          <button type="button" onClick={() => setView("list")}>
            Back
          </button>
        );
      }
      default:
        return (
          <>
            <button type="button" onClick={() => setView("provider")}>
              Create Wallet
            </button>
            {wallets.length === 0 ? <p>No Agent Wallets yet. Create a wallet to get started.</p> : null}
            {wallets.map((wallet) => (
              <button
                type="button"
                key={wallet.id}
                className="zantro-wallet-card"
                onClick={() => openAgentWallet(wallet.id)}
              >
                <strong>{wallet.name}</strong>
                <span>
                  {providerIcons[wallet.provider] ? (
                    <img src={providerIcons[wallet.provider]} alt="" width={14} height={14} draggable={false} />
                  ) : null}
                  {providerLabel(wallet.provider)}
                  {" · "}
                  {wallet.status === "ready" ? "Agent wallet" : "Setup incomplete"}
                </span>
                <span>{wallet.paymentAddress ?? "No address available yet"}</span>
                <span>Signing and spending not enabled</span>
                <ChainEmblem chain={walletChain(wallet.provider)} />
              </button>
            ))}
          </>
        );
    }
  };

  return (
    <div className="zantro-agent-wallet-settings">
      <h2>Wallets</h2>
      <section aria-label="Wallet settings">{body()}</section>
      {alert ? <p role="alert">{alert}</p> : null}
    </div>
  );
}
