// Card placement on canvases as plain document transforms. Each returns the
// same document object when nothing changes, so the update leaves no undo
// step behind.
import type { CanvasCard, ProjectState, ZantroItem } from "../projectDocument";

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
