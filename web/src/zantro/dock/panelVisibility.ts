// The on-screen test behind the open rule, the menu's check marks and the
// workspace handle: a panel is on screen when its frame has a box that shows
// inside its canvas, else its zone, else the workspace frame. Measured, not
// remembered: a docked panel in a hidden zone is not on screen.
import { rectOverlaps } from "./canvasToolGeometry";

/** The frame of panel `id` in the workspace (ids may hold characters a selector would need escaped). */
export function panelFrame(workspace: HTMLElement, id: string): HTMLElement | null {
  for (const element of workspace.querySelectorAll<HTMLElement>("[data-zantro-tool]")) {
    if (element.getAttribute("data-zantro-tool") === id) return element;
  }
  return null;
}

export function isPanelOnScreen(workspace: HTMLElement | null, id: string): boolean {
  if (!workspace) return false;
  const element = panelFrame(workspace, id);
  if (!element || element.getClientRects().length === 0) return false;
  const parent = element.parentElement;
  const container =
    parent?.closest<HTMLElement>(".zantro-canvas") ?? parent?.closest<HTMLElement>("[data-zantro-dock]") ?? workspace;
  return rectOverlaps(element.getBoundingClientRect(), container.getBoundingClientRect());
}

/** The ids of `ids` whose panels are on screen, in the given order. */
export function panelsOnScreen(workspace: HTMLElement | null, ids: readonly string[]): string[] {
  return ids.filter((id) => isPanelOnScreen(workspace, id));
}
