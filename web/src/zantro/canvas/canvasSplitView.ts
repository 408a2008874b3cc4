// The canvas tabs and the two-pane view as document and view-state
// transforms: which canvases the panes show, the divider's share, and
// adding, closing and renaming canvases.
import type { ProjectCanvas, ProjectState } from "../projectDocument";

export const maxCanvases = 6;
export const defaultSplitShare = 50;
export const minSplitShare = 20;
export const maxSplitShare = 80;
export const splitShareKeyStep = 2;

export function clampSplitShare(value: number): number {
  if (typeof value !== "number" || !Number.isFinite(value)) return defaultSplitShare;
  return Math.min(maxSplitShare, Math.max(minSplitShare, value));
}

/** The canvases of the left and the right pane. */
export function pickSplitPanes(
  canvasIds: readonly string[],
  activeId: string,
  rememberedId: string | null,
  activePane: 0 | 1,
): [string, string] {
  const first = canvasIds.includes(activeId) ? activeId : canvasIds[0];
  const second =
    rememberedId !== null && rememberedId !== first && canvasIds.includes(rememberedId)
      ? rememberedId
      : (canvasIds.find((id) => id !== first) ?? first);
  return activePane === 0 ? [first, second] : [second, first];
}

/**
 * A canvas chosen in a pane: the pane's canvas becomes the active canvas,
 * and the other pane keeps its canvas unless that was the one chosen, in
 * which case the two panes swap. Returns the canvas to remember for the
 * other pane.
 */
export function chooseInPane(panes: readonly [string, string], pane: 0 | 1, chosenId: string): string {
  const other = panes[pane === 0 ? 1 : 0];
  return other === chosenId ? panes[pane] : other;
}

export function closeConfirmation(name: string): string {
  return `Remove "${name}" and its canvas placements? Wallets, Ordinals and Drafts will remain.`;
}

function freshCanvasId(): string {
  const crypto = globalThis.crypto;
  return typeof crypto?.randomUUID === "function" ? crypto.randomUUID() : `canvas-${Date.now()}`;
}

/** Appends a new canvas and makes it active; the same document at the limit. */
export function addCanvas(state: ProjectState, id = freshCanvasId()): ProjectState {
  const { canvases } = state.canvas;
  if (canvases.length >= maxCanvases) return state;
  const canvas: ProjectCanvas = { id, name: `Canvas ${canvases.length + 1}`, topZ: 1, cards: [] };
  return { ...state, canvas: { activeCanvasId: id, canvases: [...canvases, canvas] } };
}

/** Removes a canvas and its cards; the one before it becomes active when it was. The last canvas stays. */
export function closeCanvas(state: ProjectState, canvasId: string): ProjectState {
  const { canvases, activeCanvasId } = state.canvas;
  const index = canvases.findIndex((canvas) => canvas.id === canvasId);
  if (index < 0 || canvases.length <= 1) return state;
  const rest = canvases.filter((_, at) => at !== index);
  const active = activeCanvasId === canvasId ? rest[Math.max(0, index - 1)].id : activeCanvasId;
  return { ...state, canvas: { activeCanvasId: active, canvases: rest } };
}

export function renameCanvas(state: ProjectState, canvasId: string, text: string): ProjectState {
  const name = text.trim() || "Canvas";
  const index = state.canvas.canvases.findIndex((canvas) => canvas.id === canvasId);
  if (index < 0 || state.canvas.canvases[index].name === name) return state;
  const canvases = state.canvas.canvases.slice();
  canvases[index] = { ...canvases[index], name };
  return { ...state, canvas: { ...state.canvas, canvases } };
}

export function setActiveCanvas(state: ProjectState, canvasId: string): ProjectState {
  if (state.canvas.activeCanvasId === canvasId || !state.canvas.canvases.some((canvas) => canvas.id === canvasId)) return state;
  return { ...state, canvas: { ...state.canvas, activeCanvasId: canvasId } };
}

/**
 * Runs a placement as if the given canvas were active, then restores the
 * previous active canvas: a drop on the inactive pane lands there.
 */
export function onCanvas(state: ProjectState, canvasId: string, change: (state: ProjectState) => ProjectState): ProjectState {
  const previous = state.canvas.activeCanvasId;
  const placed = change({ ...state, canvas: { ...state.canvas, activeCanvasId: canvasId } });
  if (placed.canvas.canvases === state.canvas.canvases) return state;
  return { ...placed, canvas: { ...placed.canvas, activeCanvasId: previous } };
}
