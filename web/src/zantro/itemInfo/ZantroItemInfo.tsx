// "Asset information": everything the workspace knows about one item, with a
// rail that steps through the item's collection without closing the panel.
import { useEffect, useLayoutEffect, useRef, useState, type FormEvent, type ReactNode } from "react";
import { errorText } from "../errorText";
import { getAiFloor } from "../market/aiFloorStore";
import { CollectionFloorHistory } from "../market/CollectionFloorHistory";
import { collectionFloorLookup, type CollectionFloor } from "../market/collectionFloor";
import { currentMarketData, openMarketDatabase } from "../market/marketDatabase";
import { localDateTime } from "../market/marketTime";
import { refreshEthereumFloor, refreshSolanaFloor } from "../market/syncDidaziZivari";
import { syncStateChangedEvent } from "../market/syncScheduler";
import { AssetTransactionRecords } from "../records/AssetTransactionRecords";
import { PersonalRecordsSection } from "../records/PersonalRecordsSection";
import { useAssetStatus } from "../records/AssetStatusBadges";
import type { ProjectState, WalletSource, ZantroItem } from "../projectDocument";
import { updateProjectState } from "../zantroState";
import { infoChain, isEvmChain } from "./assetInfoFields";
import { checkedLink, collectionFloorKey, collectionLinksKey, linkKindLabels, linkKindOf, linkKinds, type LinkKind } from "./collectionLinks";
import { CollectionPreviewNavigation } from "./CollectionPreviewNavigation";
import { collectionNeighbours, freshWheelState, restoreInfoViewState, saveInfoViewState, type InfoViewState } from "./collectionNavigation";
import {
  floorCurrency,
  headerCollection,
  infoDetailRows,
  infoTitle,
  parseManualFloor,
  researchedFloorLine,
  traitFrequency,
} from "./infoDetails";
import { ethereumMainnetIdPattern, loadOpenSeaEthereum, loadSolana, solanaIdPattern } from "./traitLoaders";
import "./itemInfo.css";

export interface ZantroItemInfoProps {
  state: ProjectState;
  item: ZantroItem;
  source: WalletSource | undefined;
  onClose(): void;
}

const empty = "—";

function Section({ title, open, children }: { title: string; open: boolean; children: ReactNode }) {
  return (
    <details className="zantro-info-section" data-section-title={title} open={open}>
      <summary>{title}</summary>
      {children}
    </details>
  );
}

export function ZantroItemInfo({ state, item: opened, onClose }: ZantroItemInfoProps) {
  const [currentId, setCurrentId] = useState(opened.id);
  const panel = useRef<HTMLDivElement>(null);
  const rail = useRef<HTMLDivElement>(null);
  const wheel = useRef(freshWheelState());
  const clickGuard = useRef(0);
  const pendingView = useRef<{ view: InfoViewState; focusRail: boolean } | null>(null);
  const item = Object.hasOwn(state.items, currentId) ? state.items[currentId] : undefined;
  const source = item ? state.sources.find((entry) => entry.id === item.sourceId) : undefined;

  useLayoutEffect(() => {
    const pending = pendingView.current;
    if (!pending || !panel.current) return;
    pendingView.current = null;
    restoreInfoViewState(panel.current, pending.view);
    if (pending.focusRail) rail.current?.focus({ preventScroll: true });
  }, [currentId]);

  if (!item) return null;
  const neighbours = collectionNeighbours(state, item, source);
  const navigate = (targetId: string, focusRail: boolean) => {
    if (targetId === currentId || !neighbours.ids.includes(targetId) || !panel.current) return;
    pendingView.current = { view: saveInfoViewState(panel.current), focusRail };
    setCurrentId(targetId);
  };

  return (
    <div
      className="zantro-info-backdrop"
      onPointerDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div ref={panel} className="zantro-item-info" role="dialog" aria-modal="true" aria-label="Asset information">
        <button type="button" className="zantro-info-close" aria-label="Close" title="Close" onClick={onClose}>
          ×
        </button>
        <div className="zantro-info-preview">
          <CollectionPreviewNavigation
            item={item}
            neighbours={neighbours}
            wheel={wheel}
            rail={rail}
            clickGuard={clickGuard}
            onNavigate={navigate}
            logo={<ProviderLogo item={item} source={source} />}
          />
        </div>
        <div className="zantro-info-fields">
          <InfoHeader state={state} item={item} source={source} />
          <Section title="Blockchain Details" open>
            <DetailRows item={item} source={source} />
          </Section>
          <Section title="Traits" open>
            <TraitsSection key={item.id} item={item} source={source} />
          </Section>
          <Section title="Price History" open={false}>
            <PriceHistory key={item.id} state={state} item={item} source={source} />
          </Section>
          <Section title="About" open={false}>
            <AboutSection key={item.id} state={state} item={item} source={source} />
          </Section>
          <Section title="Personal Records" open={false}>
            <PersonalRecordsSection assetId={item.id} />
          </Section>
        </div>
      </div>
    </div>
  );
}

function ProviderLogo({ item, source }: { item: ZantroItem; source: WalletSource | undefined }) {
  const chain = infoChain(item, source);
  const app = chain === "bitcoin" || chain === "stacks" ? "Xverse" : chain === "solana" ? "Phantom" : "MetaMask";
  return (
    <span className="zantro-info-provider" data-provider={app.toLowerCase()} title={source?.label ?? ""}>
      {app}
    </span>
  );
}

function InfoHeader({ state, item, source }: { state: ProjectState; item: ZantroItem; source: WalletSource | undefined }) {
  const key = collectionLinksKey(item, source);
  const links = key && state.collectionLinks && Object.hasOwn(state.collectionLinks, key) ? state.collectionLinks[key] : [];
  const collection = headerCollection(item, source);
  return (
    <header className="zantro-info-header">
      {collection !== "" && <div className="zantro-info-collection">{collection}</div>}
      <h2>{infoTitle(item)}</h2>
      <div className="zantro-info-links">
        {(Array.isArray(links) ? links : []).map((address, index) => {
          const url = typeof address === "string" ? checkedLink(address) : undefined;
          if (!url) return null;
          const kind = linkKindOf(url);
          return (
            <a
              key={index}
              className="zantro-info-link"
              data-link-kind={kind}
              href={url.href}
              target="_blank"
              rel="noopener noreferrer"
              referrerPolicy="no-referrer"
              title={linkKindLabels[kind]}
              aria-label={linkKindLabels[kind]}
              onClick={(event) => {
                // Checked again at the moment of opening.
                if (!checkedLink(url.href)) event.preventDefault();
              }}
            >
              {kind === "x" ? "𝕏" : kind === "discord" ? "D" : "⌂"}
            </a>
          );
        })}
      </div>
    </header>
  );
}

function DetailRows({ item, source }: { item: ZantroItem; source: WalletSource | undefined }) {
  useAssetStatus(item);
  return (
    <dl className="zantro-info-rows">
      {infoDetailRows(item, source).map((row) => (
        <div key={row.label} className="zantro-info-row">
          <dt>{row.label}</dt>
          <dd className={row.mono && row.value !== "" ? "zantro-info-mono" : undefined}>{row.value === "" ? empty : row.value}</dd>
        </div>
      ))}
    </dl>
  );
}

function TraitsSection({ item, source }: { item: ZantroItem; source: WalletSource | undefined }) {
  const [busy, setBusy] = useState(false);
  const [status, setStatus] = useState("");
  const ethereum = ethereumMainnetIdPattern.test(item.id);
  const solana = solanaIdPattern.test(item.id);
  const run = (work: () => Promise<string>) => {
    if (busy) return;
    setBusy(true);
    setStatus("");
    work().then(
      (text) => {
        setStatus(text);
        setBusy(false);
      },
      (error) => {
        setStatus(String(error));
        setBusy(false);
      },
    );
  };
  const traits = Array.isArray(item.traits) ? item.traits : [];
  return (
    <div className="zantro-info-traits">
      {ethereum && (
        <div className="zantro-info-loaders">
          <button type="button" disabled={busy} onClick={() => run(() => loadOpenSeaEthereum(item))}>
            {busy ? "Loading…" : "Load OpenSea Metadata"}
          </button>
        </div>
      )}
      {solana && (
        <div className="zantro-info-loaders">
          <button type="button" disabled={busy} onClick={() => run(() => loadSolana(item, source, "metadata"))}>
            Load Solana Metadata
          </button>
          <button type="button" disabled={busy} onClick={() => run(() => loadSolana(item, source, "opensea"))}>
            Load OpenSea Traits
          </button>
        </div>
      )}
      {(ethereum || solana) && (
        <div className="zantro-info-status" role="status">
          {solana && busy ? "Loading…" : status}
        </div>
      )}
      {traits.length === 0 ? (
        <p className="zantro-info-note">No traits available.</p>
      ) : (
        <ul className="zantro-info-trait-list">
          {traits.map((trait, index) => {
            const frequency = traitFrequency(trait.frequency);
            return (
              <li key={index} className="zantro-info-trait">
                <span className="zantro-info-trait-type">{trait.type}</span>
                <span className="zantro-info-trait-value">{String(trait.value)}</span>
                {frequency && (
                  <small className={frequency.rarity} title={frequency.tooltip}>
                    {frequency.text}
                  </small>
                )}
              </li>
            );
          })}
        </ul>
      )}
    </div>
  );
}

function transactionChain(chain: string): "bitcoin" | "ethereum" | "solana" | undefined {
  if (chain === "stacks" || chain === "tron") return undefined;
  if (isEvmChain(chain)) return "ethereum";
  return chain === "bitcoin" || chain === "solana" ? chain : undefined;
}

/** The saved floor as one line: researched, manual or market. */
function floorLine(floor: CollectionFloor, now: number): string {
  if (floor.source === "ai") {
    return researchedFloorLine({ amount: floor.amount, currency: floor.currency, sourceUrl: floor.sourceUrl ?? "", observedAt: floor.fetchedAt ?? 0 }, now);
  }
  if (floor.source === "manual") return `${floor.amount} ${floor.currency} · Manual`;
  const shown = floor.amount === 0 ? "No current listing" : `${floor.amount} ${floor.currency}`;
  return `${shown} · OpenSea · ${floor.fetchedAt ? localDateTime(floor.fetchedAt) : "Not synced"}`;
}

interface MarketStoreState {
  open: boolean;
  error?: string;
}

/**
 * Opens the market store for the items it can hold floors for, and draws
 * again after every market sync change so the floor line stays current.
 */
function useMarketStore(opens: boolean): MarketStoreState {
  const [store, setStore] = useState<MarketStoreState>({ open: false });
  const [, setVersion] = useState(0);
  useEffect(() => {
    let live = true;
    const changed = () => {
      if (live) setVersion((version) => version + 1);
    };
    window.addEventListener(syncStateChangedEvent, changed);
    if (opens) {
      openMarketDatabase().then(
        () => live && setStore({ open: true }),
        (error) => live && setStore({ open: false, error: errorText(error) }),
      );
    }
    return () => {
      live = false;
      window.removeEventListener(syncStateChangedEvent, changed);
    };
  }, [opens]);
  return store;
}

function PriceHistory({ state, item, source }: { state: ProjectState; item: ZantroItem; source: WalletSource | undefined }) {
  const chain = infoChain(item, source);
  const floorKey = collectionFloorKey(item, source);
  const floors = state.manualCollectionFloors ?? {};
  const manual = floorKey && Object.hasOwn(floors, floorKey) ? floors[floorKey] : undefined;
  const currency = floorCurrency(chain);
  const [input, setInput] = useState(manual ? String(manual.amount) : "");
  const [status, setStatus] = useState("");
  const [refreshing, setRefreshing] = useState(false);
  const [refreshStatus, setRefreshStatus] = useState("");
  const recordsChain = transactionChain(chain);
  const ethereumMatch = ethereumMainnetIdPattern.exec(item.id);
  const solana = solanaIdPattern.test(item.id);
  const onMarket = ethereumMatch !== null || solana;
  const store = useMarketStore(chain === "bitcoin" || onMarket);
  const floor = collectionFloorLookup(state, currentMarketData())(item, source ?? null);
  let floorText = empty;
  if (floor) floorText = floorLine(floor, Date.now());
  else if (onMarket) {
    if (store.error !== undefined) floorText = `Saved market data could not be read: ${store.error}`;
    else floorText = store.open ? "No usable saved floor" : "Loading saved floor…";
  }
  const aiRecord = floor?.source === "ai" && floorKey ? getAiFloor(floorKey) : undefined;
  const refresh = () => {
    if (refreshing) return;
    setRefreshing(true);
    setRefreshStatus("");
    const work = ethereumMatch
      ? refreshEthereumFloor(item.id, ethereumMatch[1], ethereumMatch[2])
      : refreshSolanaFloor(item.id, typeof source?.address === "string" ? source.address.trim() : "");
    work.then(
      () => {
        setRefreshStatus("Collection floor refreshed.");
        setRefreshing(false);
      },
      (error) => {
        setRefreshStatus(errorText(error));
        setRefreshing(false);
      },
    );
  };
  const saveFloor = (event: FormEvent) => {
    event.preventDefault();
    if (!floorKey) return;
    const amount = parseManualFloor(input);
    if (amount === undefined) {
      setStatus("Enter a positive floor price.");
      return;
    }
    updateProjectState((current) => {
      const next = { ...(current.manualCollectionFloors ?? {}) };
      if (amount === null) delete next[floorKey];
      else next[floorKey] = { amount, currency };
      return { ...current, manualCollectionFloors: next };
    });
    setStatus(amount === null ? "Manual floor cleared." : "Manual floor saved.");
  };
  return (
    <div className="zantro-info-price">
      <div className="zantro-info-row">
        <span>Collection Floor</span>
        <span className="zantro-info-floor">{floorText}</span>
      </div>
      {aiRecord && (
        <p className="zantro-info-note zantro-info-ai-source" title={aiRecord.evidence}>
          {`AI source: ${aiRecord.sourceUrl}`}
        </p>
      )}
      {floorKey && chain !== "polygon" && chain !== "stacks" && (
        <form className="zantro-info-manual-floor" onSubmit={saveFloor}>
          <label>
            {`Manual floor (${currency})`}
            <input type="text" inputMode="decimal" maxLength={32} value={input} onChange={(event) => setInput(event.target.value)} />
          </label>
          <button type="submit">Save</button>
          {status !== "" && (
            <span className="zantro-info-status" role="status">
              {status}
            </span>
          )}
        </form>
      )}
      {onMarket && (
        <div className="zantro-info-market">
          <button type="button" disabled={refreshing} onClick={refresh}>
            {refreshing ? "Refreshing…" : "Refresh OpenSea Data"}
          </button>
          {refreshStatus !== "" && (
            <span className="zantro-info-status" role="status">
              {refreshStatus}
            </span>
          )}
          <CollectionFloorHistory itemId={item.id} />
        </div>
      )}
      {recordsChain && <AssetTransactionRecords key={item.id} assetId={item.id} chain={recordsChain} />}
    </div>
  );
}

function AboutSection({ state, item, source }: { state: ProjectState; item: ZantroItem; source: WalletSource | undefined }) {
  const key = collectionLinksKey(item, source);
  const saved = key && state.collectionLinks && Object.hasOwn(state.collectionLinks, key) ? state.collectionLinks[key] : [];
  const firstOf = (kind: LinkKind) => {
    for (const address of Array.isArray(saved) ? saved : []) {
      const url = typeof address === "string" ? checkedLink(address) : undefined;
      if (url && linkKindOf(url) === kind) return url.href;
    }
    return "";
  };
  const [fields, setFields] = useState<Record<LinkKind, string>>(() => ({ x: firstOf("x"), website: firstOf("website"), discord: firstOf("discord") }));
  const [status, setStatus] = useState("");
  const collection = typeof item.collection === "string" ? item.collection.trim() : "";
  const saveLinks = (event: FormEvent) => {
    event.preventDefault();
    if (!key) return;
    const addresses: string[] = [];
    for (const kind of linkKinds) {
      const text = fields[kind].trim();
      if (text === "") continue;
      const url = checkedLink(text);
      if (!url || linkKindOf(url) !== kind) {
        setStatus(`Enter a valid ${linkKindLabels[kind]} URL beginning with https:// or http://.`);
        return;
      }
      addresses.push(url.href);
    }
    updateProjectState((current) => {
      const links = { ...(current.collectionLinks ?? {}) };
      if (addresses.length === 0) delete links[key];
      else links[key] = addresses;
      return { ...current, collectionLinks: links };
    });
    setStatus("Collection links saved.");
  };
  return (
    <div className="zantro-info-about">
      <div className="zantro-info-row">
        <span>Collection</span>
        <span>{collection === "" ? empty : collection}</span>
      </div>
      {key ? (
        <form className="zantro-info-links-form" onSubmit={saveLinks}>
          {linkKinds.map((kind) => (
            <label key={kind}>
              {linkKindLabels[kind]}
              <input
                type="text"
                inputMode="url"
                maxLength={2000}
                value={fields[kind]}
                onChange={(event) => setFields((current) => ({ ...current, [kind]: event.target.value }))}
              />
            </label>
          ))}
          <button type="submit">Save Links</button>
          {status !== "" && (
            <span className="zantro-info-status" role="status">
              {status}
            </span>
          )}
        </form>
      ) : (
        <p className="zantro-info-note">Set a collection name to add collection links.</p>
      )}
    </div>
  );
}
