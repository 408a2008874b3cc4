// The selection gestures of one canvas: marker clicks, the rectangle and
// the polygon (lasso). Points and card centres are taken relative to the
// surface from the boxes on screen, so scrolling and card sizes need no
// separate account. Cards far off screen are not drawn; their centres come
// from their stored places.
import { useCallback, useEffect, useRef, useState, type KeyboardEvent, type PointerEvent, type RefObject } from "react";
import type { SelectionMode } from "../selection/SelectionToolbar";
import { idsInPolygon, idsInRectangle, lassoClick, selectionRectangle, type Point } from "./canvasGeometry";

export type CanvasGesture =
  | { kind: "rectangle"; start: Point; end: Point; additive: boolean; pointerId: number }
  | { kind: "lasso"; corners: Point[]; pointer: Point | null; additive: boolean };

export interface CanvasSelectionInputs {
  surface: RefObject<HTMLDivElement | null>;
  mode: SelectionMode;
  /** Changing the canvas shown drops the gesture (the caller drops the selection). */
  canvasId: string;
  selected: ReadonlySet<string>;
  setSelected(ids: ReadonlySet<string>): void;
  closeMenu(): void;
  /** Centres of the cards that are not drawn, by card id. */
  undrawnCentres?(): ReadonlyMap<string, Point>;
}

function cardCentres(surface: HTMLElement, undrawn: ReadonlyMap<string, Point> | undefined): Map<string, Point> {
  const origin = surface.getBoundingClientRect();
  const centres = new Map<string, Point>(undrawn);
  for (const element of surface.querySelectorAll<HTMLElement>(":scope > [data-canvas-card-id]")) {
    const box = element.getBoundingClientRect();
    centres.set(element.getAttribute("data-canvas-card-id") ?? "", {
      x: box.left - origin.left + box.width / 2,
      y: box.top - origin.top + box.height / 2,
    });
  }
  return centres;
}

function surfacePoint(surface: HTMLElement, event: { clientX: number; clientY: number }): Point {
  const origin = surface.getBoundingClientRect();
  return { x: event.clientX - origin.left, y: event.clientY - origin.top };
}

export function useCanvasSelection({ surface, mode, canvasId, selected, setSelected, closeMenu, undrawnCentres }: CanvasSelectionInputs) {
  const [gesture, setGesture] = useState<CanvasGesture | null>(null);
  const latest = useRef({ gesture, selected, setSelected, undrawnCentres });
  latest.current = { gesture, selected, setSelected, undrawnCentres };

  useEffect(() => setGesture(null), [mode, canvasId]);

  const finish = useCallback((ids: string[], additive: boolean) => {
    const { selected: before, setSelected: apply } = latest.current;
    apply(new Set(additive ? [...before, ...ids] : ids));
    setGesture(null);
  }, []);

  const closeLasso = useCallback(
    (corners: readonly Point[], additive: boolean) => {
      const element = surface.current;
      // Two corners enclose nothing: the polygon stays open.
      if (!element || corners.length < 3) return;
      finish(idsInPolygon(cardCentres(element, latest.current.undrawnCentres?.()), corners), additive);
    },
    [finish, surface],
  );

  const onPointerDownCapture = (event: PointerEvent<HTMLDivElement>) => {
    const element = surface.current;
    if (mode === "pointer" || event.button !== 0 || !element) return;
    // Gestures own the press: cards are neither dragged nor opened.
    event.stopPropagation();
    event.preventDefault();
    closeMenu();
    element.focus({ preventScroll: true });
    const point = surfacePoint(element, event);
    if (mode === "marker") {
      const card = (event.target as Element).closest?.("[data-canvas-card-id]");
      const id = card?.parentElement === element ? card.getAttribute("data-canvas-card-id") : null;
      if (!id) return;
      const next = new Set(selected);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      setSelected(next);
      return;
    }
    if (mode === "rectangle") {
      try {
        element.setPointerCapture(event.pointerId);
      } catch {
        // A synthetic pointer cannot be captured; the gesture still works inside the surface.
      }
      setGesture({ kind: "rectangle", start: point, end: point, additive: event.shiftKey, pointerId: event.pointerId });
      return;
    }
    const current = gesture?.kind === "lasso" ? gesture : { kind: "lasso" as const, corners: [], pointer: null, additive: event.shiftKey };
    const step = lassoClick(current.corners, point);
    if (step.closed) closeLasso(step.corners, current.additive);
    else setGesture({ ...current, corners: step.corners, pointer: point });
  };

  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    const element = surface.current;
    if (!element || !gesture) return;
    const point = surfacePoint(element, event);
    if (gesture.kind === "rectangle" && event.pointerId === gesture.pointerId) setGesture({ ...gesture, end: point });
    else if (gesture.kind === "lasso" && gesture.corners.length > 0) setGesture({ ...gesture, pointer: point });
  };

  const onPointerUp = (event: PointerEvent<HTMLDivElement>) => {
    const element = surface.current;
    if (!element || gesture?.kind !== "rectangle" || event.pointerId !== gesture.pointerId) return;
    const rectangle = selectionRectangle(gesture.start, surfacePoint(element, event));
    if (!rectangle) {
      setGesture(null);
      return;
    }
    finish(idsInRectangle(cardCentres(element, undrawnCentres?.()), rectangle), gesture.additive);
  };

  const onLostPointerCapture = () => {
    if (latest.current.gesture?.kind === "rectangle") setGesture(null);
  };

  const onClickCapture = (event: { stopPropagation(): void; preventDefault(): void }) => {
    if (mode === "pointer") return;
    event.stopPropagation();
    event.preventDefault();
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key === "Escape") {
      event.preventDefault();
      if (gesture) setGesture(null);
      else if (selected.size > 0) setSelected(new Set());
    } else if (event.key === "Enter" && gesture?.kind === "lasso") {
      event.preventDefault();
      closeLasso(gesture.corners, gesture.additive);
    }
  };

  return {
    gesture,
    handlers: { onPointerDownCapture, onPointerMove, onPointerUp, onLostPointerCapture, onClickCapture, onKeyDown },
  };
}
