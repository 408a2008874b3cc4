// Where the dock finds things in the workspace frame, and the names of the
// window events through which the rest of the page talks to it.

export const dockEvents = {
  open: "zantro:open-workspace-panel",
  toggle: "zantro:toggle-workspace-panel",
  closeFileBox: "zantro:close-file-box",
  request: "zantro:request-workspace-panels",
  changed: "zantro:workspace-panels-changed",
  modes: "zantro:workspace-panel-modes",
} as const;

export function zoneElement(frame: HTMLElement | null, zone: string): HTMLElement | null {
  return frame?.querySelector<HTMLElement>(`[data-zantro-dock="${zone}"]`) ?? null;
}

/** The canvas scroll container, when the canvas is drawn. */
export function canvasContainerOf(frame: HTMLElement | null): HTMLElement | null {
  return frame?.querySelector<HTMLElement>(".zantro-canvas") ?? null;
}

export function canvasScroll(frame: HTMLElement | null): { left: number; top: number; height?: number } {
  const container = canvasContainerOf(frame);
  if (!container) return { left: 0, top: 0 };
  return { left: container.scrollLeft, top: container.scrollTop, height: container.clientHeight };
}

const px = (value: string) => Number.parseFloat(value) || 0;

/**
 * A docked zone's box for the layout: its inside without scrollbars, in whole
 * pixels rounded down (so frames that fill it never run past a fractional
 * edge), and the width of the scrollbar it shows when its frames run past its
 * bottom. A scrollbar that comes and goes therefore leaves the measure as it
 * is; the layout decides where one will be.
 */
export function measureZone(element: HTMLElement): { width: number; height: number; scrollbar: number } {
  const style = getComputedStyle(element);
  const box = element.getBoundingClientRect();
  const scrolls = style.overflowY === "auto" || style.overflowY === "scroll";
  return {
    width: Math.max(0, Math.floor(box.width - px(style.borderLeftWidth) - px(style.borderRightWidth))),
    height: Math.max(0, Math.floor(box.height - px(style.borderTopWidth) - px(style.borderBottomWidth))),
    scrollbar: scrolls ? scrollbarWidth() : 0,
  };
}

let knownScrollbarWidth: number | null = null;

/** The page's classic scrollbar width; 0 where scrollbars overlay the content. */
function scrollbarWidth(): number {
  if (knownScrollbarWidth === null) {
    const probe = document.createElement("div");
    probe.style.cssText = "position:fixed;left:-200px;top:0;width:100px;height:100px;overflow:scroll;visibility:hidden";
    document.body.appendChild(probe);
    knownScrollbarWidth = probe.offsetWidth - probe.clientWidth;
    probe.remove();
  }
  return knownScrollbarWidth;
}
