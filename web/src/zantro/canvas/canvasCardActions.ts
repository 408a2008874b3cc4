// Card placement on canvases as plain document transforms. Each returns the
// same document object when nothing changes, so the update leaves no undo
// step behind.
import type { CanvasCard, ProjectCanvas, ProjectState, ZantroItem } from "../projectDocument";

export interface CanvasPosition {
  x: number;
  y: number;
}

const kindObjectTypes: Readonly<Record<string, CanvasCard["objectType"]>> = {
  case: "case",
  grid4: "grid",
  grid9: "grid",
  grid16: "grid",
  layout: "grid",
  suitcase: "suitcase",
  album: "album",
};

export function objectTypeFor(item: ZantroItem): CanvasCard["objectType"] {
  const kind = item.vorlixKind;
  return typeof kind === "string" && Object.hasOwn(kindObjectTypes, kind) ? kindObjectTypes[kind] : "ordinal";
}

// New cards without a position fan out from the corner in a cycle of five.
export function defaultCardPosition(cardsOnCanvas: number): CanvasPosition {
  const step = cardsOnCanvas % 5;
  return { x: 24 + step * 28, y: 24 + step * 24 };
}

export function canvasCardId(itemId: string): string {
  return `card-${itemId}`;
}

/** Adds a card for the item on the active canvas unless that canvas already shows it. */
export function addCanvasCard(state: ProjectState, item: ZantroItem, position?: CanvasPosition): ProjectState {
  const index = state.canvas.canvases.findIndex((canvas) => canvas.id === state.canvas.activeCanvasId);
  if (index < 0) return state;
  const canvas = state.canvas.canvases[index];
  const id = canvasCardId(item.id);
  if (canvas.cards.some((card) => card.itemId === item.id || card.id === id)) return state;
  const z = canvas.topZ + 1;
  const { x, y } = position ?? defaultCardPosition(canvas.cards.length);
  const card: CanvasCard = { id, itemId: item.id, objectType: objectTypeFor(item), x, y, z, scale: 1 };
  const canvases = state.canvas.canvases.slice();
  canvases[index] = { ...canvas, topZ: z, cards: [...canvas.cards, card] };
  return { ...state, canvas: { ...state.canvas, canvases } };
}

// ---- transfers between canvases, sizes and stacking ----

export type CanvasCardAction =
  | { kind: "resize"; direction: "up" | "down" }
  | { kind: "move" | "copy"; targetCanvasId: string };

const scaleUp: Readonly<Record<CanvasCard["scale"], CanvasCard["scale"]>> = { 1: 2, 2: 4, 4: 4 };
const scaleDown: Readonly<Record<CanvasCard["scale"], CanvasCard["scale"]>> = { 1: 1, 2: 1, 4: 2 };
// The card menu's entry cycles through the sizes instead of stopping at the largest.
const scaleCycle: Readonly<Record<CanvasCard["scale"], CanvasCard["scale"]>> = { 1: 2, 2: 4, 4: 1 };

function canvasIndex(state: ProjectState, canvasId: string): number {
  return state.canvas.canvases.findIndex((canvas) => canvas.id === canvasId);
}

function replaceCanvases(state: ProjectState, changes: ReadonlyMap<number, ProjectCanvas>): ProjectState {
  const canvases = state.canvas.canvases.map((canvas, index) => changes.get(index) ?? canvas);
  return { ...state, canvas: { ...state.canvas, canvases } };
}

/** Changes the cards with the given ids on one canvas; the same document when none changed. */
export function updateCanvasCards(
  state: ProjectState,
  canvasId: string,
  cardIds: ReadonlySet<string>,
  change: (card: CanvasCard) => CanvasCard,
): ProjectState {
  const index = canvasIndex(state, canvasId);
  if (index < 0) return state;
  const canvas = state.canvas.canvases[index];
  let changed = false;
  const cards = canvas.cards.map((card) => {
    if (!cardIds.has(card.id)) return card;
    const next = change(card);
    if (next.x === card.x && next.y === card.y && next.z === card.z && next.scale === card.scale) return card;
    changed = true;
    return next;
  });
  if (!changed) return state;
  return replaceCanvases(state, new Map([[index, { ...canvas, cards }]]));
}

/** The menu's resize entry: 1 → 2 → 4 → 1. */
export function cycleCardScale(state: ProjectState, canvasId: string, cardId: string): ProjectState {
  return updateCanvasCards(state, canvasId, new Set([cardId]), (card) => ({ ...card, scale: scaleCycle[card.scale] ?? 1 }));
}

/** Puts a card above every other card of its canvas. */
export function bringCardToFront(state: ProjectState, canvasId: string, cardId: string): ProjectState {
  const index = canvasIndex(state, canvasId);
  if (index < 0) return state;
  const canvas = state.canvas.canvases[index];
  if (!canvas.cards.some((card) => card.id === cardId)) return state;
  const z = canvas.topZ + 1;
  const cards = canvas.cards.map((card) => (card.id === cardId ? { ...card, z } : card));
  return replaceCanvases(state, new Map([[index, { ...canvas, topZ: z, cards }]]));
}

/** Takes cards off a canvas; the same document when none of them was on it. */
export function removeCanvasCards(state: ProjectState, canvasId: string, cardIds: ReadonlySet<string>): ProjectState {
  const index = canvasIndex(state, canvasId);
  if (index < 0) return state;
  const canvas = state.canvas.canvases[index];
  const cards = canvas.cards.filter((card) => !cardIds.has(card.id));
  if (cards.length === canvas.cards.length) return state;
  return replaceCanvases(state, new Map([[index, { ...canvas, cards }]]));
}

/** Resizes, moves or copies the selected cards of a canvas. */
export function applyCanvasCardAction(
  state: ProjectState,
  sourceCanvasId: string,
  cardIds: ReadonlySet<string>,
  action: CanvasCardAction,
): ProjectState {
  if (action.kind === "resize") {
    const steps = action.direction === "up" ? scaleUp : scaleDown;
    return updateCanvasCards(state, sourceCanvasId, cardIds, (card) => ({ ...card, scale: steps[card.scale] ?? card.scale }));
  }
  const sourceIndex = canvasIndex(state, sourceCanvasId);
  const targetIndex = canvasIndex(state, action.targetCanvasId);
  if (sourceIndex < 0 || targetIndex < 0 || sourceIndex === targetIndex) return state;
  const source = state.canvas.canvases[sourceIndex];
  const target = state.canvas.canvases[targetIndex];
  const takenItems = new Set(target.cards.map((card) => card.itemId));
  const takenIds = new Set(target.cards.map((card) => card.id));
  const moving: CanvasCard[] = [];
  for (const card of [...source.cards].filter((card) => cardIds.has(card.id)).sort((a, b) => a.z - b.z)) {
    if (takenItems.has(card.itemId) || takenIds.has(card.id)) continue;
    takenItems.add(card.itemId);
    takenIds.add(card.id);
    moving.push(card);
  }
  if (moving.length === 0) return state;
  const appended = moving.map((card, order) => ({ ...card, z: target.topZ + order + 1 }));
  const changes = new Map<number, ProjectCanvas>([
    [targetIndex, { ...target, topZ: target.topZ + moving.length, cards: [...target.cards, ...appended] }],
  ]);
  if (action.kind === "move") {
    const gone = new Set(moving);
    changes.set(sourceIndex, { ...source, cards: source.cards.filter((card) => !gone.has(card)) });
  }
  return replaceCanvases(state, changes);
}

/**
 * A card dragged from one canvas and released over another. The card goes
 * back to where the drag began first, so a refused transfer leaves it there.
 */
export function dropCardOnCanvas(
  state: ProjectState,
  sourceCanvasId: string,
  targetCanvasId: string,
  cardId: string,
  drop: CanvasPosition,
  origin: CanvasPosition,
  kind: "move" | "copy",
): ProjectState {
  if (sourceCanvasId === targetCanvasId || canvasIndex(state, targetCanvasId) < 0) return state;
  const restored = updateCanvasCards(state, sourceCanvasId, new Set([cardId]), (card) => ({ ...card, x: origin.x, y: origin.y }));
  const transferred = applyCanvasCardAction(restored, sourceCanvasId, new Set([cardId]), { kind, targetCanvasId });
  if (transferred === restored) return restored;
  return updateCanvasCards(transferred, targetCanvasId, new Set([cardId]), (card) => ({ ...card, x: drop.x, y: drop.y }));
}
