// The explorer: the project's wallets grouped by app and address, their
// items by category and folder, and the asset search drawn in the Search
// panel. Its view state lives here and is never saved; every change of the
// document goes through the document operations, one undo step each.
import { useCallback, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent, type ReactNode } from "react";
import type { ItemCardSlots } from "../cards/ZantroItemCard";
import { SearchSlot } from "../dock/searchSlot";
import { fileBoxDragType } from "../fileBox/fileBox";
import { serviceMarks, walletEmblems } from "../media";
import type { ExplorerFolder, ProjectState, WalletSource, ZantroItem } from "../projectDocument";
import { moveItemToFolder, removeItemFromFolders } from "../zantroState";
import "./explorer.css";
import { ExplorerContext, type ExplorerContextValue } from "./explorerContext";
import {
  explorerAddress,
  folderOfItems,
  groupWallets,
  sameFolderOf,
  visibleItems,
  walletAppNames,
  type ExplorerDocument,
  type WalletApp,
} from "./explorerModel";
import { emptySearch, ExplorerSearch, type SearchCategory, type SearchState } from "./ExplorerSearch";
import { useTouchDrag } from "./useTouchDrag";
import { WalletRow } from "./WalletRow";

export const openItemInfoEvent = "zantro:open-item-info";
export const openItemNotesEvent = "zantro:open-item-notes";

export interface ZantroExplorerProps {
  state: ProjectState;
  visible: boolean;
  listView: boolean;
  selectedItemId: string | null;
  onSelectItem(itemId: string | null): void;
  onAddToCanvas(item: ZantroItem): void;
  /** The File Box entry's action (the File Box browser opens its panel). */
  onOpenFileBox?(): void;
  /** The item info panel, drawn while an item's info is open. */
  renderInfoPanel?(item: ZantroItem, source: WalletSource, close: () => void): ReactNode;
  /** The note dialog; without it "Notes" announces the item on the window. */
  onOpenNotes?(item: ZantroItem): void;
  /** Categories for the search chips and each item's categories, from the category store. */
  categories?: readonly SearchCategory[];
  categoryStatus?: string;
  categoriesOf?(itemId: string): readonly string[];
  slots?: ItemCardSlots;
}

const noCategories = () => [] as readonly string[];
const noSearchCategories: readonly SearchCategory[] = [];
const noFolders: readonly ExplorerFolder[] = [];
const noFoldersOf = () => noFolders;

function sameList<T>(a: readonly T[], b: readonly T[]): boolean {
  return a === b || (a.length === b.length && a.every((entry, index) => entry === b[index]));
}

// The value given last time while it equals the new one, so what reads it
// is not drawn again for an equal copy.
function useKept<T>(value: T, same: (a: T, b: T) => boolean): T {
  const kept = useRef(value);
  if (kept.current !== value && !same(kept.current, value)) kept.current = value;
  return kept.current;
}

// Each wallet's folders, in document order; a wallet whose folders did not
// change keeps its list, so a folder made in one wallet redraws that wallet only.
function useFoldersBySource(folders: readonly ExplorerFolder[]): ReadonlyMap<string, readonly ExplorerFolder[]> {
  const kept = useRef<ReadonlyMap<string, readonly ExplorerFolder[]>>(new Map());
  return useMemo(() => {
    const grouped = new Map<string, ExplorerFolder[]>();
    for (const folder of folders) {
      const list = grouped.get(folder.sourceId);
      if (list) list.push(folder);
      else grouped.set(folder.sourceId, [folder]);
    }
    const result = new Map<string, readonly ExplorerFolder[]>();
    for (const [sourceId, list] of grouped) {
      const before = kept.current.get(sourceId);
      result.set(sourceId, before && sameList(before, list) ? before : list);
    }
    kept.current = result;
    return result;
  }, [folders]);
}

function toggledSet(set: ReadonlySet<string>, key: string, on?: boolean): Set<string> {
  const next = new Set(set);
  const add = on ?? !next.has(key);
  if (add) next.add(key);
  else next.delete(key);
  return next;
}

function isKnownApp(app: string | null): app is WalletApp {
  return app !== null && Object.hasOwn(walletAppNames, app);
}

function groupLogo(app: WalletApp): string | undefined {
  const key = app === "tronlink" ? "tron" : app;
  return Object.hasOwn(walletEmblems, key) ? walletEmblems[key as keyof typeof walletEmblems] : undefined;
}

export function ZantroExplorer(props: ZantroExplorerProps) {
  const { state, onSelectItem, onAddToCanvas, onOpenNotes } = props;
  const [expandedWallets, setExpandedWallets] = useState<ReadonlySet<string>>(new Set());
  const [collapsedGroups, setCollapsedGroups] = useState<ReadonlySet<string>>(new Set());
  const [expandedFolders, setExpandedFolders] = useState<ReadonlySet<string>>(new Set());
  const [activeRow, setActiveRow] = useState<{ sourceId: string; categoryId: string } | null>(null);
  const [info, setInfo] = useState<{ itemId: string; sourceId: string } | null>(null);
  const [search, setSearchState] = useState<SearchState>(emptySearch);
  const setSearch = useCallback((change: (current: SearchState) => SearchState) => setSearchState(change), []);
  const touch = useTouchDrag(onSelectItem);
  const touchStart = touch.start;

  // Worked out again only when what they read changes: a change to folders,
  // notes or the canvas leaves 5,000 items' lists as they were.
  const visible = useMemo(() => visibleItems(state), [state.items, state.drafts]);
  const visibleIds = useMemo(() => new Set(visible.map((item) => item.id)), [visible]);
  const folderOf = useKept(
    useMemo(() => folderOfItems(state), [state.explorer.folderItems]),
    sameFolderOf,
  );
  const groups = useMemo(() => groupWallets(state.sources), [state.sources]);
  const explorerDocument = useMemo<ExplorerDocument>(
    () => ({ items: state.items, drafts: state.drafts, sources: state.sources }),
    [state.items, state.drafts, state.sources],
  );
  const foldersBySource = useFoldersBySource(state.explorer.folders);
  const foldersFor = useCallback((sourceId: string) => foldersBySource.get(sourceId) ?? noFolders, [foldersBySource]);

  const openInfoRef = useRef<(item: ZantroItem, source: WalletSource) => void>(() => undefined);
  openInfoRef.current = (item, source) => {
    setInfo({ itemId: item.id, sourceId: source.id });
    window.dispatchEvent(new CustomEvent(openItemInfoEvent, { detail: { itemId: item.id, sourceId: source.id } }));
  };

  const context = useMemo<ExplorerContextValue>(
    () => ({
      document: explorerDocument,
      listView: props.listView,
      selectedItemId: props.selectedItemId,
      visibleIds,
      folderOf,
      slots: props.slots,
      select: (itemId) => onSelectItem(itemId),
      openInfo: (item, source) => openInfoRef.current(item, source),
      openNotes: (item) =>
        onOpenNotes
          ? onOpenNotes(item)
          : window.dispatchEvent(new CustomEvent(openItemNotesEvent, { detail: { itemId: item.id } })),
      addToCanvas: onAddToCanvas,
      moveToFolder: (itemId, folderId) => void moveItemToFolder(itemId, folderId),
      removeFromFolder: (itemId) => void removeItemFromFolders(itemId),
      touchStart: (event: ReactPointerEvent<HTMLElement>, item: ZantroItem) => touchStart(event, item),
    }),
    [explorerDocument, props.listView, props.selectedItemId, visibleIds, folderOf, props.slots, onSelectItem, onOpenNotes, onAddToCanvas, touchStart],
  );

  const infoItem = info && Object.hasOwn(state.items, info.itemId) ? state.items[info.itemId] : undefined;
  const infoSource = info ? state.sources.find((source) => source.id === info.sourceId) : undefined;

  const toggleWallet = useCallback((sourceId: string) => setExpandedWallets((current) => toggledSet(current, sourceId)), []);
  const setActiveCategory = useCallback(
    (sourceId: string, categoryId: string | null) => setActiveRow(categoryId ? { sourceId, categoryId } : null),
    [],
  );
  const setFolderExpanded = useCallback(
    (folderId: string, on: boolean) => setExpandedFolders((current) => toggledSet(current, folderId, on)),
    [],
  );
  const walletRow = (source: WalletSource) => (
    <WalletRow
      key={source.id}
      source={source}
      expanded={expandedWallets.has(source.id)}
      toggle={toggleWallet}
      activeCategory={activeRow?.sourceId === source.id ? activeRow.categoryId : null}
      setActiveCategory={setActiveCategory}
      expandedFolders={expandedFolders}
      setFolderExpanded={setFolderExpanded}
      folders={foldersFor(source.id)}
      folderItems={state.explorer.folderItems}
    />
  );

  return (
    <ExplorerContext.Provider value={context}>
      <nav className="zantro-explorer" hidden={!props.visible} aria-label="Explorer">
        <div className="zantro-explorer-header">
          <span>Explorer</span>
          <span className="zantro-explorer-count" data-explorer-group-count>
            {groups.length}
          </span>
        </div>
        <button
          type="button"
          className="zantro-explorer-file-box"
          title="File Box"
          aria-label="Open File Box"
          data-zantro-help="file-box"
          draggable
          onDragStart={(event) => {
            // The File Box node drags its root folder; the File Box decides what a drop does.
            event.dataTransfer.setData(fileBoxDragType, JSON.stringify({ folder: "" }));
            event.dataTransfer.effectAllowed = "copy";
          }}
          onClick={props.onOpenFileBox}
        >
          <img src={serviceMarks.fileBox} alt="" draggable={false} />
          <span>File Box</span>
        </button>
        {state.sources.length === 0 && (
          <div className="zantro-explorer-empty-project">
            <p>No wallets synced yet.</p>
            <p>Synced Web Zantro wallets will appear here.</p>
          </div>
        )}
        {groups.map((group) => {
          if (group.app === null) return <div key={group.key} className="zantro-explorer-group">{group.sources.map(walletRow)}</div>;
          const collapsed = collapsedGroups.has(group.key);
          const name = isKnownApp(group.app) ? walletAppNames[group.app] : group.app;
          const logo = isKnownApp(group.app) ? groupLogo(group.app) : undefined;
          return (
            <div key={group.key} className="zantro-explorer-group" data-group-key={group.key}>
              <button
                type="button"
                className="zantro-explorer-group-header"
                aria-expanded={!collapsed}
                title={`${name}\n${group.address}`}
                onClick={() => setCollapsedGroups((current) => toggledSet(current, group.key))}
              >
                <span className="zantro-explorer-chevron-mark">{collapsed ? "▸" : "▾"}</span>
                {logo && <img src={logo} alt="" draggable={false} />}
                <span className="zantro-explorer-group-name">{name}</span>
                <span className="zantro-explorer-group-address">{explorerAddress(group.address)}</span>
              </button>
              {!collapsed && group.sources.map(walletRow)}
            </div>
          );
        })}
      </nav>
      {touch.overlay}
      {infoItem && infoSource && props.renderInfoPanel?.(infoItem, infoSource, () => setInfo(null))}
      <SearchSlot>
        <ExplorerSearch
          search={search}
          setSearch={setSearch}
          categories={props.categories ?? noSearchCategories}
          categoryStatus={props.categoryStatus}
          categoriesOf={props.categoriesOf ?? noCategories}
          foldersOf={search.query ? foldersFor : noFoldersOf}
        />
      </SearchSlot>
    </ExplorerContext.Provider>
  );
}
