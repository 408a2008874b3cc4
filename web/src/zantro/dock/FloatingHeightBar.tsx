// The bar along the bottom edge of the floating scenario analyzer: dragging
// it changes only the frame's height (the corner stays free for the
// browser's own resize).
import { useRef } from "react";

export interface FloatingHeightBarProps {
  /** The tallest the frame may become at the moment of the drag. */
  limit(frame: HTMLElement): number;
  onHeight(width: number, height: number): void;
}

export function FloatingHeightBar({ limit, onHeight }: FloatingHeightBarProps) {
  const press = useRef<{ pointerId: number; y: number; height: number; width: number; limit: number } | null>(null);
  return (
    <div
      className="zantro-floating-height-bar"
      aria-hidden="true"
      onPointerDown={(event) => {
        const frame = event.currentTarget.closest<HTMLElement>("[data-zantro-frame]");
        if (event.button !== 0 || !frame) return;
        event.preventDefault();
        event.stopPropagation();
        press.current = {
          pointerId: event.pointerId,
          y: event.clientY,
          height: frame.offsetHeight,
          width: frame.offsetWidth,
          limit: limit(frame),
        };
        event.currentTarget.setPointerCapture?.(event.pointerId);
      }}
      onPointerMove={(event) => {
        const start = press.current;
        if (!start || start.pointerId !== event.pointerId) return;
        const height = Math.min(start.limit, Math.max(54, start.height + event.clientY - start.y));
        onHeight(Math.round(start.width), Math.round(height));
      }}
      onPointerUp={() => (press.current = null)}
      onPointerCancel={() => (press.current = null)}
      onLostPointerCapture={() => (press.current = null)}
    />
  );
}
