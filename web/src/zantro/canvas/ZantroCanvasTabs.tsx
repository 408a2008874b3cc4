// The tab row of a canvas pane: one tab per canvas (double-click renames),
// close buttons with a confirmation for canvases that hold cards, and the
// add button.
import { useState, type ReactNode } from "react";
import type { ProjectState } from "../projectDocument";
import { updateProjectState } from "../zantroState";
import { addCanvas, closeCanvas, closeConfirmation, maxCanvases, renameCanvas, setActiveCanvas } from "./canvasSplitView";

export interface ZantroCanvasTabsProps {
  state: ProjectState;
  selectedCanvasId?: string;
  onSelect?(canvasId: string): void;
  /** Controls placed after the add button (the split toggle). */
  extraControls?: ReactNode;
}

export function ZantroCanvasTabs({ state, selectedCanvasId, onSelect, extraControls }: ZantroCanvasTabsProps) {
  const { canvases } = state.canvas;
  const selectedId = selectedCanvasId ?? state.canvas.activeCanvasId;
  const [editing, setEditing] = useState<{ id: string; text: string } | null>(null);
  const choose = (canvasId: string) => {
    if (onSelect) onSelect(canvasId);
    else updateProjectState((document) => setActiveCanvas(document, canvasId));
  };
  const finishEditing = (save: boolean) => {
    if (!editing) return;
    setEditing(null);
    if (save) updateProjectState((document) => renameCanvas(document, editing.id, editing.text));
  };
  const close = (canvasId: string) => {
    const canvas = canvases.find((entry) => entry.id === canvasId);
    if (!canvas) return;
    if (canvas.cards.length > 0 && !window.confirm(closeConfirmation(canvas.name))) return;
    updateProjectState((document) => closeCanvas(document, canvasId));
  };
  const full = canvases.length >= maxCanvases;
  return (
    <div className="zantro-canvas-tabs" role="tablist">
      {canvases.map((canvas) => (
        <div
          key={canvas.id}
          className="zantro-canvas-tab"
          role="tab"
          aria-selected={canvas.id === selectedId}
          data-canvas-tab={canvas.id}
          title="Double-click to rename"
          onClick={() => choose(canvas.id)}
          onDoubleClick={() => setEditing({ id: canvas.id, text: canvas.name })}
        >
          {editing?.id === canvas.id ? (
            <input
              autoFocus
              className="zantro-canvas-tab-input"
              aria-label="Canvas name"
              value={editing.text}
              onChange={(event) => setEditing({ id: canvas.id, text: event.target.value })}
              onClick={(event) => event.stopPropagation()}
              onBlur={() => finishEditing(true)}
              onKeyDown={(event) => {
                if (event.key === "Enter") finishEditing(true);
                else if (event.key === "Escape") finishEditing(false);
              }}
            />
          ) : (
            <span className="zantro-canvas-tab-name">{canvas.name}</span>
          )}
          {canvases.length > 1 && (
            <button
              type="button"
              className="zantro-canvas-tab-close"
              title="Close canvas"
              aria-label={`Close ${canvas.name}`}
              onClick={(event) => {
                event.stopPropagation();
                close(canvas.id);
              }}
              onDoubleClick={(event) => event.stopPropagation()}
            >
              ×
            </button>
          )}
        </div>
      ))}
      <button
        type="button"
        className="zantro-canvas-tab-add"
        title={full ? "Maximum 6 canvases" : "New canvas"}
        aria-label={full ? "Maximum 6 canvases" : "New canvas"}
        disabled={full}
        onClick={() => {
          const next = updateProjectState((document) => addCanvas(document));
          if (onSelect) onSelect(next.canvas.activeCanvasId);
        }}
      >
        +
      </button>
      {extraControls}
    </div>
  );
}
