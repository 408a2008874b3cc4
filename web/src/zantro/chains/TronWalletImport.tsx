// The TRON panel of the wallet import dialog: an address from TronLink or
// typed, its TRC-721 NFTs read through TRONSCAN, and the source with the
// chosen NFTs merged into the project as one update.
import { useEffect, useRef, useState } from "react";
import { invoke, listen } from "../invoke";
import { walletImportImages } from "../media";
import type { MediaRef, ProjectState, WalletSource, ZantroItem } from "../projectDocument";
import { updateProjectState } from "../zantroState";
import { readBlockchainApiConfig } from "./blockchainApiConfig";
import { cacheThumbnail } from "./ethereumThumbnail";
import { isTronAddress, loadTronInventory, type TronInventoryItem } from "./tronInventory";
import { errorText } from "./walletImportText";

const walletImportEvent = "vorlix-wallet-import";

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export interface TronMergeCounts {
  added: number;
  refreshed: number;
  conflicts: number;
}

/** The TRON source and NFTs merged into `state`; a source-only merge of a known source returns `state`. */
export function mergeTronImport(
  state: ProjectState,
  address: string,
  fromTronLink: boolean,
  chosen: readonly { item: TronInventoryItem; thumbnail: MediaRef | null }[] | null,
  now: number,
  counts: TronMergeCounts,
): ProjectState {
  const sourceId = `tron:mainnet:${address}`;
  const hasSource = state.sources.some((source) => source.id === sourceId);
  let sources = state.sources;
  if (!hasSource) {
    const source: WalletSource = {
      id: sourceId,
      label: fromTronLink ? "TronLink TRON" : "TRON Wallet",
      address,
      enabled: true,
      color: "#ef0027",
      createdAt: now,
    };
    if (fromTronLink) source.walletProvider = "tronlink";
    sources = [...state.sources, source];
  }
  if (chosen === null) return hasSource ? state : { ...state, sources };
  const items = { ...state.items };
  for (const { item, thumbnail } of chosen) {
    const existing = state.items[item.id];
    if (existing && (existing.sourceId !== sourceId || existing.chain !== "tron")) {
      counts.conflicts += 1;
      continue;
    }
    if (existing) {
      const refreshed: ZantroItem = { ...existing, rawThumbnail: thumbnail ?? existing.rawThumbnail ?? null, syncedAt: now };
      const metadataUri = item.metadataUri ?? existing.metadataUri;
      if (metadataUri !== undefined) refreshed.metadataUri = metadataUri;
      items[item.id] = refreshed;
      counts.refreshed += 1;
      continue;
    }
    const written: ZantroItem = {
      id: item.id,
      chain: "tron",
      sourceId,
      explorerVisible: true,
      label: item.name,
      name: item.name,
      collection: item.collection,
      tokenStandard: "TRC721",
      number: null,
      mime: thumbnail?.mime ?? null,
      utxo: null,
      satpoint: null,
      offset: null,
      postage: null,
      vorlixSupported: false,
      vorlixKind: null,
      serial: null,
      slotCount: null,
      spec: null,
      composition: null,
      surfacePairs: [],
      rawThumbnail: thumbnail,
      compositionThumbnail: null,
      syncedAt: now,
    };
    if (item.metadataUri !== undefined) written.metadataUri = item.metadataUri;
    items[item.id] = written;
    counts.added += 1;
  }
  return { ...state, sources, items };
}

export function TronWalletImport() {
  const [address, setAddress] = useState("");
  const [fromTronLink, setFromTronLink] = useState(false);
  const [waiting, setWaiting] = useState(false);
  const [busy, setBusy] = useState(false);
  const [items, setItems] = useState<TronInventoryItem[] | null>(null);
  const [selected, setSelected] = useState<Set<string>>(new Set());
  const [status, setStatus] = useState("");
  const [error, setError] = useState("");
  const waitingRef = useRef(false);

  const setWaitingBoth = (value: boolean) => {
    waitingRef.current = value;
    setWaiting(value);
  };

  useEffect(() => {
    let stop: (() => void) | null = null;
    let cancelled = false;
    listen(walletImportEvent, (payload) => {
      // Only an answer to this panel's own TronLink start is taken.
      if (!waitingRef.current || !isRecord(payload)) return;
      if (payload.schema !== "vorlix-tronlink-import" || payload.version !== 1 || payload.network !== "mainnet") return;
      if (!isTronAddress(payload.walletAddress)) return;
      setWaitingBoth(false);
      setBusy(false);
      setFromTronLink(true);
      setAddress(payload.walletAddress);
      setItems(null);
      setSelected(new Set());
      setError("");
      setStatus("TronLink address connected. Load NFTs or import the wallet.");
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

  const startTronLink = async () => {
    setWaitingBoth(true);
    setBusy(true);
    setError("");
    try {
      const reply = await invoke<string>("start_tron_wallet_import");
      if (waitingRef.current) setStatus(reply);
    } catch (reason) {
      setWaitingBoth(false);
      setBusy(false);
      setError(errorText(reason, "Could not start the TronLink import."));
    }
  };

  const stopWaiting = () => {
    setWaitingBoth(false);
    setBusy(false);
    setStatus("You can retry or enter a public address.");
  };

  const changeAddress = (value: string) => {
    setAddress(value.trim());
    setFromTronLink(false);
    setItems(null);
    setSelected(new Set());
  };

  const load = async () => {
    if (busy || !isTronAddress(address)) return;
    setBusy(true);
    setError("");
    setItems(null);
    setSelected(new Set());
    try {
      const config = await readBlockchainApiConfig();
      const loaded = await loadTronInventory(address, config.tronApiKey, setStatus);
      setItems(loaded);
      setSelected(new Set(loaded.map((item) => item.id)));
      setStatus(`${loaded.length} TRC-721 NFTs found.`);
    } catch (reason) {
      setStatus("");
      setError(errorText(reason, "TRON inventory request failed."));
    } finally {
      setBusy(false);
    }
  };

  const importWallet = async (sourceOnly: boolean) => {
    if (busy) return;
    if (!isTronAddress(address)) {
      setError("Enter a valid TRON address.");
      return;
    }
    setBusy(true);
    setError("");
    try {
      const chosenItems = sourceOnly ? null : (items ?? []).filter((item) => selected.has(item.id));
      let chosen: { item: TronInventoryItem; thumbnail: MediaRef | null }[] | null = null;
      if (chosenItems !== null) {
        chosen = [];
        // One thumbnail at a time, as every other import does.
        for (const item of chosenItems) {
          chosen.push({ item, thumbnail: await cacheThumbnail(`tron:thumbnail:${item.id}`, item.imageUrls) });
        }
      }
      const counts: TronMergeCounts = { added: 0, refreshed: 0, conflicts: 0 };
      updateProjectState((state) => {
        counts.added = counts.refreshed = counts.conflicts = 0;
        return mergeTronImport(state, address, fromTronLink, chosen, Date.now(), counts);
      });
      setStatus(
        chosen === null
          ? "TRON wallet imported into Explorer."
          : `${counts.added} added, ${counts.refreshed} refreshed, ${counts.conflicts} ownership conflicts skipped. Existing folders and notes retained.`,
      );
    } catch (reason) {
      setError(errorText(reason, "TRON import failed."));
    } finally {
      setBusy(false);
    }
  };

  return (
    <section className="wallet-import-preview" aria-label="TRON Wallet">
      <p className="wallet-import-hint">
        Connect TronLink in Chrome or enter a public TRON Mainnet address. No signing or transactions. NFT inventory uses TRONSCAN.
      </p>
      <p className="wallet-import-hint">
        Configure the TRONSCAN API key in Settings → Wallet Bridge / APIs. This version supports TRC-721 inventory.
      </p>
      <div className="wallet-import-actions">
        <button type="button" className="wallet-import-action" disabled={busy} onClick={() => void startTronLink()}>
          {walletImportImages.tron && <img src={walletImportImages.tron} alt="" width={20} height={20} />}
          Import from TronLink
        </button>
        {busy && waiting && (
          <button type="button" className="wallet-import-action" onClick={stopWaiting}>
            Stop waiting
          </button>
        )}
      </div>
      <label>
        TRON address
        <input className="wallet-import-address" value={address} placeholder="T…" onChange={(event) => changeAddress(event.target.value)} />
      </label>
      <div className="wallet-import-actions">
        <button type="button" className="wallet-import-action" disabled={busy || !isTronAddress(address)} onClick={() => void load()}>
          {busy && !waiting ? "Loading NFTs..." : "Load NFTs"}
        </button>
        <button type="button" className="wallet-import-action" disabled={busy} onClick={() => void importWallet(true)}>
          Import Wallet
        </button>
      </div>
      {items && (
        <>
          <p>
            {selected.size} of {items.length} NFTs selected
          </p>
          <ul className="wallet-import-items">
            {items.map((item) => (
              <li key={item.id}>
                <label>
                  <input
                    type="checkbox"
                    checked={selected.has(item.id)}
                    onChange={() =>
                      setSelected((previous) => {
                        const next = new Set(previous);
                        if (next.has(item.id)) next.delete(item.id);
                        else next.add(item.id);
                        return next;
                      })
                    }
                  />
                  {item.name} · {item.collection}
                </label>
              </li>
            ))}
          </ul>
          <button
            type="button"
            className="wallet-import-action"
            disabled={busy || selected.size === 0}
            onClick={() => void importWallet(false)}
          >
            Import Selected NFTs
          </button>
        </>
      )}
      {status && <p role="status" className="wallet-import-status">{status}</p>}
      {error && <p role="alert" className="wallet-import-error">{error}</p>}
    </section>
  );
}
