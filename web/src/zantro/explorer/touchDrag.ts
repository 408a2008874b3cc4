// The explorer's touch drag to a canvas. A finger that moves mostly
// downwards is scrolling the list; only a clear sideways movement starts a
// drag, which ends with a window event the canvases listen for.
export const touchDragThresholdPx = 10;
export const touchDropEvent = "vorlix-zantro-touch-drop";

export interface TouchDropDetail {
  itemId: string;
  clientX: number;
  clientY: number;
}

export type TouchDragDecision = "start" | "abandon" | "wait";

export function touchDragDecision(dx: number, dy: number): TouchDragDecision {
  const horizontal = Math.abs(dx);
  const vertical = Math.abs(dy);
  if (vertical >= touchDragThresholdPx && vertical > horizontal) return "abandon";
  if (horizontal < touchDragThresholdPx || horizontal <= vertical) return "wait";
  return "start";
}

/** The floating label's text: serial, else label, else name, else "Item". */
export function touchDragLabel(item: { serial: string | null; label: string; name: string | null }): string {
  return item.serial || item.label || item.name || "Item";
}
