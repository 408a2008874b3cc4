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
