// One canvas: a scrolling surface with the item cards at their places,
// the selection gestures, card drags (also onto the other pane's canvas),
// the card menu and the drops from the explorer.
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type DragEvent, type MouseEvent, type PointerEvent } from "react";
import type { SelectionMode } from "../selection/SelectionToolbar";
import type { CanvasCard, ProjectCanvas, ProjectState, WalletSource, ZantroItem } from "../projectDocument";
import { ZantroNoteDialog } from "../selection/ZantroNoteDialog";
import { toolbarCommandEvent, type ToolbarCommand } from "../selection/SelectionToolbar";
import { moveItemToFolder, redoProjectChange, removeItemFromFolders, undoProjectChange, updateProjectState } from "../zantroState";
import {
  addCanvasCard,
  applyCanvasCardAction,
  bringCardToFront,
  cycleCardScale,
  dropCardOnCanvas,
  removeCanvasCards,
  updateCanvasCards,
} from "./canvasCardActions";
import type { CanvasCardSlots } from "./canvasCardSlots";
import {
  cardBaseHeight,
  cardBaseWidth,
  cardCentre,
  cardMeetsBox,
  draftMemberIds,
  draftPreviewSize,
  dragPosition,
  drawnCards,
  drawWindow,
  dropPosition,
  surfaceSize,
  type Point,
} from "./canvasGeometry";
import { CanvasCardImage } from "./CanvasCardImage";
import { CanvasCardMenu } from "./CanvasCardMenu";
import { onCanvas } from "./canvasSplitView";
import { useCanvasSelection } from "./useCanvasSelection";
import { useDraftDocument } from "../useDraftDocument";
import "./canvas.css";

export const canvasItemDragType = "application/x-vorlix-zantro-item";
export const touchDropEvent = "vorlix-zantro-touch-drop";

export interface ZantroCanvasProps {
  state: ProjectState;
  canvasId?: string;
  focused?: boolean;
  selectionMode: SelectionMode;
  onSelectionChange?(itemIds: string[]): void;
  onDropItem?(itemId: string, x: number, y: number): void;
  slots?: CanvasCardSlots;
}

interface CardDrag {
  cardId: string;
  pointerId: number;
  origin: Point;
  grab: Point;
  position: Point;
}

function shownCanvas(state: ProjectState, canvasId: string | undefined): ProjectCanvas {
  const { canvases, activeCanvasId } = state.canvas;
  return canvases.find((canvas) => canvas.id === (canvasId ?? activeCanvasId)) ?? canvases[0];
}

function scrollOf(element: HTMLElement) {
  return { left: element.scrollLeft, top: element.scrollTop };
}

function inside(box: DOMRect, x: number, y: number): boolean {
  return x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
}

function currentFolderOf(state: ProjectState, itemId: string): string | null {
  for (const [folderId, ids] of Object.entries(state.explorer.folderItems)) if (ids.includes(itemId)) return folderId;
  return null;
}

export function ZantroCanvas({ state, canvasId, focused = true, selectionMode, onSelectionChange, onDropItem, slots }: ZantroCanvasProps) {
  const canvas = shownCanvas(state, canvasId);
  const shownId = canvas.id;
  const container = useRef<HTMLDivElement>(null);
  const surface = useRef<HTMLDivElement>(null);
  const [viewport, setViewport] = useState({ width: 0, height: 0 });
  const [scroll, setScroll] = useState({ left: 0, top: 0 });
  const [selection, setSelection] = useState<{ canvasId: string; ids: ReadonlySet<string> }>({ canvasId: shownId, ids: new Set() });
  const [menu, setMenu] = useState<{ cardId: string; x: number; y: number } | null>(null);
  const [noteItemId, setNoteItemId] = useState<string | null>(null);
  const [drag, setDrag] = useState<CardDrag | null>(null);

  const members = useMemo(() => draftMemberIds(state), [state.drafts]);
  const draftDocument = useDraftDocument(state);
  const cards = useMemo(() => drawnCards(state, canvas, members), [state.items, state.sources, canvas, members]);
  const drawnIds = useMemo(() => new Set(cards.map((card) => card.id)), [cards]);
  // The selection belongs to the canvas shown; a card that is no longer drawn drops out of it.
  const selected = useMemo(
    () => new Set(selection.canvasId === shownId ? [...selection.ids].filter((id) => drawnIds.has(id)) : []),
    [selection, shownId, drawnIds],
  );
  const setSelected = useCallback((ids: ReadonlySet<string>) => setSelection({ canvasId: shownId, ids }), [shownId]);
  const closeMenu = useCallback(() => setMenu(null), []);

  useEffect(() => {
    setMenu(null);
    setDrag(null);
    setNoteItemId(null);
  }, [shownId]);

  // Only the cards near the visible part are drawn: thousands of cards on one canvas would
  // otherwise take seconds to draw. Before the first measurement the window's size stands in.
  const measured =
    viewport.width > 0 && viewport.height > 0
      ? viewport
      : { width: typeof window === "undefined" ? 1024 : window.innerWidth, height: typeof window === "undefined" ? 768 : window.innerHeight };
  const shownBox = drawWindow(scroll, measured);
  const draggedId = drag?.cardId;
  const shownCards = useMemo(
    () => cards.filter((card) => card.id === draggedId || cardMeetsBox(card, shownBox)),
    // The box is recomputed each render; its four numbers are what matter.
    [cards, draggedId, shownBox.left, shownBox.top, shownBox.width, shownBox.height],
  );
  const onScroll = () => {
    const element = container.current;
    if (!element) return;
    const next = scrollOf(element);
    const box = drawWindow(next, measured);
    if (box.left !== shownBox.left || box.top !== shownBox.top) setScroll(next);
  };
  const undrawnCentres = useCallback(() => {
    const shown = new Set(shownCards.map((card) => card.id));
    const centres = new Map<string, Point>();
    for (const card of cards) if (!shown.has(card.id)) centres.set(card.id, cardCentre(card));
    return centres;
  }, [cards, shownCards]);

  const { gesture, handlers } = useCanvasSelection({
    surface,
    mode: selectionMode,
    canvasId: shownId,
    selected,
    setSelected,
    closeMenu,
    undrawnCentres,
  });

  useLayoutEffect(() => {
    const element = container.current;
    if (!element) return;
    const measure = () => setViewport({ width: element.clientWidth, height: element.clientHeight });
    measure();
    const observer = typeof ResizeObserver === "function" ? new ResizeObserver(measure) : null;
    observer?.observe(element);
    return () => observer?.disconnect();
  }, []);

  // ---- what the focused canvas tells the root and takes from the toolbar ----
  const selectedItemIds = useMemo(
    () => cards.filter((card) => selected.has(card.id)).map((card) => card.itemId),
    [cards, selected],
  );
  const selectionKey = selectedItemIds.join("\n");
  const report = useRef(onSelectionChange);
  report.current = onSelectionChange;
  useEffect(() => {
    if (focused) report.current?.(selectionKey === "" ? [] : selectionKey.split("\n"));
  }, [focused, selectionKey]);

  const latest = useRef({ selected, shownId });
  latest.current = { selected, shownId };
  useEffect(() => {
    if (!focused) return;
    const onCommand = (event: Event) => {
      const command = (event as CustomEvent<{ command?: ToolbarCommand }>).detail?.command;
      const { selected: ids, shownId: id } = latest.current;
      if (command === "deselect") setSelected(new Set());
      else if (command === "undo") undoProjectChange();
      else if (command === "redo") redoProjectChange();
      else if ((command === "zoom-in" || command === "zoom-out") && ids.size > 0) {
        updateProjectState((document) =>
          applyCanvasCardAction(document, id, ids, { kind: "resize", direction: command === "zoom-in" ? "up" : "down" }),
        );
      } else if (command === "delete" && ids.size > 0) {
        updateProjectState((document) => removeCanvasCards(document, id, ids));
        setSelected(new Set());
      }
    };
    window.addEventListener(toolbarCommandEvent, onCommand);
    return () => window.removeEventListener(toolbarCommandEvent, onCommand);
  }, [focused, setSelected]);

  // ---- drops from the explorer ----
  const dropItem = useCallback(
    (itemId: string, clientX: number, clientY: number) => {
      const element = container.current;
      if (!element || !Object.hasOwn(state.items, itemId)) return;
      const { x, y } = dropPosition({ x: clientX, y: clientY }, element.getBoundingClientRect(), scrollOf(element));
      if (onDropItem) onDropItem(itemId, x, y);
      else updateProjectState((document) => onCanvas(document, shownId, (on) => addCanvasCard(on, document.items[itemId], { x, y })));
    },
    [state.items, onDropItem, shownId],
  );
  const dropRef = useRef(dropItem);
  dropRef.current = dropItem;
  useEffect(() => {
    const onTouchDrop = (event: Event) => {
      const detail = (event as CustomEvent<{ itemId?: unknown; clientX?: unknown; clientY?: unknown }>).detail;
      const element = container.current;
      if (!element || typeof detail?.itemId !== "string" || typeof detail.clientX !== "number" || typeof detail.clientY !== "number") return;
      if (!inside(element.getBoundingClientRect(), detail.clientX, detail.clientY)) return;
      dropRef.current(detail.itemId, detail.clientX, detail.clientY);
    };
    window.addEventListener(touchDropEvent, onTouchDrop);
    return () => window.removeEventListener(touchDropEvent, onTouchDrop);
  }, []);
  const onDragOver = (event: DragEvent<HTMLDivElement>) => {
    const types = Array.from(event.dataTransfer.types);
    if (!types.includes(canvasItemDragType) && !types.includes("text/plain")) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = "copy";
  };
  const onDrop = (event: DragEvent<HTMLDivElement>) => {
    const itemId = event.dataTransfer.getData(canvasItemDragType) || event.dataTransfer.getData("text/plain");
    if (!itemId) return;
    event.preventDefault();
    dropItem(itemId, event.clientX, event.clientY);
  };

  // ---- card drags: the card follows the pointer, the document changes once on release ----
  const onCardPointerDown = (event: PointerEvent<HTMLDivElement>, card: CanvasCard) => {
    if (selectionMode !== "pointer" || event.button !== 0) return;
    const target = event.target as Element;
    if (target.closest(".canvas-card-menu") || target.closest(".zantro-draft-runtime")) return;
    const next = new Set(event.shiftKey ? selected : []);
    if (event.shiftKey && next.has(card.id)) next.delete(card.id);
    else next.add(card.id);
    setSelected(next);
    try {
      event.currentTarget.setPointerCapture(event.pointerId);
    } catch {
      // Synthetic pointers cannot be captured; the drag then ends at the card's edge.
    }
    const box = event.currentTarget.getBoundingClientRect();
    updateProjectState((document) => bringCardToFront(document, shownId, card.id));
    setDrag({
      cardId: card.id,
      pointerId: event.pointerId,
      origin: { x: card.x, y: card.y },
      grab: { x: event.clientX - box.left, y: event.clientY - box.top },
      position: { x: card.x, y: card.y },
    });
  };
  const onCardPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    const element = container.current;
    if (!drag || !element || event.pointerId !== drag.pointerId) return;
    const box = element.getBoundingClientRect();
    // Outside its own canvas the card waits at its last place (a drop on the other pane is decided on release).
    if (!inside(box, event.clientX, event.clientY)) return;
    const position = dragPosition({ x: event.clientX, y: event.clientY }, box, scrollOf(element), drag.grab);
    if (position.x !== drag.position.x || position.y !== drag.position.y) setDrag({ ...drag, position });
  };
  const onCardPointerUp = (event: PointerEvent<HTMLDivElement>) => {
    if (!drag || event.pointerId !== drag.pointerId) return;
    setDrag(null);
    const pane = document.elementFromPoint(event.clientX, event.clientY)?.closest<HTMLElement>("[data-canvas-pane]");
    const targetId = pane?.getAttribute("data-canvas-pane");
    const target = pane?.querySelector<HTMLElement>(".zantro-canvas");
    if (pane && target && targetId && targetId !== shownId && inside(target.getBoundingClientRect(), event.clientX, event.clientY)) {
      const at = dropPosition({ x: event.clientX, y: event.clientY }, target.getBoundingClientRect(), scrollOf(target));
      const kind = event.ctrlKey || event.metaKey ? "copy" : "move";
      updateProjectState((document) => dropCardOnCanvas(document, shownId, targetId, drag.cardId, at, drag.origin, kind));
      return;
    }
    // The release point is the last word: pointer moves may be coalesced before it.
    const own = container.current;
    const box = own?.getBoundingClientRect();
    const position =
      own && box && inside(box, event.clientX, event.clientY)
        ? dragPosition({ x: event.clientX, y: event.clientY }, box, scrollOf(own), drag.grab)
        : drag.position;
    updateProjectState((document) => updateCanvasCards(document, shownId, new Set([drag.cardId]), (card) => ({ ...card, ...position })));
  };
  const onCardLostCapture = (event: PointerEvent<HTMLDivElement>) => {
    // A release the window never saw: keep the card where it was last drawn.
    if (!drag || event.pointerId !== drag.pointerId) return;
    setDrag(null);
    updateProjectState((document) =>
      updateCanvasCards(document, shownId, new Set([drag.cardId]), (card) => ({ ...card, ...drag.position })),
    );
  };

  // Cards are memoised: they get one handler object for the life of the canvas, and
  // it calls whatever this render's handlers are. A canvas change then redraws
  // only the cards it touches (thousands of cards make a full redraw take seconds).
  const handlerRef = useRef({ onCardPointerDown, onCardPointerMove, onCardPointerUp, onCardLostCapture, setMenu });
  handlerRef.current = { onCardPointerDown, onCardPointerMove, onCardPointerUp, onCardLostCapture, setMenu };
  const cardHandlers = useMemo<CanvasCardHandlers>(
    () => ({
      pointerDown: (event, card) => handlerRef.current.onCardPointerDown(event, card),
      pointerMove: (event) => handlerRef.current.onCardPointerMove(event),
      pointerUp: (event) => handlerRef.current.onCardPointerUp(event),
      lostCapture: (event) => handlerRef.current.onCardLostCapture(event),
      contextMenu: (event, card) => {
        event.preventDefault();
        event.stopPropagation();
        handlerRef.current.setMenu({ cardId: card.id, x: event.clientX, y: event.clientY });
      },
    }),
    [],
  );
  const sourcesById = useMemo(() => new Map(state.sources.map((source) => [source.id, source])), [state.sources]);

  // ---- the card menu ----
  const menuCard = menu ? cards.find((card) => card.id === menu.cardId) : undefined;
  const menuItem = menuCard ? state.items[menuCard.itemId] : undefined;
  const menuSource = menuItem ? state.sources.find((source) => source.id === menuItem.sourceId) : undefined;
  const transferSet = (card: CanvasCard): ReadonlySet<string> => (selected.has(card.id) ? selected : new Set([card.id]));

  const size = surfaceSize(viewport, cards);
  return (
    <div
      ref={container}
      className="zantro-canvas"
      onDragOver={onDragOver}
      onDrop={onDrop}
      onScroll={onScroll}
      onPointerDownCapture={(event) => {
        if (menu && !(event.target as Element).closest(".canvas-card-menu")) setMenu(null);
      }}
    >
      <div
        ref={surface}
        className="canvas-surface"
        tabIndex={-1}
        data-selection-mode={selectionMode}
        data-canvas-id={shownId}
        style={{ width: size.width, height: size.height }}
        {...handlers}
        onMouseDown={(event) => {
          // The browser's own focusing would scroll the oversized surface into view and shift
          // the whole window's layout; the surface takes the focus without scrolling instead.
          const target = event.target as Element;
          if (target !== event.currentTarget && target.closest("input, textarea, select, button, a, [tabindex]") !== event.currentTarget) return;
          event.preventDefault();
          event.currentTarget.focus({ preventScroll: true });
        }}
      >
        {shownCards.map((card) => {
          const item = state.items[card.itemId];
          const position = drag?.cardId === card.id ? drag.position : card;
          return (
            <CanvasCardView
              key={card.id}
              card={card}
              item={item}
              source={sourcesById.get(item.sourceId)}
              draftState={Object.hasOwn(state.drafts, item.id) ? draftDocument : null}
              selected={selected.has(card.id)}
              x={position.x}
              y={position.y}
              slots={slots}
              handlers={cardHandlers}
            />
          );
        })}
        {gesture && <GestureDrawing gesture={gesture} />}
        {cards.length === 0 && (
          <div className="zantro-canvas-empty" style={{ width: viewport.width || "100%", height: viewport.height || "100%" }}>
            <div className="zantro-canvas-empty-mark">O</div>
            <h2>Zantro Canvas</h2>
            <p>Add collection items from the Explorer.</p>
          </div>
        )}
      </div>
      {menu && menuCard && menuItem && (
        <CanvasCardMenu
          x={menu.x}
          y={menu.y}
          scale={menuCard.scale}
          otherCanvases={state.canvas.canvases.filter((other) => other.id !== shownId)}
          folders={state.explorer.folders.filter((folder) => folder.sourceId === menuItem.sourceId)}
          currentFolderId={currentFolderOf(state, menuItem.id)}
          categoryMenu={slots?.renderCategoryMenu?.(menuItem, closeMenu)}
          onInfo={() => slots?.onOpenInfo?.(menuItem, menuSource)}
          onNotes={() => setNoteItemId(menuItem.id)}
          onResize={() => updateProjectState((document) => cycleCardScale(document, shownId, menuCard.id))}
          onBringToFront={() => updateProjectState((document) => bringCardToFront(document, shownId, menuCard.id))}
          onRemove={() => updateProjectState((document) => removeCanvasCards(document, shownId, new Set([menuCard.id])))}
          onTransfer={(kind, targetCanvasId) =>
            updateProjectState((document) => applyCanvasCardAction(document, shownId, transferSet(menuCard), { kind, targetCanvasId }))
          }
          onMoveToFolder={(folderId) => moveItemToFolder(menuItem.id, folderId)}
          onRemoveFromFolder={() => removeItemFromFolders(menuItem.id)}
          onClose={closeMenu}
        />
      )}
      {noteItemId !== null && <ZantroNoteDialog state={state} itemId={noteItemId} onClose={() => setNoteItemId(null)} />}
    </div>
  );
}

interface CanvasCardHandlers {
  pointerDown(event: PointerEvent<HTMLDivElement>, card: CanvasCard): void;
  pointerMove(event: PointerEvent<HTMLDivElement>): void;
  pointerUp(event: PointerEvent<HTMLDivElement>): void;
  lostCapture(event: PointerEvent<HTMLDivElement>): void;
  contextMenu(event: MouseEvent<HTMLDivElement>, card: CanvasCard): void;
}

interface CanvasCardViewProps {
  card: CanvasCard;
  item: ZantroItem;
  source: WalletSource | undefined;
  /** The document as drafts read it, only for an item with a draft (its preview reads the members). */
  draftState: ProjectState | null;
  selected: boolean;
  /** Where the card is drawn: its stored place, or the pointer's while it is dragged. */
  x: number;
  y: number;
  slots: CanvasCardSlots | undefined;
  handlers: CanvasCardHandlers;
}

const CanvasCardView = memo(function CanvasCardView({ card, item, source, draftState, selected, x, y, slots, handlers }: CanvasCardViewProps) {
  return (
    <div
      className="zantro-canvas-card"
      data-canvas-card-id={card.id}
      data-canvas-selected={selected ? "true" : undefined}
      data-object-type={card.objectType}
      data-scale={card.scale}
      style={{
        left: x,
        top: y,
        width: cardBaseWidth * card.scale,
        height: cardBaseHeight * card.scale,
        zIndex: card.z,
      }}
      onPointerDown={(event) => handlers.pointerDown(event, card)}
      onPointerMove={handlers.pointerMove}
      onPointerUp={handlers.pointerUp}
      onPointerCancel={handlers.lostCapture}
      onLostPointerCapture={handlers.lostCapture}
      onContextMenu={(event) => handlers.contextMenu(event, card)}
    >
      <CardFace draftState={draftState} card={card} item={item} source={source} selected={selected} slots={slots} />
    </div>
  );
});

function CardFace({
  draftState,
  card,
  item,
  source,
  selected,
  slots,
}: {
  draftState: ProjectState | null;
  card: CanvasCard;
  item: ZantroItem;
  source: WalletSource | undefined;
  selected: boolean;
  slots?: CanvasCardSlots;
}) {
  const image = <CanvasCardImage state={draftState} card={card} item={item} slots={slots} previewSize={draftPreviewSize(card.scale)} />;
  if (slots?.renderFace) return <>{slots.renderFace({ item, source, card, selected, image })}</>;
  const title = item.name?.trim() || item.serial || item.label || `${item.id.slice(0, 8)}…`;
  return (
    <div className="zantro-canvas-card-plain">
      <div className="zantro-canvas-card-image">{image}</div>
      <div className="zantro-canvas-card-meta" style={{ height: 52 * card.scale, fontSize: 10 * card.scale }}>
        {title}
      </div>
    </div>
  );
}

function GestureDrawing({ gesture }: { gesture: NonNullable<ReturnType<typeof useCanvasSelection>["gesture"]> }) {
  if (gesture.kind === "rectangle") {
    const left = Math.min(gesture.start.x, gesture.end.x);
    const top = Math.min(gesture.start.y, gesture.end.y);
    return (
      <svg className="zantro-canvas-gesture" aria-hidden="true">
        <rect x={left} y={top} width={Math.abs(gesture.end.x - gesture.start.x)} height={Math.abs(gesture.end.y - gesture.start.y)} />
      </svg>
    );
  }
  const points = [...gesture.corners, ...(gesture.pointer ? [gesture.pointer] : [])];
  return (
    <svg className="zantro-canvas-gesture" aria-hidden="true">
      <polyline points={points.map((point) => `${point.x},${point.y}`).join(" ")} />
      {gesture.corners.map((corner, index) => (
        <circle key={index} cx={corner.x} cy={corner.y} r={index === 0 ? 5 : 3} />
      ))}
    </svg>
  );
}

