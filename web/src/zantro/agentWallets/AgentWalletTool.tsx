// The "AI Wallet" panel: one agent wallet at a time with its addresses and
// amounts, refresh, receive, the wallet details with Retry setup and the
// recovery phrase behind an explicit consent. A recovery answer is shown only
// if nothing changed while it was on its way (the generation counter).
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import {
  backupWallet,
  openWalletCreation,
  refreshWallet,
  selectAgentWallet,
  selectAgentWalletEvent,
  selectedAgentWalletId,
  useAgentWallets,
  useAgentWalletsLoader,
  walletErrorText,
} from "./agentWallets";
import { ChainEmblem, ChainIcon } from "./ChainEmblem";
import {
  evmChainBalances,
  formatBtc,
  formatSats,
  isCachedNotice,
  providerLabel,
  shortAddress,
  walletChain,
  walletTitle,
  xverseAmount,
  type AgentWallet,
  type WalletChain,
  type WalletToken,
} from "./walletPresentation";
import { WalletReceive } from "./WalletReceive";

const copyFailed = "Could not copy. Select and copy the address manually.";

function useDocked(ref: React.RefObject<HTMLElement | null>): boolean {
  const [docked, setDocked] = useState(false);
  useLayoutEffect(() => {
    const frame = ref.current?.closest<HTMLElement>("[data-zantro-frame]");
    if (!frame) return;
    const read = () => setDocked(frame.getAttribute("data-zantro-presentation") === "docked");
    read();
    const observer = new MutationObserver(read);
    observer.observe(frame, { attributes: true, attributeFilter: ["data-zantro-presentation"] });
    return () => observer.disconnect();
  }, [ref]);
  return docked;
}

function useHeightReport(ref: React.RefObject<HTMLElement | null>, onHeightChange?: (height: number) => void) {
  useEffect(() => {
    const element = ref.current;
    if (!element || !onHeightChange || typeof ResizeObserver === "undefined") return;
    const report = () => {
      const heading = element
        .closest<HTMLElement>("[data-zantro-frame]")
        ?.querySelector<HTMLElement>(".zantro-tool-frame-heading");
      const parent = element.parentElement;
      const style = parent ? getComputedStyle(parent) : null;
      const padding = style ? (parseFloat(style.paddingTop) || 0) + (parseFloat(style.paddingBottom) || 0) : 0;
      onHeightChange(Math.ceil(element.getBoundingClientRect().height + (heading?.getBoundingClientRect().height ?? 0) + padding + 2));
    };
    const observer = new ResizeObserver(report);
    observer.observe(element);
    return () => observer.disconnect();
  }, [ref, onHeightChange]);
}

const tokenAmount = (tokens: WalletToken[] | undefined, match: (token: WalletToken) => boolean) => {
  const token = (tokens ?? []).find(match);
  return token ? String(token.amount) : null;
};

function ethereumAmount(wallet: AgentWallet): string {
  const chain = evmChainBalances(wallet).find((entry) => entry.chainId === "eip155:1" && entry.status === "reported");
  const amount = chain
    ? tokenAmount(chain.tokens, (token) =>
        token.assetId !== undefined ? token.assetId === "eip155:1/slip44:60" : token.symbol === "ETH",
      )
    : null;
  return `${amount ?? "—"} ETH`;
}

function solAmount(wallet: AgentWallet): string {
  const tokens = (wallet.balance as { tokens?: WalletToken[] } | null)?.tokens;
  return `${tokenAmount(tokens, (token) => token.symbol === "SOL") ?? "—"} SOL`;
}

export function AgentWalletTool({ onHeightChange }: { onHeightChange?: (height: number) => void }) {
  const wallets = useAgentWallets();
  const rootRef = useRef<HTMLElement>(null);
  const docked = useDocked(rootRef);
  useHeightReport(rootRef, onHeightChange);
  const [selected, setSelected] = useState(selectedAgentWalletId());
  const [busy, setBusy] = useState(false);
  const [alert, setAlert] = useState("");
  const [details, setDetails] = useState(false);
  const [receive, setReceive] = useState(false);
  const [copied, setCopied] = useState("");
  const [recovery, setRecovery] = useState<{ walletId: string; phrase: string } | null>(null);
  const [consent, setConsent] = useState(false);
  const [backupOpen, setBackupOpen] = useState(false);
  const generation = useRef(0);
  useAgentWalletsLoader(setAlert);

  const forgetRecovery = () => {
    generation.current += 1;
    setRecovery(null);
    setConsent(false);
  };

  useEffect(() => {
    const onSelect = (event: Event) => {
      const id = (event as CustomEvent<unknown>).detail;
      if (typeof id !== "string" || id === "") return;
      forgetRecovery();
      setSelected(id);
      setAlert("");
      setDetails(false);
      setReceive(false);
      setCopied("");
    };
    window.addEventListener(selectAgentWalletEvent, onSelect);
    return () => window.removeEventListener(selectAgentWalletEvent, onSelect);
  }, []);

  const index = Math.max(0, wallets.findIndex((wallet) => wallet.id === selected));
  const wallet: AgentWallet | undefined = wallets[index];

  const run = async (action: () => Promise<unknown>) => {
    setBusy(true);
    setAlert("");
    try {
      await action();
    } catch (error) {
      setAlert(walletErrorText(error));
    } finally {
      setBusy(false);
    }
  };

  if (!wallet) {
    return (
      <section ref={rootRef} className="zantro-agent-wallet-tool" aria-label="AI Wallet">
        <p>No Agent Wallets yet</p>
        <button type="button" onClick={openWalletCreation}>
          Create a wallet
        </button>
        {alert ? <p role="alert">{alert}</p> : null}
      </section>
    );
  }

  const ready = wallet.status === "ready";
  const chain = walletChain(wallet.provider);

  const copy = async (address: string) => {
    try {
      await navigator.clipboard.writeText(address);
      setCopied(address);
    } catch {
      setAlert(copyFailed);
    }
  };

  const addressRow = (label: string, address: string | null, amount: ReactNode) => (
    <button
      type="button"
      className="zantro-wallet-address-row"
      disabled={!address}
      title={address ? `${label}: ${address} — click to copy` : label}
      aria-label={`Copy ${label}`}
      onClick={() => address && copy(address)}
    >
      <span className="zantro-wallet-address">{shortAddress(address)}</span>
      <span className="zantro-wallet-amount">{amount}</span>
    </button>
  );

  const kind = (text: string, icon: WalletChain) => (
    <div className="zantro-wallet-kind">
      {docked ? <ChainIcon chain={icon} /> : null}
      {text}
    </div>
  );

  const pending = (address: "native" | "taproot") => {
    const value = xverseAmount(wallet, address, "unconfirmed");
    return typeof value === "number" && value !== 0 ? (
      <span className="zantro-wallet-pending">{formatBtc(value)} pending</span>
    ) : null;
  };

  const rows = () => {
    if (wallet.provider === "phantom") {
      return (
        <>
          {kind("Solana", "solana")}
          {addressRow("Solana address", wallet.paymentAddress, solAmount(wallet))}
        </>
      );
    }
    if (wallet.provider === "metamask") {
      const chains = [...evmChainBalances(wallet)].sort((a, b) =>
        a.chainId === "eip155:1" ? -1 : b.chainId === "eip155:1" ? 1 : a.name.localeCompare(b.name),
      );
      return (
        <>
          {docked ? kind("Ethereum / EVM", "ethereum") : null}
          {addressRow("EVM address", wallet.paymentAddress, ethereumAmount(wallet))}
          <div className="zantro-wallet-networks">
            <div>EVM network balances</div>
            {chains.length === 0 ? (
              <div className="zantro-wallet-network">
                <span>EVM networks</span>
                <span>—</span>
              </div>
            ) : (
              chains.map((entry) => (
                <div
                  key={entry.chainId}
                  className="zantro-wallet-network"
                  title={
                    entry.status === "unavailable"
                      ? "Provider could not query this network"
                      : entry.status === "not-reported" || entry.tokens.length === 0
                        ? "Provider did not report amounts for this network"
                        : undefined
                  }
                >
                  <span title={entry.chainId}>{entry.name}</span>
                  <span>
                    {entry.tokens.length > 0
                      ? entry.tokens.map((token) => `${token.amount} ${token.symbol}`).join(", ")
                      : "—"}
                  </span>
                </div>
              ))
            )}
          </div>
        </>
      );
    }
    return (
      <>
        {kind("Bitcoin", "bitcoin")}
        {addressRow("Bitcoin address", wallet.paymentAddress, formatBtc(xverseAmount(wallet, "native", "confirmed")))}
        {pending("native")}
        {kind("Ordinals", "bitcoin")}
        {addressRow("Ordinals address", wallet.ordinalsAddress, formatBtc(xverseAmount(wallet, "taproot", "confirmed")))}
        {pending("taproot")}
      </>
    );
  };

  const showBackup = async () => {
    const mine = ++generation.current;
    const id = wallet.id;
    await run(async () => {
      const phrase = await backupWallet(id);
      if (generation.current === mine) setRecovery({ walletId: id, phrase });
    });
  };

  const detailsView = () => {
    const xverse = wallet.provider === "xverse";
    return (
      <div className="zantro-wallet-details">
        <h3>{wallet.name}</h3>
        <p>{providerLabel(wallet.provider)}</p>
        <p>
          {xverse && ready ? "AI Wallet · Inscription signing available" : "Agent wallet · Signing and spending not enabled"}
        </p>
        <dl>
          <dt>Wallet address</dt>
          <dd>{wallet.paymentAddress ?? "Not available yet"}</dd>
          {xverse ? (
            <>
              <dt>Ordinals address</dt>
              <dd>{wallet.ordinalsAddress ?? "Not available yet"}</dd>
            </>
          ) : null}
        </dl>
        {!ready ? (
          <>
            <p>Setup is incomplete. Retry this wallet before creating another one.</p>
            <button type="button" disabled={busy} onClick={() => run(() => refreshWallet(wallet.id))}>
              Retry setup
            </button>
          </>
        ) : null}
        {xverse ? (
          <dl>
            <dt>Payment · confirmed</dt>
            <dd>{formatSats(xverseAmount(wallet, "native", "confirmed"))}</dd>
            <dt>Payment · unconfirmed</dt>
            <dd>{formatSats(xverseAmount(wallet, "native", "unconfirmed"))}</dd>
            <dt>Ordinals · confirmed</dt>
            <dd>{formatSats(xverseAmount(wallet, "taproot", "confirmed"))}</dd>
            <dt>Ordinals · unconfirmed</dt>
            <dd>{formatSats(xverseAmount(wallet, "taproot", "unconfirmed"))}</dd>
          </dl>
        ) : null}
        {wallet.provider === "phantom" ? <p>Confirmed SOL balance on Solana Mainnet.</p> : null}
        {wallet.provider === "metamask" ? (
          <>
            <p>
              Balances are queried across the provider's EVM networks. A dash means no amount was reported, not a confirmed
              zero balance.
            </p>
            {(wallet.balance as { catalogAvailable?: unknown } | null)?.catalogAvailable === false ? (
              <p>The network catalog could not be refreshed; only returned balance networks are listed.</p>
            ) : null}
          </>
        ) : null}
        <p>
          Updated:{" "}
          {wallet.balanceUpdatedAt !== null ? new Date(wallet.balanceUpdatedAt * 1000).toLocaleString() : "Not checked yet"}
        </p>
        <p>{wallet.notice}</p>
        <p>
          {xverse
            ? "Select this AI Wallet in Inscribe. AI execution requires Create inscription permission."
            : "Asset inventory sync and sending will be connected through the provider adapters."}
        </p>
        {wallet.provider === "phantom" ? <p>Phantom manages this wallet’s account and recovery.</p> : null}
        {wallet.provider === "metamask" ? (
          <p>
            Account recovery and provider permissions are managed by MetaMask. Zantro cannot export this wallet's recovery
            words.
          </p>
        ) : null}
        {xverse ? (
          <details
            className="zantro-wallet-backup"
            open={backupOpen}
            onToggle={(event) => {
              const open = (event.currentTarget as HTMLDetailsElement).open;
              setBackupOpen(open);
              if (!open) forgetRecovery();
            }}
          >
            <summary>Back up wallet</summary>
            <p>Keep an offline copy of the recovery words. They are never sent to Zantro AI.</p>
            <label>
              <input
                type="checkbox"
                checked={consent}
                onChange={(event) => {
                  if (event.target.checked) setConsent(true);
                  else forgetRecovery();
                }}
              />
              Show recovery words on this screen
            </label>
            <button type="button" disabled={!consent || busy} onClick={showBackup}>
              Show Recovery Phrase
            </button>
            {recovery && recovery.walletId === wallet.id ? (
              <pre className="zantro-wallet-recovery">{recovery.phrase}</pre>
            ) : null}
          </details>
        ) : null}
        <button type="button" onClick={openWalletCreation}>
          Create another wallet
        </button>
      </div>
    );
  };

  return (
    <section
      ref={rootRef}
      className={docked ? "zantro-agent-wallet-tool zantro-agent-wallet-docked" : "zantro-agent-wallet-tool"}
      aria-label="AI Wallet"
    >
      {!docked ? (
        <div className="zantro-wallet-heading">
          <ChainEmblem chain={chain} />
          <span className="zantro-wallet-title">{walletTitle(wallet.provider)}</span>
          {isCachedNotice(wallet) ? (
            <span className="zantro-wallet-cached" title={wallet.notice}>
              Cached
            </span>
          ) : null}
          <button
            type="button"
            aria-label="Refresh wallet balance"
            title="Refresh balance"
            disabled={busy}
            onClick={() => run(() => refreshWallet(wallet.id))}
          >
            ↻
          </button>
          <button
            type="button"
            aria-label="Wallet settings"
            onClick={() => {
              setDetails((open) => !open);
              setReceive(false);
              forgetRecovery();
            }}
          >
            ⚙
          </button>
        </div>
      ) : null}
      <div className="zantro-wallet-content">
        {details && !docked ? (
          detailsView()
        ) : receive && !docked ? (
          <WalletReceive wallet={wallet} onClose={() => setReceive(false)} />
        ) : (
          <>
            {rows()}
            {!docked && !ready ? (
              <button type="button" onClick={() => setDetails(true)}>
                Complete setup
              </button>
            ) : null}
            {!docked ? (
              <div className="zantro-wallet-actions">
                <button
                  type="button"
                  disabled={!ready || !wallet.paymentAddress}
                  onClick={() => {
                    setReceive(true);
                    setCopied("");
                  }}
                >
                  Receive
                </button>
                <button type="button" disabled title="Send will be enabled when provider signing is connected.">
                  Send
                </button>
              </div>
            ) : null}
          </>
        )}
      </div>
      {!docked && copied ? <p className="zantro-wallet-copied">Address copied</p> : null}
      {!docked ? (
        <div className="zantro-wallet-pager">
          <button
            type="button"
            aria-label="Previous wallet"
            disabled={busy || index === 0}
            onClick={() => selectAgentWallet(wallets[index - 1].id)}
          >
            ‹
          </button>
          <select aria-label="Select wallet" value={wallet.id} onChange={(event) => selectAgentWallet(event.target.value)}>
            {wallets.map((entry, position) => (
              <option key={entry.id} value={entry.id}>
                {`${position + 1}/${wallets.length} · ${entry.name}`}
              </option>
            ))}
          </select>
          <button
            type="button"
            aria-label="Next wallet"
            disabled={busy || index >= wallets.length - 1}
            onClick={() => selectAgentWallet(wallets[index + 1].id)}
          >
            ›
          </button>
        </div>
      ) : null}
      {alert ? <p role="alert">{alert}</p> : null}
    </section>
  );
}
