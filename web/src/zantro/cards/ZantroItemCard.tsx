// One item as a small card in the explorer's grids and lists: wallet bar,
// picture (or the item's draft preview) and the title with its kind line.
// It can be dragged to canvases and folders and has the item menu.
import { useEffect, useState, type CSSProperties, type PointerEvent as ReactPointerEvent, type ReactNode } from "react";
import { chainEmblemFor } from "../chainEmblems";
import { hasDraftPreview, itemChain, itemKindLine, itemTitle } from "../explorer/explorerModel";
import type { ExplorerFolder, ProjectState, WalletSource, ZantroItem } from "../projectDocument";
import { clampCardMenu, itemDragType } from "./cardMenuGeometry";
import { ItemCardMenu } from "./ItemCardMenu";
import { ZantroThumbnail } from "./ZantroThumbnail";

/** Slots other features fill: the draft preview, status marks and the category menu. */
export interface ItemCardSlots {
  renderDraftPreview?(item: ZantroItem, size: number): ReactNode;
  renderStatusDot?(item: ZantroItem): ReactNode;
  renderActionBadge?(item: ZantroItem): ReactNode;
  renderCategoryMenu?(item: ZantroItem, close: () => void): ReactNode;
}

export interface ZantroItemCardProps {
  item: ZantroItem;
  source: WalletSource;
  /** Read only for whether the card shows its item's draft. */
  state: Pick<ProjectState, "drafts">;
  folders: readonly ExplorerFolder[];
  currentFolderId: string | null;
  selected: boolean;
  listView: boolean;
  slots?: ItemCardSlots;
  onSelect(itemId: string): void;
  onOpenInfo(item: ZantroItem, source: WalletSource): void;
  onOpenNotes(item: ZantroItem): void;
  onAddToCanvas(item: ZantroItem): void;
  onMoveToFolder(itemId: string, folderId: string): void;
  onRemoveFromFolder(itemId: string): void;
  /** Touch and pen presses, for the explorer's touch drag to the canvas. */
  onTouchStart?(event: ReactPointerEvent<HTMLElement>, item: ZantroItem): void;
  /** Content before the title in the list view (the case chevron). */
  leading?: ReactNode;
}

export function ZantroItemCard(props: ZantroItemCardProps) {
  const { item, source, state, listView, slots } = props;
  const [menu, setMenu] = useState<{ x: number; y: number } | null>(null);
  const closeMenu = () => setMenu(null);
  const title = itemTitle(item);
  const emblem = chainEmblemFor(itemChain(item));
  const style = { "--zantro-source-color": source.color } as CSSProperties;
  const thumbnail = item.compositionThumbnail ?? item.rawThumbnail;
  const draftPreview = hasDraftPreview(state, item) ? slots?.renderDraftPreview : undefined;

  return (
    <div
      className="zantro-item-card"
      data-item-id={item.id}
      data-view={listView ? "list" : "grid"}
      data-selected={props.selected ? "true" : undefined}
      style={style}
      draggable
      onDragStart={(event) => {
        closeMenu();
        props.onSelect(item.id);
        event.dataTransfer.setData(itemDragType, item.id);
        event.dataTransfer.setData("text/plain", item.id);
        event.dataTransfer.effectAllowed = "copyMove";
      }}
      onClick={() => props.onSelect(item.id)}
      onContextMenu={(event) => {
        event.preventDefault();
        props.onSelect(item.id);
        setMenu(clampCardMenu(event.clientX, event.clientY, window.innerWidth, window.innerHeight));
      }}
      onPointerDown={(event) => {
        if (event.pointerType === "touch" || event.pointerType === "pen") props.onTouchStart?.(event, item);
      }}
    >
      {!listView && (
        <>
          <div className="zantro-item-card-wallet">
            <span className="zantro-item-card-dot" />
            <span>{source.label}</span>
          </div>
          <div className="zantro-item-card-image">
            {slots?.renderActionBadge?.(item)}
            {draftPreview ? (
              <DraftPreviewBox render={(size) => draftPreview(item, size)} />
            ) : (
              <ZantroThumbnail thumbnail={thumbnail} alt={title} />
            )}
          </div>
        </>
      )}
      <div className="zantro-item-card-meta">
        {listView && <span className="zantro-item-card-mark" />}
        {props.leading}
        <span className="zantro-item-card-title" title={title}>
          {title}
          {slots?.renderStatusDot?.(item)}
        </span>
        <span className="zantro-item-card-kind">{itemKindLine(item)}</span>
        {!listView && emblem && <img className="zantro-item-card-chain" src={emblem} alt="" draggable={false} />}
      </div>
      {menu && (
        <ItemCardMenu
          x={menu.x}
          y={menu.y}
          folders={props.folders}
          currentFolderId={props.currentFolderId}
          categoryMenu={slots?.renderCategoryMenu?.(item, closeMenu)}
          onClose={closeMenu}
          onInfo={() => props.onOpenInfo(item, source)}
          onNotes={() => props.onOpenNotes(item)}
          onAddToCanvas={() => props.onAddToCanvas(item)}
          onMoveToFolder={(folderId) => props.onMoveToFolder(item.id, folderId)}
          onRemoveFromFolder={() => props.onRemoveFromFolder(item.id)}
        />
      )}
    </div>
  );
}

// The draft preview follows the image box's smaller side on every resize.
function DraftPreviewBox({ render }: { render(size: number): ReactNode }) {
  const [size, setSize] = useState(1);
  const [element, setElement] = useState<HTMLDivElement | null>(null);
  useResize(element, (box) => setSize(Math.max(1, Math.floor(Math.min(box.width, box.height)))));
  return (
    <div ref={setElement} className="zantro-item-card-draft" style={{ pointerEvents: "none" }}>
      {render(size)}
    </div>
  );
}

function useResize(element: HTMLElement | null, onBox: (box: DOMRectReadOnly) => void): void {
  useEffect(() => {
    if (!element || typeof ResizeObserver === "undefined") return undefined;
    const observer = new ResizeObserver((entries) => {
      for (const entry of entries) onBox(entry.contentRect);
    });
    observer.observe(element);
    return () => observer.disconnect();
    // onBox is a fresh closure each render; the observer only needs the element.
  }, [element]);
}
