// The "Import from Wallet" dialog: pick a chain, start a wallet bridge in
// Chrome, review what arrives through `vorlix-wallet-import`, load NFTs and
// merge the wallet and chosen items into the project. All of its state lives
// only while it is mounted.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { invoke, listen } from "../invoke";
import { evmNetworkByKey } from "../evmNetworks";
import { DialogFrame } from "../menu/DialogFrame";
import type { DialogContentProps } from "../menu/dialogContent";
import { getProjectState } from "../zantroState";
import { readBlockchainApiConfig } from "./blockchainApiConfig";
import { loadEvmInventory, type EvmInventoryItem } from "./ethereumInventory";
import { BitcoinAddressWalletImport } from "./BitcoinAddressWalletImport";
import { loadSolanaInventory } from "./solanaInventory";
import { enrichStacksItem, loadStacksInventory } from "./stacksInventory";
import { TronWalletImport } from "./TronWalletImport";
import { EvmPreview, XversePreview, AddressPreview } from "./WalletImportPreviews";
import { runDialogAction, type ListedItem, type WalletBridgeDialog } from "./walletBridgeActions";
import { registerWalletBridgeController, type WalletBridgeCheck } from "./walletBridgeControl";
import { errorText } from "./walletImportText";
import { walletThumbnail } from "./walletThumbnails";
import {
  blockchainChoices,
  formatWeiAsEther,
  interpretWalletRecord,
  otherNetworkChoices,
  walletButtons,
  type WalletButton,
} from "./walletImportChoices";
import {
  importNfts,
  type AssetInventoryItem,
  type EvmWalletLabel,
  type NftConnection,
  type SolanaWalletLabel,
} from "./walletImportMerge";
import { defaultXverseName, importXverse, type XverseRecord } from "./xverseImport";
import "./walletImport.css";

export const walletImportEvent = "vorlix-wallet-import";
/** Sent when a bridge's Chrome ended with a failure before its import arrived. */
export const walletImportFailedEvent = "vorlix-wallet-import-failed";

type Connection =
  | { kind: "xverse"; record: XverseRecord }
  | { kind: "evm"; address: string; wallet: EvmWalletLabel }
  | { kind: "solana"; address: string; wallet: SolanaWalletLabel }
  | { kind: "stacks"; address: string };

const hints: Record<string, string> = {
  bitcoin:
    "Zantro opens Chrome for a one-time Xverse read. After you approve access, inscriptions are transferred directly to Zantro for review. No JSON download is created.",
  stacks: "Connect Xverse to read your Stacks mainnet address and load NFTs through Hiro.",
  bsc: "Connect your wallet on BNB Smart Chain Mainnet (Chain ID 56). Zantro reads your public address and loads NFTs using your configured Moralis API.",
  solana:
    "Choose a Chrome wallet extension to connect. Approve access to your public Solana address. Load NFTs using your configured Helius API. No signing or transaction is required.",
};

function hintFor(chain: string): string {
  if (hints[chain]) return hints[chain];
  const network = evmNetworkByKey(chain);
  if (!network) return "";
  return [
    `Choose a Chrome wallet extension to connect. Approve access to your public wallet address on ${network.name} Mainnet.`,
    network.inventory ? "NFT indexing requires API configuration." : "Wallet address import is available without NFT indexing.",
    "No signing or transaction is required.",
  ].join(" ");
}

function walletNames(chain: string): string {
  if (chain === "tron") return "TronLink";
  if (chain === "ronin") return "Ronin Wallet / MetaMask / Trust Wallet / Coinbase Wallet";
  if (chain === "bitcoin") return "Xverse / Trust Wallet / Coinbase Wallet";
  if (chain === "stacks") return "Xverse";
  if (chain === "solana") return "Phantom / Trust Wallet / Coinbase Wallet";
  return "MetaMask / Trust Wallet / Coinbase Wallet";
}

function walletEmblem(chain: string): string | undefined {
  if (chain === "tron") return walletThumbnail("tron");
  if (chain === "bitcoin" || chain === "stacks") return walletThumbnail("xverse");
  if (chain === "solana") return walletThumbnail("phantom");
  return walletThumbnail(chain);
}

export function WalletImportDialog({ onClose }: DialogContentProps) {
  const [chain, setChain] = useState("bitcoin");
  const [waiting, setWaiting] = useState(false);
  const [busy, setBusy] = useState(false);
  const [connection, setConnection] = useState<Connection | null>(null);
  const [evmItems, setEvmItems] = useState<EvmInventoryItem[] | null>(null);
  const [selected, setSelected] = useState<Set<string>>(new Set());
  const [assetItems, setAssetItems] = useState<AssetInventoryItem[] | null>(null);
  const [assetSelected, setAssetSelected] = useState<Set<string>>(new Set());
  const [panelCounter, setPanelCounter] = useState(0);
  const [balance, setBalance] = useState("");
  const [walletName, setWalletName] = useState(defaultXverseName);
  const [walletColor, setWalletColor] = useState("#f7931a");
  const [status, setStatus] = useState("");
  const [success, setSuccess] = useState("");
  const [cacheText, setCacheText] = useState("");
  const [error, setError] = useState("");
  const mounted = useRef(true);
  // Set when the bridge's Chrome failed; the start's own reply, which may
  // arrive after that, then changes nothing.
  const launchFailed = useRef(false);
  // Counts the records applied, so a start's late answer can tell that the
  // wallet already replied.
  const records = useRef(0);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  // Records are applied in arrival order whether or not a start is pending.
  useEffect(() => {
    let stop: (() => void) | null = null;
    let cancelled = false;
    listen(walletImportEvent, (payload) => {
      const outcome = interpretWalletRecord(payload);
      if (outcome.kind === "ignored") return;
      records.current += 1;
      setWaiting(false);
      if (outcome.kind === "invalid") {
        setError(outcome.message);
        return;
      }
      setError("");
      setEvmItems(null);
      setSelected(new Set());
      setBalance("");
      setAssetItems(null);
      setAssetSelected(new Set());
      if (outcome.kind === "stacks") {
        setChain("stacks");
        setConnection({ kind: "stacks", address: outcome.address });
        setStatus("Stacks wallet connected.");
      } else if (outcome.kind === "solana") {
        setChain("solana");
        setConnection({ kind: "solana", address: outcome.address, wallet: outcome.wallet });
        setStatus("Solana wallet connected. NFT inventory has not been imported yet.");
      } else if (outcome.kind === "evm") {
        setChain(outcome.network.key);
        setConnection({ kind: "evm", address: outcome.address, wallet: outcome.wallet });
        setStatus(`${outcome.network.name} wallet connected.`);
      } else {
        setChain("bitcoin");
        setConnection({ kind: "xverse", record: outcome.record });
        const existing = getProjectStateOrNull()?.sources.find((source) => source.address === outcome.record.walletAddress);
        if (existing) {
          setWalletName(existing.label.slice(0, 80));
          setWalletColor(existing.color);
        }
        setStatus("Wallet data received. Review the import below.");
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

  // The bridge has ended with its Chrome: stop waiting and say why, so the
  // user can choose a wallet again.
  useEffect(() => {
    let stop: (() => void) | null = null;
    let cancelled = false;
    listen(walletImportFailedEvent, (payload) => {
      const message = (payload as { message?: unknown } | null)?.message;
      launchFailed.current = true;
      setWaiting(false);
      setStatus("");
      setError(typeof message === "string" && message ? message : "Chrome could not be started.");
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

  const clearTexts = () => {
    setError("");
    setSuccess("");
    setStatus("");
    setCacheText("");
  };

  const chooseChain = (next: string) => {
    if (waiting || busy || next === chain) return;
    setChain(next);
    setEvmItems(null);
    setSelected(new Set());
    setAssetItems(null);
    setAssetSelected(new Set());
    setBalance("");
    setConnection(null);
    clearTexts();
  };

  const disconnect = () => {
    setConnection(null);
    setEvmItems(null);
    setSelected(new Set());
    setAssetItems(null);
    setAssetSelected(new Set());
    setBalance("");
    setError("");
    setStatus("");
  };

  const start = async (button: WalletButton) => {
    launchFailed.current = false;
    setWaiting(true);
    setError("");
    setSuccess("");
    setStatus(button.status);
    setConnection(null);
    if (button.command === "start_wallet_import") setPanelCounter((count) => count + 1);
    if (chain === "solana") {
      setAssetItems(null);
      setAssetSelected(new Set());
    } else if (evmNetworkByKey(chain)) {
      setEvmItems(null);
      setSelected(new Set());
    }
    const recordsBefore = records.current;
    try {
      const reply = await invoke<string>(button.command, button.args);
      // The wallet can answer through the bridge before the start's own reply
      // arrives; its status ("… wallet connected.") is the newer one. A
      // failed Chrome launch has said its own text already.
      if (mounted.current && !launchFailed.current && records.current === recordsBefore) setStatus(reply);
    } catch (reason) {
      if (!mounted.current) return;
      setError(errorText(reason, "Could not start the wallet import."));
      setWaiting(false);
      setStatus("");
    }
  };

  const network = evmNetworkByKey(chain);
  const nftConnection = (): NftConnection | null => {
    if (connection?.kind === "evm" && network) return { kind: "evm", network, address: connection.address, wallet: connection.wallet };
    if (connection?.kind === "solana") return { kind: "solana", address: connection.address, wallet: connection.wallet };
    if (connection?.kind === "stacks") return { kind: "stacks", address: connection.address };
    return null;
  };

  const loadNfts = async () => {
    if (!network || connection?.kind !== "evm" || busy) return;
    setBusy(true);
    setSelected(new Set());
    setEvmItems(null);
    clearTexts();
    setStatus(`Loading ${network.name} NFTs...`);
    try {
      const items = await loadEvmInventory(
        connection.address,
        (page, count) => setStatus(`${network.name} inventory: page ${page}, ${count} NFTs found...`),
        network.key,
      );
      setEvmItems(items);
      setStatus(`${network.name} inventory loaded: ${items.length} NFTs.`);
    } catch (reason) {
      setStatus("");
      setError(errorText(reason, `${network.name} inventory request failed.`));
    } finally {
      setBusy(false);
    }
  };

  const loadAssets = async () => {
    if ((connection?.kind !== "solana" && connection?.kind !== "stacks") || busy) return;
    const name = connection.kind === "solana" ? "Solana" : "Stacks";
    setBusy(true);
    setAssetSelected(new Set());
    setAssetItems(null);
    clearTexts();
    setStatus(`Loading ${name} NFTs...`);
    try {
      const loader = connection.kind === "stacks" ? loadStacksInventory : loadSolanaInventory;
      const items = await loader(connection.address, (page, count) =>
        setStatus(`${name} inventory: page ${page}, ${count} NFTs found...`),
      );
      setAssetItems(items);
      setStatus(`${name} inventory loaded: ${items.length} NFTs.`);
    } catch (reason) {
      setStatus("");
      setError(errorText(reason, `${name} inventory request failed.`));
    } finally {
      setBusy(false);
    }
  };

  const loadBalance = async () => {
    if (connection?.kind !== "evm" || busy) return;
    setBusy(true);
    clearTexts();
    try {
      const config = await readBlockchainApiConfig();
      let key = config.evmApiKeys.robinhood.trim();
      if (key === "" && config.ethereum.provider === "alchemy") key = config.ethereum.apiKey.trim();
      if (key === "") throw new Error("Enter an Alchemy API key for Robinhood Chain in Settings.");
      const digits = await invoke<string>("load_robinhood_balance", { apiKey: key, owner: connection.address });
      setBalance(`Balance: ${formatWeiAsEther(digits)} ETH`);
    } catch (reason) {
      setError(errorText(reason, "Robinhood Chain balance request failed."));
    } finally {
      setBusy(false);
    }
  };

  /** Source only (`ids` null) or the given items; the receipt, or null when nothing was imported. */
  const importSelected = async (ids: ReadonlySet<string> | null, check?: WalletBridgeCheck) => {
    const target = nftConnection();
    if (!target || busy) return null;
    const inventory: readonly (EvmInventoryItem | AssetInventoryItem)[] = (target.kind === "evm" ? evmItems : assetItems) ?? [];
    const chosen = ids === null ? null : inventory.filter((item) => ids.has(item.id));
    if (chosen && chosen.length === 0) {
      setError("Select at least one NFT to import.");
      return null;
    }
    setBusy(true);
    setError("");
    setSuccess("");
    try {
      const outcome = await importNfts(target, chosen, { status: setStatus, check, enrich: enrichStacksItem });
      setStatus("");
      setSuccess(outcome.text);
      if (ids !== null) {
        if (target.kind === "evm") setSelected(new Set());
        else setAssetSelected(new Set());
      }
      return outcome.receipt;
    } catch (reason) {
      setStatus("");
      const fallback = target.kind === "evm" ? "Ethereum import failed." : `${target.kind === "solana" ? "Solana" : "Stacks"} import failed.`;
      setError(errorText(reason, fallback));
      return null;
    } finally {
      setBusy(false);
    }
  };

  const importInscriptions = async (chosen?: ReadonlySet<string>, check?: WalletBridgeCheck) => {
    if (connection?.kind !== "xverse") return null;
    const record = connection.record;
    setError("");
    setSuccess("");
    try {
      return await importXverse(
        record,
        walletName,
        walletColor,
        {
          success: (text) => {
            if (!mounted.current) return;
            setSuccess(text);
            if (!chosen) setConnection(null);
          },
          cache: (text) => mounted.current && setCacheText(text),
        },
        { check, chosen },
      );
    } catch (reason) {
      if (mounted.current) setError(errorText(reason, "Import failed."));
      return null;
    }
  };

  const toggle = (setter: (update: (previous: Set<string>) => Set<string>) => void) => (id: string) =>
    setter((previous) => {
      const next = new Set(previous);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });

  // The assistant's Wallet Bridge tool works the dialog through this view of it.
  const listed: ListedItem[] =
    connection?.kind === "xverse"
      ? connection.record.inscriptions.map((inscription) => ({ id: inscription.inscriptionId, name: null, mime: inscription.contentType }))
      : (connection?.kind === "evm" ? evmItems : assetItems ?? null)?.map((item) => ({ id: item.id, name: item.name, mime: null })) ?? [];
  const bridgeView: WalletBridgeDialog = {
    chain,
    address:
      connection === null ? null : connection.kind === "xverse" ? connection.record.walletAddress : connection.address,
    connectionKind: connection?.kind ?? null,
    waiting,
    busy,
    inventoryLoaded: connection?.kind === "evm" ? evmItems !== null : assetItems !== null,
    items: listed,
    error: error !== "",
    disconnect: () => {
      disconnect();
      setSuccess("");
    },
    selectChain: chooseChain,
    connect: async (wallet) => {
      const button = walletButtons(chain).find((candidate) => candidate.wallet === wallet);
      if (!button) return false;
      await start(button);
      return true;
    },
    loadInventory: () => (connection?.kind === "evm" ? loadNfts() : loadAssets()),
    importItems: (ids, check) =>
      connection?.kind === "xverse" ? importInscriptions(new Set(ids), check) : importSelected(new Set(ids), check),
  };
  const view = useRef(bridgeView);
  view.current = bridgeView;
  useEffect(() => registerWalletBridgeController((action, parameters, check) => runDialogAction(view.current, action, parameters, check)));

  const choice = (item: { id: string; title: string; caption: string }) => (
    <button
      key={item.id}
      type="button"
      className={`wallet-import-chain${item.id === chain ? " is-selected" : ""}`}
      aria-pressed={item.id === chain}
      disabled={waiting || busy}
      onClick={() => chooseChain(item.id)}
    >
      {walletThumbnail(item.id) && <img src={walletThumbnail(item.id)} alt="" width={28} height={28} />}
      <span className="wallet-import-chain-title">{item.title}</span>
      <span className="wallet-import-chain-caption">{item.caption}</span>
    </button>
  );

  const startButtons: ReactNode = walletButtons(chain).map((button) => (
    <button key={button.label} type="button" className="wallet-import-action" disabled={waiting || busy} onClick={() => void start(button)}>
      {waiting && button.wallet === "Xverse" ? "Waiting for Xverse..." : button.label}
    </button>
  ));

  return (
    <DialogFrame title="Import from Wallet" size="wide" onClose={onClose}>
      <div className="wallet-import">
        <p className="wallet-import-intro">
          Import a collection snapshot into Zantro. No permanent wallet connection or signing required.
        </p>
        <h3>Blockchain</h3>
        <div className="wallet-import-chains">{blockchainChoices.map(choice)}</div>
        <h3>Other networks</h3>
        <div className="wallet-import-chains">{otherNetworkChoices.map(choice)}</div>
        <h3>Wallet</h3>
        <div className="wallet-import-wallet-line">
          {walletEmblem(chain) && <img src={walletEmblem(chain)} alt="" width={24} height={24} />}
          <span>{walletNames(chain)}</span>
          <span className="wallet-import-wallet-kind">Chrome extension · Read-only connection</span>
        </div>
        <p className="wallet-import-hint">{hintFor(chain)}</p>
        {chain === "bitcoin" ? (
          <BitcoinAddressWalletImport
            key={panelCounter}
            onProvider={() => {
              setConnection(null);
              setError("");
              setSuccess("");
              setStatus("");
            }}
            disabled={waiting}
            primary={startButtons}
          />
        ) : chain === "tron" ? (
          <TronWalletImport />
        ) : (
          <div className="wallet-import-actions">{startButtons}</div>
        )}
        {connection?.kind === "evm" && network && (
          <EvmPreview
            network={network}
            address={connection.address}
            items={evmItems}
            selected={selected}
            busy={busy}
            balance={balance}
            onToggle={toggle(setSelected)}
            onLoad={() => void loadNfts()}
            onBalance={() => void loadBalance()}
            onImport={(sourceOnly) => void importSelected(sourceOnly ? null : selected)}
          />
        )}
        {(connection?.kind === "solana" || connection?.kind === "stacks") && (
          <AddressPreview
            kind={connection.kind}
            address={connection.address}
            items={assetItems}
            selected={assetSelected}
            busy={busy}
            onToggle={toggle(setAssetSelected)}
            onLoad={() => void loadAssets()}
            onImport={(sourceOnly) => void importSelected(sourceOnly ? null : assetSelected)}
          />
        )}
        {connection?.kind === "xverse" && (
          <XversePreview
            record={connection.record}
            name={walletName}
            color={walletColor}
            onName={(value) => setWalletName(value.slice(0, 80))}
            onColor={setWalletColor}
            onImport={() => void importInscriptions()}
          />
        )}
        {status && <p role="status" className="wallet-import-status">{status}</p>}
        {success && <p className="wallet-import-success">{success}</p>}
        {cacheText && <p className="wallet-import-cache">{cacheText}</p>}
        {error && <p role="alert" className="wallet-import-error">{error}</p>}
      </div>
    </DialogFrame>
  );
}

function getProjectStateOrNull() {
  try {
    return getProjectState();
  } catch {
    return null;
  }
}
