// Geometry of a canvas: card boxes, which cards are drawn, how large the
// surface must be, where drops and drags land, and the selection tests of
// the rectangle and polygon gestures. Plain functions, no DOM.
import type { CanvasCard, ProjectCanvas, ProjectState } from "../projectDocument";

export const cardBaseWidth = 180;
export const cardBaseHeight = 220;
export const cardMetaRowHeight = 52;
export const surfaceRoomRight = 800;
export const surfaceRoomBelow = 600;
/** Dropped and dragged cards keep this far from the surface's top-left corner. */
export const minCardCoordinate = 8;
/** A drop centres the card under the pointer. */
export const dropOffsetX = cardBaseWidth / 2;
export const dropOffsetY = cardBaseHeight / 2;
/** Rectangles thinner than this select nothing (a plain click). */
export const minRectangleSize = 3;
/** Polygon corners closer than this to the last one are not added. */
export const lassoMinStep = 2;
/** A click this close to the first corner closes the polygon. */
export const lassoCloseDistance = 12;

export interface Point {
  x: number;
  y: number;
}

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

export function cardBox(card: Pick<CanvasCard, "x" | "y" | "scale">): Box {
  return { left: card.x, top: card.y, width: cardBaseWidth * card.scale, height: cardBaseHeight * card.scale };
}

/**
 * The part of the surface whose cards are drawn: what the viewport shows and
 * one viewport beyond it on every side. The scroll position is taken in steps
 * of a quarter viewport, so scrolling a little draws nothing new.
 */
export function drawWindow(scroll: { left: number; top: number }, viewport: { width: number; height: number }): Box {
  const width = Math.max(1, viewport.width);
  const height = Math.max(1, viewport.height);
  const stepX = width / 4;
  const stepY = height / 4;
  const left = Math.floor(scroll.left / stepX) * stepX - width;
  const top = Math.floor(scroll.top / stepY) * stepY - height;
  return { left, top, width: width * 3 + stepX, height: height * 3 + stepY };
}

export function cardMeetsBox(card: Pick<CanvasCard, "x" | "y" | "scale">, box: Box): boolean {
  const own = cardBox(card);
  return (
    own.left < box.left + box.width && own.left + own.width > box.left && own.top < box.top + box.height && own.top + own.height > box.top
  );
}

/** The centre of a card, relative to the surface, from its stored place. */
export function cardCentre(card: Pick<CanvasCard, "x" | "y" | "scale">): Point {
  const box = cardBox(card);
  return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
}

export function draftPreviewSize(scale: number): number {
  return Math.max(1, Math.min(cardBaseWidth * scale, cardBaseHeight * scale - 42));
}

/** Every item that a draft holds as a member; such items stay off every canvas. */
export function draftMemberIds(state: ProjectState): Set<string> {
  const members = new Set<string>();
  for (const draft of Object.values(state.drafts)) {
    if (!Array.isArray(draft?.itemIds)) continue;
    for (const id of draft.itemIds) members.add(id);
  }
  return members;
}

/** The cards a canvas draws: item and its source present, not a draft member. */
export function drawnCards(state: ProjectState, canvas: ProjectCanvas, members = draftMemberIds(state)): CanvasCard[] {
  const sourceIds = new Set(state.sources.map((source) => source.id));
  return canvas.cards.filter((card) => {
    const item = Object.hasOwn(state.items, card.itemId) ? state.items[card.itemId] : undefined;
    return item !== undefined && sourceIds.has(item.sourceId) && !members.has(card.itemId);
  });
}

export function surfaceSize(viewport: { width: number; height: number }, cards: readonly CanvasCard[]): { width: number; height: number } {
  let right = 0;
  let bottom = 0;
  for (const card of cards) {
    right = Math.max(right, card.x + cardBaseWidth * card.scale);
    bottom = Math.max(bottom, card.y + cardBaseHeight * card.scale);
  }
  return {
    width: Math.max(viewport.width + surfaceRoomRight, right + surfaceRoomRight),
    height: Math.max(viewport.height + surfaceRoomBelow, bottom + surfaceRoomBelow),
  };
}

/** Where a dropped item lands: centred under the pointer, never nearer the corner than 8 px. */
export function dropPosition(pointer: Point, canvasBox: Pick<Box, "left" | "top">, scroll: { left: number; top: number }): Point {
  return {
    x: Math.max(minCardCoordinate, pointer.x - canvasBox.left + scroll.left - dropOffsetX),
    y: Math.max(minCardCoordinate, pointer.y - canvasBox.top + scroll.top - dropOffsetY),
  };
}

/** Where a dragged card goes: the pointer less its grab offset inside the card. */
export function dragPosition(
  pointer: Point,
  canvasBox: Pick<Box, "left" | "top">,
  scroll: { left: number; top: number },
  grab: Point,
): Point {
  return {
    x: Math.max(minCardCoordinate, pointer.x - canvasBox.left + scroll.left - grab.x),
    y: Math.max(minCardCoordinate, pointer.y - canvasBox.top + scroll.top - grab.y),
  };
}

export function boxContains(box: Box, point: Point): boolean {
  return point.x >= box.left && point.x <= box.left + box.width && point.y >= box.top && point.y <= box.top + box.height;
}

/** The rectangle spanned by two corners, or null when it is a click rather than a gesture. */
export function selectionRectangle(start: Point, end: Point): Box | null {
  const width = Math.abs(end.x - start.x);
  const height = Math.abs(end.y - start.y);
  if (width < minRectangleSize || height < minRectangleSize) return null;
  return { left: Math.min(start.x, end.x), top: Math.min(start.y, end.y), width, height };
}

/** Even-odd ray test. */
export function pointInPolygon(point: Point, corners: readonly Point[]): boolean {
  let inside = false;
  for (let i = 0, j = corners.length - 1; i < corners.length; j = i++) {
    const a = corners[i];
    const b = corners[j];
    if (a.y > point.y !== b.y > point.y && point.x < ((b.x - a.x) * (point.y - a.y)) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside;
}

export type LassoStep = { corners: Point[]; closed: boolean };

/** A click of the polygon gesture: adds a corner, ignores a tiny step, or closes the polygon. */
export function lassoClick(corners: readonly Point[], point: Point): LassoStep {
  const last = corners[corners.length - 1];
  if (last && Math.hypot(point.x - last.x, point.y - last.y) < lassoMinStep) return { corners: [...corners], closed: false };
  const first = corners[0];
  if (first && corners.length >= 3 && Math.hypot(point.x - first.x, point.y - first.y) <= lassoCloseDistance) {
    return { corners: [...corners], closed: true };
  }
  return { corners: [...corners, point], closed: false };
}

/** Ids whose centre lies inside or on the rectangle. */
export function idsInRectangle(centres: ReadonlyMap<string, Point>, rectangle: Box): string[] {
  return [...centres].filter(([, centre]) => boxContains(rectangle, centre)).map(([id]) => id);
}

export function idsInPolygon(centres: ReadonlyMap<string, Point>, corners: readonly Point[]): string[] {
  if (corners.length < 3) return [];
  return [...centres].filter(([, centre]) => pointInPolygon(centre, corners)).map(([id]) => id);
}

/** The card menu's resize entry names the size it goes to. */
export function resizeLabel(scale: number): string {
  return scale === 1 ? "Resize 2x" : scale === 2 ? "Resize 4x" : "Resize 1x";
}
