// Where an item menu opens: at the pointer, but never so close to the
// window's right or bottom edge that its 230 × 380 px box would leave it.
export const cardMenuMargin = 8;
export const cardMenuWidthRoom = 230;
export const cardMenuHeightRoom = 380;

export function clampCardMenu(x: number, y: number, width: number, height: number): { x: number; y: number } {
  const clamp = (value: number, room: number, size: number) =>
    Math.max(cardMenuMargin, Math.min(value, size - room));
  return { x: clamp(x, cardMenuWidthRoom, width), y: clamp(y, cardMenuHeightRoom, height) };
}

/** Item drags carry the item id under this type and as plain text. */
export const itemDragType = "application/x-vorlix-zantro-item";
