// Pointer, key and wheel handling of the File Box entries area: the
// selection marquee (with edge scrolling while it is drawn), Ctrl+A, Escape,
// and a wheel that scrolls only the area, never the canvas underneath.
import { useEffect, useRef, useState, type KeyboardEvent, type PointerEvent } from "react";
import { rectsIntersect, selectionRect, type Point, type Rect } from "./fileBoxSelection";

const edgeZonePx = 24;
const edgeStepPx = 10;
const wheelLinePx = 16;

export interface EntriesAreaInputs {
  area: HTMLElement | null;
  busy: boolean;
  selection: string[];
  allPaths(): string[];
  setSelection(paths: string[]): void;
}

interface Marquee {
  pointerId: number;
  start: Point;
  client: Point;
  base: string[];
  before: string[];
  shown: string[] | null;
}

const sameRect = (a: Rect, b: Rect) => a.x === b.x && a.y === b.y && a.width === b.width && a.height === b.height;
const samePaths = (a: string[], b: string[] | null) => b !== null && a.length === b.length && a.every((path, index) => path === b[index]);

function contentPoint(area: HTMLElement, clientX: number, clientY: number): Point {
  const box = area.getBoundingClientRect();
  const x = clientX - box.left + area.scrollLeft;
  const y = clientY - box.top + area.scrollTop;
  return { x: Math.max(0, Math.min(area.scrollWidth, x)), y: Math.max(0, Math.min(area.scrollHeight, y)) };
}

function entriesWithin(area: HTMLElement, rect: Rect): string[] {
  const box = area.getBoundingClientRect();
  const hits: string[] = [];
  for (const element of area.querySelectorAll<HTMLElement>("[data-file-box-path]")) {
    const entryBox = element.getBoundingClientRect();
    const entryRect = {
      x: entryBox.left - box.left + area.scrollLeft,
      y: entryBox.top - box.top + area.scrollTop,
      width: entryBox.width,
      height: entryBox.height,
    };
    if (rectsIntersect(rect, entryRect)) hits.push(element.dataset.fileBoxPath!);
  }
  return hits;
}

const blocksMarquee = ".zantro-file-box-entry, button, input, select";

export function useEntriesArea({ area, busy, selection, allPaths, setSelection }: EntriesAreaInputs) {
  const marqueeRef = useRef<Marquee | null>(null);
  const [rect, setRect] = useState<Rect | null>(null);

  const update = () => {
    const marquee = marqueeRef.current;
    if (!marquee || !area) return;
    const next = selectionRect(marquee.start, contentPoint(area, marquee.client.x, marquee.client.y));
    // Unchanged frames change nothing, so a still pointer costs no rendering.
    setRect((current) => (current && sameRect(current, next) ? current : next));
    const hits = entriesWithin(area, next);
    const base = new Set(marquee.base);
    const selected = [...marquee.base, ...hits.filter((path) => !base.has(path))];
    if (!samePaths(selected, marquee.shown)) {
      marquee.shown = selected;
      setSelection(selected);
    }
  };
  const updateRef = useRef(update);
  updateRef.current = update;

  const end = () => {
    marqueeRef.current = null;
    setRect(null);
  };

  // Edge scrolling: every frame while the marquee is drawn.
  useEffect(() => {
    if (!rect || !area) return;
    const frame = window.requestAnimationFrame(() => {
      const marquee = marqueeRef.current;
      if (!marquee) return;
      const box = area.getBoundingClientRect();
      let dx = 0;
      let dy = 0;
      if (marquee.client.x < box.left + edgeZonePx) dx = -edgeStepPx;
      else if (marquee.client.x > box.right - edgeZonePx) dx = edgeStepPx;
      if (marquee.client.y < box.top + edgeZonePx) dy = -edgeStepPx;
      else if (marquee.client.y > box.bottom - edgeZonePx) dy = edgeStepPx;
      if (dx !== 0 || dy !== 0) {
        area.scrollLeft += dx;
        area.scrollTop += dy;
      }
      updateRef.current();
    });
    return () => window.cancelAnimationFrame(frame);
  }, [rect, area]);

  // The wheel must not reach the canvas, which would scroll or zoom under the panel.
  useEffect(() => {
    if (!area) return;
    const onWheel = (event: WheelEvent) => {
      if (event.ctrlKey || event.metaKey) return;
      event.preventDefault();
      event.stopPropagation();
      const unitX = event.deltaMode === 1 ? wheelLinePx : event.deltaMode === 2 ? area.clientWidth : 1;
      const unitY = event.deltaMode === 1 ? wheelLinePx : event.deltaMode === 2 ? area.clientHeight : 1;
      let dx = event.deltaX * unitX;
      let dy = event.deltaY * unitY;
      if (event.shiftKey && dx === 0) {
        dx = dy;
        dy = 0;
      }
      area.scrollLeft += dx;
      area.scrollTop += dy;
    };
    area.addEventListener("wheel", onWheel, { passive: false });
    return () => area.removeEventListener("wheel", onWheel);
  }, [area]);

  const onPointerDown = (event: PointerEvent<HTMLElement>) => {
    if (event.button !== 0 || busy || !area) return;
    if ((event.target as Element).closest(blocksMarquee)) return;
    const additive = event.ctrlKey || event.metaKey || event.shiftKey;
    marqueeRef.current = {
      pointerId: event.pointerId,
      start: contentPoint(area, event.clientX, event.clientY),
      client: { x: event.clientX, y: event.clientY },
      base: additive ? selection : [],
      before: selection,
      shown: null,
    };
    area.setPointerCapture?.(event.pointerId);
    area.focus({ preventScroll: true });
    event.preventDefault();
    update();
  };

  const onPointerMove = (event: PointerEvent<HTMLElement>) => {
    const marquee = marqueeRef.current;
    if (!marquee || marquee.pointerId !== event.pointerId) return;
    marquee.client = { x: event.clientX, y: event.clientY };
    update();
  };

  const onPointerUp = (event: PointerEvent<HTMLElement>) => {
    if (marqueeRef.current?.pointerId === event.pointerId) end();
  };

  const onPointerCancel = (event: PointerEvent<HTMLElement>) => {
    const marquee = marqueeRef.current;
    if (!marquee || marquee.pointerId !== event.pointerId) return;
    setSelection(marquee.before);
    end();
  };

  const onKeyDown = (event: KeyboardEvent<HTMLElement>) => {
    if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === "a") {
      if ((event.target as Element).closest("input, select")) return;
      event.preventDefault();
      if (!busy) setSelection(allPaths());
      return;
    }
    if (event.key === "Escape") {
      // Clearing something is this Escape's whole job; only an Escape with
      // nothing to clear goes on to the floating frame, which closes.
      if (!marqueeRef.current && selection.length === 0) return;
      event.preventDefault();
      event.stopPropagation();
      end();
      setSelection([]);
    }
  };

  return { rect, handlers: { onPointerDown, onPointerMove, onPointerUp, onPointerCancel, onKeyDown } };
}
