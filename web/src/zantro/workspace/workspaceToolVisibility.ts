// The rules that change which panels are placed: the open and toggle rule
// behind the window events, the show and hide rule of the assistant, and the
// new placement both of them append. Pure: the caller measures whether the
// panel is on screen and reads the canvas scroll offsets.
import { agentWalletsPanelId, defaultPanelSize, type WorkspacePanelPlacement } from "./workspacePanels";

export const userControlledGateway =
  "USER_CONTROLLED_GATEWAY: Only the user can change or hide Tool Gateway / AI Settings. Explain the required change and ask the user to make it in the relevant card.";

export interface ScrollOffset {
  left: number;
  top: number;
  /** The visible height of the canvas, when known: a new panel is placed to fit in it. */
  height?: number;
}

// Room kept between a new floating panel and the visible canvas's edges.
const fitMargin = 8;

/**
 * A fresh placement for `id`, cascading by how many other panels are placed:
 * floating on the canvas (the agent wallets panel docks at the upper right).
 */
export function newPlacement(
  id: string,
  list: readonly WorkspacePanelPlacement[],
  scroll: ScrollOffset,
): WorkspacePanelPlacement {
  const step = list.filter((placement) => placement.id !== id).length % 5;
  // The cascade moves up where the panel would otherwise run past the bottom
  // of the visible canvas (a small window, or the third or fourth panel).
  let down = 48 + step * 30;
  if (scroll.height) {
    const room = scroll.height - defaultPanelSize(id, "floating").height - fitMargin;
    down = Math.max(fitMargin, Math.min(down, room));
  }
  return {
    id,
    mode: id === agentWalletsPanelId ? "upper-right" : "float",
    x: scroll.left + 48 + step * 32,
    y: scroll.top + down,
    canvasPosition: true,
  };
}

export interface OpenRuleResult {
  list: WorkspacePanelPlacement[];
  showCanvasRow: boolean;
  scrollIntoView: string | null;
}

function withoutCollapsed(placement: WorkspacePanelPlacement): WorkspacePanelPlacement {
  const { collapsed: _collapsed, ...rest } = placement;
  return rest;
}

/**
 * What opening (or toggling) panel `id` does, given whether it is on screen
 * right now. A panel that is placed but off screen (its zone hidden or
 * scrolled away) comes back as a new floating panel.
 */
export function applyOpenRule(
  list: readonly WorkspacePanelPlacement[],
  id: string,
  toggle: boolean,
  visible: boolean,
  scroll: ScrollOffset,
): OpenRuleResult {
  const index = list.findIndex((placement) => placement.id === id);
  const current = index >= 0 ? list[index] : undefined;
  const replaced = (placement: WorkspacePanelPlacement) => list.map((entry, at) => (at === index ? placement : entry));
  const removed = () => list.filter((_, at) => at !== index);

  if (current?.mode === "canvas-top") {
    return {
      list: toggle && visible ? removed() : replaced(withoutCollapsed(current)),
      showCanvasRow: true,
      scrollIntoView: null,
    };
  }
  if (current && id.startsWith("plugin:") && current.mode !== "float") {
    const collapse = toggle && visible ? !current.collapsed : false;
    const next = withoutCollapsed(current);
    return { list: replaced(collapse ? { ...next, collapsed: true } : next), showCanvasRow: false, scrollIntoView: id };
  }
  if (visible) return { list: toggle ? removed() : list.slice(), showCanvasRow: false, scrollIntoView: null };
  const rest = removed();
  return { list: [...rest, newPlacement(id, rest, scroll)], showCanvasRow: false, scrollIntoView: null };
}

export type VisibilityChange = { list: WorkspacePanelPlacement[] } | { error: string };

/**
 * The assistant's show and hide rule. Hiding folds canvas-top panels and
 * docked package panels to their heading; everything else is removed.
 */
export function workspaceToolVisibility(
  list: readonly WorkspacePanelPlacement[],
  id: string,
  visible: boolean,
  makePlacement: (id: string, list: readonly WorkspacePanelPlacement[]) => WorkspacePanelPlacement,
): VisibilityChange {
  const refused = checkUserControlled(id);
  if (refused) return { error: refused };
  const index = list.findIndex((placement) => placement.id === id);
  if (visible) {
    if (index < 0) return { list: [...list, makePlacement(id, list)] };
    return { list: list.map((entry, at) => (at === index ? withoutCollapsed(entry) : entry)) };
  }
  if (index < 0) return { list: list.slice() };
  const placement = list[index];
  if (placement.mode === "canvas-top" || (id.startsWith("plugin:") && placement.mode !== "float")) {
    return { list: list.map((entry, at) => (at === index ? { ...entry, collapsed: true as const } : entry)) };
  }
  return { list: list.filter((_, at) => at !== index) };
}

/** The refusal the assistant's visibility tool runs before it looks the panel up. */
export function checkUserControlled(id: string): string | null {
  return id === "tool-gateway" ? userControlledGateway : null;
}

/** Throws the user-controlled text for the Tool Gateway; nothing for any other panel. */
export function assertToolNotUserControlled(id: string): void {
  const refused = checkUserControlled(id);
  if (refused) throw new Error(refused);
}

/** The show and hide rule as a list change; throws for the Tool Gateway. */
export function applyToolVisibility(
  list: readonly WorkspacePanelPlacement[],
  id: string,
  visible: boolean,
  makePlacement: (id: string, list: readonly WorkspacePanelPlacement[]) => WorkspacePanelPlacement,
): WorkspacePanelPlacement[] {
  const change = workspaceToolVisibility(list, id, visible, makePlacement);
  if ("error" in change) throw new Error(change.error);
  return change.list;
}
