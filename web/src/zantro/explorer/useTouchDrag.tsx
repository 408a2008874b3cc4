// Follows one touch or pen press on an item card: it becomes a drag only
// after a clear sideways movement, shows a floating label under the finger
// and on release announces the drop for the canvas under that point.
import { useCallback, useEffect, useRef, useState, type PointerEvent as ReactPointerEvent, type ReactNode } from "react";
import type { ZantroItem } from "../projectDocument";
import { touchDragDecision, touchDragLabel, touchDropEvent, type TouchDropDetail } from "./touchDrag";

interface Press {
  item: ZantroItem;
  startX: number;
  startY: number;
  started: boolean;
  element: HTMLElement;
  pointerId: number;
}

export interface TouchDrag {
  start(event: ReactPointerEvent<HTMLElement>, item: ZantroItem): void;
  overlay: ReactNode;
}

export function useTouchDrag(select: (itemId: string) => void): TouchDrag {
  const press = useRef<Press | null>(null);
  const [label, setLabel] = useState<{ text: string; x: number; y: number } | null>(null);

  const end = useCallback(() => {
    const current = press.current;
    press.current = null;
    setLabel(null);
    if (current?.element.hasPointerCapture?.(current.pointerId)) current.element.releasePointerCapture(current.pointerId);
  }, []);

  useEffect(() => {
    const onMove = (event: PointerEvent) => {
      const current = press.current;
      if (!current || event.pointerId !== current.pointerId) return;
      if (!current.started) {
        const decision = touchDragDecision(event.clientX - current.startX, event.clientY - current.startY);
        if (decision === "abandon") {
          end();
          return;
        }
        if (decision === "wait") return;
        current.started = true;
      }
      event.preventDefault();
      setLabel({ text: touchDragLabel(current.item), x: event.clientX, y: event.clientY });
    };
    const onUp = (event: PointerEvent) => {
      const current = press.current;
      if (!current || event.pointerId !== current.pointerId) return;
      const started = current.started;
      end();
      if (!started) return;
      const detail: TouchDropDetail = { itemId: current.item.id, clientX: event.clientX, clientY: event.clientY };
      window.dispatchEvent(new CustomEvent(touchDropEvent, { detail }));
    };
    const onCancel = (event: PointerEvent) => {
      if (press.current && event.pointerId === press.current.pointerId) end();
    };
    window.addEventListener("pointermove", onMove, { passive: false });
    window.addEventListener("pointerup", onUp);
    window.addEventListener("pointercancel", onCancel);
    return () => {
      window.removeEventListener("pointermove", onMove);
      window.removeEventListener("pointerup", onUp);
      window.removeEventListener("pointercancel", onCancel);
    };
  }, [end]);

  const start = useCallback(
    (event: ReactPointerEvent<HTMLElement>, item: ZantroItem) => {
      // Presses inside the item menu belong to the menu.
      if ((event.target as Element).closest?.(".zantro-item-menu")) return;
      select(item.id);
      const element = event.currentTarget;
      press.current = { item, startX: event.clientX, startY: event.clientY, started: false, element, pointerId: event.pointerId };
      try {
        element.setPointerCapture(event.pointerId);
      } catch {
        // A pointer that already ended cannot be captured; the window listeners still see it.
      }
    },
    [select],
  );

  const overlay = label ? (
    <div className="zantro-touch-drag-label" style={{ left: label.x, top: label.y }}>
      {label.text}
    </div>
  ) : null;
  return { start, overlay };
}
