// Slot finding for docked panels: the free place nearest to where a panel
// wants to sit in a zone, never overlapping the panels placed before it.

export interface DockRect {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface DockArea {
  width: number;
  height: number;
}

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

function overlaps(a: DockRect, b: DockRect, gap: number): boolean {
  return (
    a.left < b.left + b.width + gap &&
    a.left + a.width + gap > b.left &&
    a.top < b.top + b.height + gap &&
    a.top + a.height + gap > b.top
  );
}

/**
 * The slot for a wanted rectangle in an area already holding `placed`:
 * candidates are the wanted corner, the area's edges and the edges of every
 * placed rectangle; the free one that ends inside the area and lies nearest
 * the wanted corner wins. When nothing is free the panel goes to the left
 * edge below the lowest one (the zone scrolls).
 */
export function dockPlacement(wanted: DockRect, area: DockArea, placed: readonly DockRect[], gap = 0): DockRect {
  const w = clamp(wanted.width, 0, area.width);
  const h = area.height === 0 ? wanted.height : clamp(wanted.height, 0, area.height);
  const x0 = clamp(wanted.left, 0, area.width - w);
  const y0 = clamp(wanted.top, 0, Math.max(0, area.height - h));

  const lefts = new Set([x0, 0]);
  const tops = new Set([y0, 0]);
  for (const rect of placed) {
    lefts.add(rect.left + rect.width + gap);
    lefts.add(rect.left - w - gap);
    tops.add(rect.top + rect.height + gap);
    tops.add(rect.top - h - gap);
  }

  const candidates: DockRect[] = [];
  for (const left of lefts) {
    if (left < 0 || left + w > area.width) continue;
    for (const top of tops) {
      if (top >= 0) candidates.push({ left, top, width: w, height: h });
    }
  }
  const inside = (rect: DockRect) => (rect.top + h <= area.height ? 0 : 1);
  const distance = (rect: DockRect) => Math.abs(rect.left - x0) + Math.abs(rect.top - y0);
  candidates.sort((a, b) => inside(a) - inside(b) || distance(a) - distance(b) || a.top - b.top || a.left - b.left);

  const free = candidates.find((candidate) => !placed.some((rect) => overlaps(candidate, rect, gap)));
  if (free) return free;
  const lowest = placed.reduce((bottom, rect) => Math.max(bottom, rect.top + rect.height + gap), 0);
  return { left: 0, top: lowest, width: w, height: h };
}

/** Panels that take the whole height of an upper zone, whatever their stored height. */
export const compactUpperDock: ReadonlySet<string> = new Set([
  "selection",
  "search",
  "data-gateway",
  "counter",
  "currency",
  "agent-wallets",
  "plugin:ai-analysis",
  "tool-gateway",
  "plugin:agent-browser",
  "plugin:ai-builder",
  "ai-terminal",
]);

export function isFullHeightInZone(id: string, zone: string): boolean {
  return (zone === "upper-left" || zone === "upper-right") && compactUpperDock.has(id);
}
