// The resize handle in a docked frame's bottom-right corner: a pointer drag
// or the arrow keys change the frame's height and, where allowed, its width.
import { useRef, type KeyboardEvent, type PointerEvent as ReactPointerEvent } from "react";
import { clampHandleSize } from "./canvasToolGeometry";

export interface DockResizeHandleProps {
  title: string;
  maxHeight: number;
  maxWidth?: number;
  widthAllowed?: boolean;
  onResize(height: number, width: number): void;
}

interface Press {
  pointerId: number;
  x: number;
  y: number;
  width: number;
  height: number;
}

function frameSize(handle: HTMLElement): { width: number; height: number } {
  const frame = handle.closest<HTMLElement>("[data-zantro-frame]") ?? handle;
  return { width: frame.offsetWidth, height: frame.offsetHeight };
}

export function DockResizeHandle({ title, maxHeight, maxWidth = 1600, widthAllowed = true, onResize }: DockResizeHandleProps) {
  const press = useRef<Press | null>(null);
  const limits = { maxHeight, maxWidth };
  const apply = (wanted: { width: number; height: number }, current: { width: number }) => {
    const size = clampHandleSize(wanted, limits, current, widthAllowed);
    onResize(size.height, size.width);
  };

  const onPointerDown = (event: ReactPointerEvent<HTMLButtonElement>) => {
    if (event.button !== 0) return;
    event.preventDefault();
    event.stopPropagation();
    press.current = { pointerId: event.pointerId, x: event.clientX, y: event.clientY, ...frameSize(event.currentTarget) };
    event.currentTarget.setPointerCapture?.(event.pointerId);
  };
  const onPointerMove = (event: ReactPointerEvent<HTMLButtonElement>) => {
    const start = press.current;
    if (!start || start.pointerId !== event.pointerId) return;
    apply({ height: start.height + event.clientY - start.y, width: start.width + event.clientX - start.x }, start);
  };
  const end = (event: ReactPointerEvent<HTMLButtonElement>) => {
    if (press.current?.pointerId === event.pointerId) press.current = null;
  };
  const onKeyDown = (event: KeyboardEvent<HTMLButtonElement>) => {
    const steps: Record<string, [number, number]> = {
      ArrowUp: [0, -10],
      ArrowDown: [0, 10],
      ArrowLeft: [-10, 0],
      ArrowRight: [10, 0],
    };
    const step = steps[event.key];
    if (!step) return;
    event.preventDefault();
    if (step[0] !== 0 && !widthAllowed) return;
    const current = frameSize(event.currentTarget);
    apply({ width: current.width + step[0], height: current.height + step[1] }, current);
  };

  const both = widthAllowed;
  return (
    <button
      type="button"
      className="zantro-dock-resize-handle"
      data-zantro-resize={both ? "both" : "height"}
      aria-label={`Resize ${title}${both ? "" : " height"}`}
      title={both ? "Drag to resize width and height" : "Drag to resize height"}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={end}
      onPointerCancel={end}
      onLostPointerCapture={end}
      onKeyDown={onKeyDown}
    >
      <svg width="14" height="14" viewBox="0 0 14 14" aria-hidden="true">
        <path d="M13 5 5 13M13 9 9 13M13 1 1 13" stroke="currentColor" strokeWidth="1.4" strokeLinecap="round" />
      </svg>
    </button>
  );
}
