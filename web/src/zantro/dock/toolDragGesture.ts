// The drag gesture of a tool window: a press on the heading, more than 5 px
// of movement, then the lifted frame follows the pointer until it is
// released over a zone (docked there) or elsewhere (floating on the canvas).
// Cancel, a lost pointer capture or the window losing focus change nothing.
import {
  canvasPointOf,
  edgeScrollStep,
  zoneAtPoint,
  type DropZone,
  type Point,
  type Rect,
  type ZoneRects,
} from "./canvasToolGeometry";
import { liftFrame, type LiftedFrame } from "./toolWindowDrag";

export interface DragState {
  id: string;
  /** The frame's corner relative to the workspace frame (at least 0). */
  x: number;
  y: number;
  /** The frame's corner in canvas coordinates. */
  canvas: Point;
  zone: DropZone | null;
}

export type DragDrop =
  | { zone: DropZone; dockX: number; dockY: number }
  | { zone: null; canvas: Point };

/** What the gesture needs from the dock. */
export interface DragHost {
  workspaceFrame(): HTMLElement | null;
  hasPlacement(id: string): boolean;
  zoneElement(zone: DropZone): HTMLElement | null;
  /** The canvas scroll container and its surface, when the canvas is drawn. */
  canvasContainer(): HTMLElement | null;
  canvasSurface(): HTMLElement | null;
  update(state: DragState | null): void;
  drop(id: string, drop: DragDrop): void;
}

const dragThreshold = 5;

function rectOf(element: Element): Rect {
  const { left, top, right, bottom } = element.getBoundingClientRect();
  return { left, top, right, bottom };
}

/** The rectangles that take drops: each zone's enclosing floating space, or the zone itself. */
function dropRects(host: DragHost): ZoneRects {
  const rects: ZoneRects = {};
  for (const zone of ["canvas-top", "strip", "upper-left", "upper-right", "lower-left"] as const) {
    const element = host.zoneElement(zone);
    if (!element) continue;
    const target = zone === "canvas-top" ? element : (element.closest(".zantro-floating-space") ?? element);
    if (target.getClientRects().length === 0) continue; // hidden with its panel
    rects[zone] = rectOf(target);
  }
  return rects;
}

/**
 * Starts watching a press on a frame's heading. Answers false when no drag
 * can start (not the primary button, no workspace frame, no placement).
 */
export function startToolDrag(event: PointerEvent, id: string, frameElement: HTMLElement, host: DragHost): boolean {
  const workspace = host.workspaceFrame();
  if (event.button !== 0 || !workspace || !host.hasPlacement(id)) return false;
  event.preventDefault();
  const pointerId = event.pointerId;
  const press: Point = { x: event.clientX, y: event.clientY };
  const frameRect = frameElement.getBoundingClientRect();
  const grab: Point = { x: press.x - frameRect.left, y: press.y - frameRect.top };
  let pointer = press;
  let lifted: LiftedFrame | null = null;
  let activeZone: HTMLElement | null = null;
  let state: DragState | null = null;
  let loop = 0;

  // Nothing the gesture measures moves while the frame is lifted (a
  // placeholder holds its place), so the rectangles are read once when it
  // lifts: reading them on every move would lay the page out again for each
  // pointer event. Scrolling the canvas moves only its surface, which is read
  // again after each scroll step; a window resize reads everything anew.
  let measured: { workspace: Rect; origin: Rect; zones: ZoneRects; container: Rect | null } | null = null;
  const measure = () => {
    const workspaceRect = rectOf(workspace);
    const surface = host.canvasSurface();
    const container = host.canvasContainer();
    measured = {
      workspace: workspaceRect,
      origin: surface ? rectOf(surface) : workspaceRect,
      zones: dropRects(host),
      container: container ? rectOf(container) : null,
    };
    return measured;
  };
  const onWindowResize = () => {
    measured = null;
  };

  const compute = (): DragState => {
    const rects = measured ?? measure();
    return {
      id,
      x: Math.max(0, pointer.x - grab.x - rects.workspace.left),
      y: Math.max(0, pointer.y - grab.y - rects.workspace.top),
      canvas: canvasPointOf(pointer, grab, rects.origin),
      zone: zoneAtPoint(pointer, rects.zones),
    };
  };

  const show = (next: DragState) => {
    state = next;
    const zoneElement = next.zone ? host.zoneElement(next.zone) : null;
    if (zoneElement !== activeZone) {
      activeZone?.removeAttribute("data-drop-active");
      zoneElement?.setAttribute("data-drop-active", "true");
      activeZone = zoneElement;
    }
    frameElement.toggleAttribute("data-zantro-top-drop", next.zone === "canvas-top");
    host.update(next);
  };

  const scrollLoop = () => {
    loop = requestAnimationFrame(scrollLoop);
    if (!state || state.zone) return;
    const container = host.canvasContainer();
    const box = (measured ?? measure()).container;
    if (!container || !box) return;
    const step = edgeScrollStep(pointer, box);
    if (!step || (step.x === 0 && step.y === 0)) return;
    const { scrollLeft, scrollTop } = container;
    container.scrollBy(step.x, step.y);
    if (measured && (container.scrollLeft !== scrollLeft || container.scrollTop !== scrollTop)) {
      const surface = host.canvasSurface();
      measured.origin = surface ? rectOf(surface) : measured.workspace;
    }
    show(compute());
  };

  const begin = () => {
    lifted = liftFrame(frameElement);
    try {
      workspace.setPointerCapture(pointerId);
    } catch {
      // The pointer is already gone; the release listener still ends the drag.
    }
    workspace.addEventListener("lostpointercapture", onLostCapture);
    window.addEventListener("resize", onWindowResize);
    measure();
    loop = requestAnimationFrame(scrollLoop);
  };

  const finish = () => {
    window.removeEventListener("pointermove", onMove, true);
    window.removeEventListener("pointerup", onUp, true);
    window.removeEventListener("pointercancel", onCancel, true);
    window.removeEventListener("blur", onCancel);
    workspace.removeEventListener("lostpointercapture", onLostCapture);
    window.removeEventListener("resize", onWindowResize);
    cancelAnimationFrame(loop);
    lifted?.finish();
    frameElement.removeAttribute("data-zantro-top-drop");
    activeZone?.removeAttribute("data-drop-active");
    try {
      if (workspace.hasPointerCapture?.(pointerId)) workspace.releasePointerCapture(pointerId);
    } catch {
      // Released already.
    }
    if (lifted) host.update(null);
  };

  function onMove(move: PointerEvent) {
    if (move.pointerId !== pointerId) return;
    pointer = { x: move.clientX, y: move.clientY };
    if (!lifted) {
      if (Math.abs(pointer.x - press.x) + Math.abs(pointer.y - press.y) <= dragThreshold) return;
      begin();
    }
    lifted!.move(pointer.x - grab.x, pointer.y - grab.y);
    show(compute());
  }

  function onUp(up: PointerEvent) {
    if (up.pointerId !== pointerId) return;
    pointer = { x: up.clientX, y: up.clientY };
    const dragged = lifted !== null;
    const final = dragged ? compute() : null;
    const zoneElement = final?.zone ? host.zoneElement(final.zone) : null;
    const zoneRect = zoneElement?.getBoundingClientRect();
    finish();
    if (!final || !frameElement.isConnected) return;
    if (final.zone && zoneElement && zoneRect) {
      host.drop(id, {
        zone: final.zone,
        dockX: Math.max(0, pointer.x - zoneRect.left + zoneElement.scrollLeft - grab.x),
        dockY: Math.max(0, pointer.y - zoneRect.top + zoneElement.scrollTop - grab.y),
      });
    } else {
      host.drop(id, { zone: null, canvas: final.canvas });
    }
  }

  function onCancel(cancel: Event) {
    if (cancel instanceof PointerEvent && cancel.pointerId !== pointerId) return;
    finish();
  }

  function onLostCapture(lost: PointerEvent) {
    if (lost.pointerId === pointerId) finish();
  }

  window.addEventListener("pointermove", onMove, true);
  window.addEventListener("pointerup", onUp, true);
  window.addEventListener("pointercancel", onCancel, true);
  window.addEventListener("blur", onCancel);
  return true;
}
