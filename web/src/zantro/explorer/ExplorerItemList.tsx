// A list of item cards: in the grid view a grid of cards, in the list view
// 29 px rows where a case item opens onto its members. Only the rows near
// the scroll area's view are drawn (spacers keep the list's full height),
// plus the selected item's row, so a card being dragged or showing its menu
// stays mounted while the list scrolls. Cards are drawn again only when
// what they show changed, not on every change of the document.
import { memo, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { ZantroItemCard } from "../cards/ZantroItemCard";
import type { ExplorerFolder, WalletSource, ZantroItem } from "../projectDocument";
import { useExplorer, type ExplorerContextValue } from "./explorerContext";
import { caseMembers, hasDraftPreview } from "./explorerModel";
import {
  evenOffsets,
  initialWindowRows,
  rowsInBand,
  visibleBand,
  windowPieces,
  type RowRange,
  type WindowPiece,
} from "./explorerWindow";

export interface ExplorerItemListProps {
  items: readonly ZantroItem[];
  /** The wallet of the items, or of each item where a list spans wallets (search results). */
  source: WalletSource | ((item: ZantroItem) => WalletSource);
  /** The folders offered in each card's menu: the wallet's, or per wallet. */
  folders: readonly ExplorerFolder[] | ((sourceId: string) => readonly ExplorerFolder[]);
  /** Search results offer no "Remove from Folder": they are shown without a current folder. */
  withoutFolder?: boolean;
}

// What the last layout showed: "unmeasured" before the first one, when only
// the first row is drawn, the one that gives the pitch (the layout effect
// right after it draws the rows in view before anything is painted, so no
// card is built, laid out and dropped again unseen); "hidden" while a list
// never measured has no boxes, when it draws a view's worth of rows to show
// the moment it is shown; "everything" where nothing has a size (no layout
// at all), so the list is drawn whole.
type Measure =
  | { kind: "unmeasured" }
  | { kind: "hidden" }
  | { kind: "everything" }
  | { kind: "measured"; pitch: number; branchPitch: number; columns: number; rowGap: number; range: RowRange };

interface CardHandlers {
  select(itemId: string): void;
  openInfo(item: ZantroItem, source: WalletSource): void;
  openNotes(item: ZantroItem): void;
  addToCanvas(item: ZantroItem): void;
  moveToFolder(itemId: string, folderId: string): void;
  removeFromFolder(itemId: string): void;
  touchStart: ExplorerContextValue["touchStart"];
}

function sameList<T>(a: readonly T[], b: readonly T[]): boolean {
  return a === b || (a.length === b.length && a.every((entry, index) => entry === b[index]));
}

const itemSelector = ":scope > .zantro-explorer-item, :scope > .zantro-explorer-case > .zantro-explorer-item";

export function ExplorerItemList({ items, source, folders, withoutFolder }: ExplorerItemListProps) {
  const explorer = useExplorer();
  const latest = useRef(explorer);
  latest.current = explorer;
  const handlers = useMemo<CardHandlers>(
    () => ({
      select: (itemId) => latest.current.select(itemId),
      openInfo: (item, owner) => latest.current.openInfo(item, owner),
      openNotes: (item) => latest.current.openNotes(item),
      addToCanvas: (item) => latest.current.addToCanvas(item),
      moveToFolder: (itemId, folderId) => latest.current.moveToFolder(itemId, folderId),
      removeFromFolder: (itemId) => latest.current.removeFromFolder(itemId),
      touchStart: (event, item) => latest.current.touchStart(event, item),
    }),
    [],
  );
  const [expandedCases, setExpandedCases] = useState<ReadonlySet<string>>(new Set());
  const toggleCase = (id: string) =>
    setExpandedCases((current) => {
      const next = new Set(current);
      if (!next.delete(id)) next.add(id);
      return next;
    });
  const listRef = useRef<HTMLDivElement>(null);
  const [measure, setMeasure] = useState<Measure>({ kind: "unmeasured" });

  // Cards read the document only for a draft preview.
  const { listView, document: explorerDocument } = explorer;
  const sourceOf = typeof source === "function" ? source : () => source;
  const foldersFor = typeof folders === "function" ? folders : () => folders;
  const members = useMemo(
    () => (listView ? items.map((item) => caseMembers(explorerDocument, item)) : []),
    [listView, items, explorerDocument],
  );

  // Row geometry in the current layout's units (see explorerWindow).
  const columns = !listView && measure.kind === "measured" ? measure.columns : 1;
  const rowCount = Math.ceil(items.length / columns);
  const offsets = useMemo(() => {
    if (measure.kind !== "measured") return evenOffsets(rowCount, 0);
    if (!listView) return evenOffsets(rowCount, measure.pitch);
    const starts = [0];
    items.forEach((item, index) => {
      const branch = expandedCases.has(item.id) ? members[index].length * measure.branchPitch : 0;
      starts.push(starts[index] + measure.pitch + branch);
    });
    return starts;
  }, [measure, listView, rowCount, items, members, expandedCases]);

  // Measures the drawn rows and picks the rows to draw; runs after every
  // render and, at most once a frame, after scrolling and resizing.
  const measureNow = useRef<() => void>(() => undefined);
  measureNow.current = () => {
    const list = listRef.current;
    if (!list || items.length === 0) return;
    // A hidden list has no boxes: keep what is drawn until it shows.
    if (list.getClientRects().length === 0) {
      if (measure.kind === "unmeasured") setMeasure({ kind: "hidden" });
      return;
    }
    const first = list.querySelector<HTMLElement>(itemSelector);
    if (!first) return;
    if (first.offsetHeight === 0) {
      if (measure.kind !== "everything") setMeasure({ kind: "everything" });
      return;
    }
    const style = getComputedStyle(list);
    const rowGap = listView ? 0 : parseFloat(style.rowGap) || 0;
    const pitch = first.offsetHeight + rowGap;
    const branch = list.querySelector<HTMLElement>(".zantro-explorer-branch-row");
    const branchPitch = branch?.offsetHeight || pitch;
    const tracks = listView ? 1 : style.gridTemplateColumns.split(" ").filter((track) => track.trim() !== "").length;
    const nextColumns = Math.max(1, tracks);
    let nextOffsets = offsets;
    if (measure.kind !== "measured" || measure.pitch !== pitch || measure.columns !== nextColumns || measure.branchPitch !== branchPitch) {
      nextOffsets = listView
        ? items.reduce<number[]>(
            (starts, item, index) => {
              const extra = expandedCases.has(item.id) ? members[index].length * branchPitch : 0;
              starts.push(starts[index] + pitch + extra);
              return starts;
            },
            [0],
          )
        : evenOffsets(Math.ceil(items.length / nextColumns), pitch);
    }
    const band = visibleBand(list);
    const top = list.getBoundingClientRect().top + (parseFloat(style.paddingTop) || 0);
    // One view's height drawn ahead on both sides, so a quick scroll finds cards.
    const range = rowsInBand(nextOffsets, top, band, Math.max(200, band.bottom - band.top));
    if (
      measure.kind === "measured" &&
      measure.pitch === pitch &&
      measure.branchPitch === branchPitch &&
      measure.columns === nextColumns &&
      measure.rowGap === rowGap &&
      measure.range.start === range.start &&
      measure.range.end === range.end
    ) {
      return;
    }
    setMeasure({ kind: "measured", pitch, branchPitch, columns: nextColumns, rowGap, range });
  };

  useLayoutEffect(() => measureNow.current());

  useLayoutEffect(() => {
    const list = listRef.current;
    if (!list) return undefined;
    let frame = 0;
    const later = () => {
      if (frame) return;
      frame = requestAnimationFrame(() => {
        frame = 0;
        measureNow.current();
      });
    };
    // Scrolling of any ancestor moves the list; scroll events do not bubble,
    // so they are caught on their way down.
    document.addEventListener("scroll", later, { capture: true, passive: true });
    window.addEventListener("resize", later);
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(later);
    observer?.observe(list);
    return () => {
      if (frame) cancelAnimationFrame(frame);
      document.removeEventListener("scroll", later, { capture: true });
      window.removeEventListener("resize", later);
      observer?.disconnect();
    };
  }, []);

  // The rows to draw: the view's, and the selected item's.
  let pieces: WindowPiece[];
  if (measure.kind === "everything") pieces = [{ kind: "rows", start: 0, end: rowCount }];
  else if (measure.kind === "unmeasured") pieces = [{ kind: "rows", start: 0, end: Math.min(rowCount, 1) }];
  else if (measure.kind === "hidden") pieces = [{ kind: "rows", start: 0, end: Math.min(rowCount, initialWindowRows) }];
  else {
    const ranges = [measure.range];
    const selected = explorer.selectedItemId === null ? -1 : items.findIndex((item) => item.id === explorer.selectedItemId);
    if (selected >= 0) {
      const row = Math.floor(selected / columns);
      ranges.push({ start: row, end: row + 1 });
    }
    pieces = windowPieces(offsets, ranges, measure.rowGap);
  }

  const card = (item: ZantroItem, leading?: ReactNode, onRowClick?: () => void) => {
    const owner = sourceOf(item);
    return (
      <ExplorerCard
        key={item.id}
        item={item}
        source={owner}
        state={explorerDocument}
        folders={foldersFor(owner.id)}
        currentFolderId={withoutFolder ? null : (explorer.folderOf.get(item.id) ?? null)}
        selected={explorer.selectedItemId === item.id}
        listView={listView}
        slots={explorer.slots}
        draftPreview={hasDraftPreview(explorerDocument, item)}
        leading={leading}
        onRowClick={onRowClick}
        handlers={handlers}
      />
    );
  };

  const listEntry = (item: ZantroItem, index: number) => {
    const branchMembers = members[index];
    if (!branchMembers || branchMembers.length === 0) return card(item);
    const expanded = expandedCases.has(item.id);
    const chevron = (
      <button
        type="button"
        className="zantro-explorer-chevron"
        aria-label={expanded ? "Collapse item" : "Expand item"}
        title={expanded ? "Collapse item" : "Expand item"}
        aria-expanded={expanded}
        onClick={(event) => {
          event.stopPropagation();
          toggleCase(item.id);
        }}
      >
        {expanded ? "▾" : "▸"}
      </button>
    );
    const owner = sourceOf(item);
    return (
      <div key={item.id} className="zantro-explorer-case">
        {card(item, chevron, () => toggleCase(item.id))}
        {expanded && (
          <div className="zantro-explorer-branch">
            {branchMembers.map((member) => (
              <div key={member.id} className="zantro-explorer-branch-row">
                <ZantroItemCard
                  item={member}
                  source={owner}
                  state={explorerDocument}
                  folders={foldersFor(owner.id)}
                  currentFolderId={explorer.folderOf.get(member.id) ?? null}
                  selected={explorer.selectedItemId === member.id}
                  listView
                  slots={explorer.slots}
                  onSelect={handlers.select}
                  onOpenInfo={handlers.openInfo}
                  onOpenNotes={handlers.openNotes}
                  onAddToCanvas={handlers.addToCanvas}
                  onMoveToFolder={handlers.moveToFolder}
                  onRemoveFromFolder={handlers.removeFromFolder}
                  onTouchStart={handlers.touchStart}
                />
              </div>
            ))}
          </div>
        )}
      </div>
    );
  };

  // One flat keyed list: a card keeps its element (and an open menu) when
  // the pieces around it change.
  const drawn = pieces.flatMap((piece) => {
    if (piece.kind === "gap") {
      return (
        <div
          key={`gap-${piece.start}`}
          className="zantro-explorer-window-gap"
          aria-hidden="true"
          style={{ height: piece.height, gridColumn: "1 / -1" }}
        />
      );
    }
    if (!listView) return items.slice(piece.start * columns, piece.end * columns).map((item) => card(item));
    return items.slice(piece.start, piece.end).map((item, offset) => listEntry(item, piece.start + offset));
  });

  return (
    <div ref={listRef} className={listView ? "zantro-explorer-list" : "zantro-explorer-grid"}>
      {drawn}
    </div>
  );
}

interface ExplorerCardProps {
  item: ZantroItem;
  source: WalletSource;
  state: ExplorerContextValue["document"];
  folders: readonly ExplorerFolder[];
  currentFolderId: string | null;
  selected: boolean;
  listView: boolean;
  slots: ExplorerContextValue["slots"];
  /** Whether the card shows its item's draft, which reads the items and drafts. */
  draftPreview: boolean;
  leading?: ReactNode;
  onRowClick?: () => void;
  handlers: CardHandlers;
}

// A card draws its item, wallet, folders and selection; only a card showing
// a draft depends on the rest of the document. The slot renderers of other
// cards read their own stores, so a new slots object alone redraws nothing.
function sameCard(a: ExplorerCardProps, b: ExplorerCardProps): boolean {
  return (
    a.item === b.item &&
    a.source === b.source &&
    sameList(a.folders, b.folders) &&
    a.currentFolderId === b.currentFolderId &&
    a.selected === b.selected &&
    a.listView === b.listView &&
    a.draftPreview === b.draftPreview &&
    (a.slots === undefined) === (b.slots === undefined) &&
    (!a.draftPreview || (a.state === b.state && a.slots === b.slots)) &&
    a.leading === undefined &&
    b.leading === undefined &&
    a.onRowClick === undefined &&
    b.onRowClick === undefined &&
    a.handlers === b.handlers
  );
}

const ExplorerCard = memo(function ExplorerCard(props: ExplorerCardProps) {
  const { item, handlers, onRowClick } = props;
  return (
    <div
      className="zantro-explorer-item"
      onClick={(event) => {
        // The menu is portalled: its clicks bubble here through React but lie outside the row.
        if (onRowClick && event.currentTarget.contains(event.target as Node)) onRowClick();
      }}
    >
      <ZantroItemCard
        item={item}
        source={props.source}
        state={props.state}
        folders={props.folders}
        currentFolderId={props.currentFolderId}
        selected={props.selected}
        listView={props.listView}
        slots={props.slots}
        leading={props.leading}
        onSelect={handlers.select}
        onOpenInfo={handlers.openInfo}
        onOpenNotes={handlers.openNotes}
        onAddToCanvas={handlers.addToCanvas}
        onMoveToFolder={handlers.moveToFolder}
        onRemoveFromFolder={handlers.removeFromFolder}
        onTouchStart={handlers.touchStart}
      />
    </div>
  );
}, sameCard);
