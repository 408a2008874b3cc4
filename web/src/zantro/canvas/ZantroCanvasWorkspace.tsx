// The canvas area: tabs over one canvas, or two canvases side by side with
// a divider. Only the active pane's canvas is focused; both panes take
// drops and card drags.
import { useEffect, useRef, useState, type KeyboardEvent, type PointerEvent as ReactPointerEvent } from "react";
import type { SelectionMode } from "../selection/SelectionToolbar";
import type { ProjectState } from "../projectDocument";
import { updateProjectState } from "../zantroState";
import { addCanvasCard } from "./canvasCardActions";
import type { CanvasCardSlots } from "./canvasCardSlots";
import {
  chooseInPane,
  clampSplitShare,
  defaultSplitShare,
  maxSplitShare,
  minSplitShare,
  onCanvas,
  pickSplitPanes,
  setActiveCanvas,
  splitShareKeyStep,
} from "./canvasSplitView";
import { ZantroCanvas } from "./ZantroCanvas";
import { ZantroCanvasTabs } from "./ZantroCanvasTabs";

export const splitDividerWidth = 8;

export interface ZantroCanvasWorkspaceProps {
  state: ProjectState;
  selectionMode: SelectionMode;
  onSelectionChange(itemIds: string[]): void;
  slots?: CanvasCardSlots;
}

type Pane = 0 | 1;

export function ZantroCanvasWorkspace({ state, selectionMode, onSelectionChange, slots }: ZantroCanvasWorkspaceProps) {
  const [split, setSplit] = useState(false);
  const [activePane, setActivePane] = useState<Pane>(0);
  const [remembered, setRemembered] = useState<string | null>(null);
  const [share, setShare] = useState(defaultSplitShare);
  const panesBox = useRef<HTMLDivElement>(null);
  const divider = useRef<{ pointerId: number } | null>(null);

  const ids = state.canvas.canvases.map((canvas) => canvas.id);
  const splitShown = split && ids.length >= 2;
  const panes = splitShown ? pickSplitPanes(ids, state.canvas.activeCanvasId, remembered, activePane) : null;

  // A single pane has nothing to remember; the split comes back with a second canvas.
  useEffect(() => {
    if (!splitShown) setActivePane(0);
  }, [splitShown]);

  const activate = (pane: Pane, canvasId: string) => {
    if (!panes) {
      updateProjectState((document) => setActiveCanvas(document, canvasId));
      return;
    }
    setRemembered(chooseInPane(panes, pane, canvasId));
    setActivePane(pane);
    updateProjectState((document) => setActiveCanvas(document, canvasId));
  };

  const toggleSplit = () => {
    if (split) {
      setSplit(false);
      return;
    }
    setSplit(true);
    setActivePane(0);
    setRemembered(ids.find((id) => id !== state.canvas.activeCanvasId) ?? null);
  };

  const dropOn = (canvasId: string) => (itemId: string, x: number, y: number) => {
    updateProjectState((document) =>
      Object.hasOwn(document.items, itemId) ? onCanvas(document, canvasId, (on) => addCanvasCard(on, document.items[itemId], { x, y })) : document,
    );
  };

  const splitLabel = split ? "Single View" : "Split View";
  const splitToggle = (
    <button
      type="button"
      className="zantro-canvas-split-toggle"
      data-split-toggle="true"
      aria-label={splitLabel}
      aria-pressed={split}
      title={ids.length < 2 ? "Create a second canvas to use Split View" : splitLabel}
      disabled={ids.length < 2}
      onClick={toggleSplit}
    >
      ◫
    </button>
  );

  const paneView = (pane: Pane, canvasId: string) => (
    <div
      key={pane}
      className="zantro-canvas-pane"
      data-canvas-pane={canvasId}
      data-pane-active={splitShown && pane === activePane ? "true" : undefined}
      onPointerDownCapture={(event) => {
        if ((event.target as Element).closest("[data-split-toggle]")) return;
        if (panes && pane !== activePane) activate(pane, canvasId);
      }}
      onFocusCapture={(event) => {
        if ((event.target as Element).closest("[data-split-toggle]")) return;
        if (panes && pane !== activePane) activate(pane, canvasId);
      }}
    >
      <ZantroCanvasTabs
        state={state}
        selectedCanvasId={canvasId}
        onSelect={(chosen) => activate(pane, chosen)}
        extraControls={pane === 0 ? splitToggle : undefined}
      />
      <ZantroCanvas
        state={state}
        canvasId={canvasId}
        focused={!panes || pane === activePane}
        selectionMode={selectionMode}
        onSelectionChange={onSelectionChange}
        onDropItem={dropOn(canvasId)}
        slots={slots}
      />
    </div>
  );

  if (!panes) {
    return <div className="zantro-canvas-workspace">{paneView(0, state.canvas.activeCanvasId)}</div>;
  }

  const setShareFromPointer = (clientX: number) => {
    const box = panesBox.current?.getBoundingClientRect();
    if (!box || box.width <= 0) return;
    setShare(clampSplitShare(((clientX - box.left) / box.width) * 100));
  };
  const onDividerKey = (event: KeyboardEvent<HTMLDivElement>) => {
    const next =
      event.key === "ArrowLeft" ? share - splitShareKeyStep
      : event.key === "ArrowRight" ? share + splitShareKeyStep
      : event.key === "Home" ? minSplitShare
      : event.key === "End" ? maxSplitShare
      : null;
    if (next === null) return;
    event.preventDefault();
    setShare(clampSplitShare(next));
  };
  const onDividerDown = (event: ReactPointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    divider.current = { pointerId: event.pointerId };
    try {
      event.currentTarget.setPointerCapture(event.pointerId);
    } catch {
      // Without capture the divider follows while the pointer stays over it.
    }
  };
  return (
    <div
      ref={panesBox}
      className="zantro-canvas-workspace"
      data-split="true"
      style={{ gridTemplateColumns: `${share}fr ${splitDividerWidth}px ${100 - share}fr` }}
    >
      {paneView(0, panes[0])}
      <div
        className="zantro-canvas-divider"
        role="separator"
        aria-orientation="vertical"
        aria-label="Resize canvas panes"
        aria-valuemin={minSplitShare}
        aria-valuemax={maxSplitShare}
        aria-valuenow={Math.round(share)}
        tabIndex={0}
        onKeyDown={onDividerKey}
        onDoubleClick={() => setShare(defaultSplitShare)}
        onPointerDown={onDividerDown}
        onPointerMove={(event) => {
          if (divider.current?.pointerId === event.pointerId) setShareFromPointer(event.clientX);
        }}
        onPointerUp={() => {
          divider.current = null;
        }}
        onLostPointerCapture={() => {
          divider.current = null;
        }}
      />
      {paneView(1, panes[1])}
    </div>
  );
}
