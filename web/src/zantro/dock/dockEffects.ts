// Effects of the dock that stand on their own: writing its state back to
// storage, the canvas tool layer and the surface's growth, and the watcher
// that stores sizes the browser's own corner resize gives a frame.
import { useEffect, useLayoutEffect, useRef, useState, type MutableRefObject } from "react";
import { writeStored } from "../browserStorage";
import { clampCanvasCoordinate } from "./canvasToolGeometry";
import { clampPanelSize, dockStorageKeys, storedPlacement, type DockLayoutState } from "./dockStorage";
import type { PanelSizeMap, StoredPanelSize, WorkspacePanelPlacement } from "../workspace/workspacePanels";

/** Stores each piece of the dock's state whenever it changes (not at mount: nothing changed yet). */
export function useDockPersistence(
  placements: readonly WorkspacePanelPlacement[],
  floatingSizes: PanelSizeMap,
  dockedSizes: PanelSizeMap,
  layout: DockLayoutState,
): void {
  const mounted = useRef(false);
  useEffect(() => {
    if (mounted.current) writeStored(dockStorageKeys.placements, JSON.stringify(placements.map(storedPlacement)));
  }, [placements]);
  useEffect(() => {
    if (mounted.current) writeStored(dockStorageKeys.floatingSizes, JSON.stringify(floatingSizes));
  }, [floatingSizes]);
  useEffect(() => {
    if (mounted.current) writeStored(dockStorageKeys.dockedSizes, JSON.stringify(dockedSizes));
  }, [dockedSizes]);
  useEffect(() => {
    if (!mounted.current) return;
    writeStored(dockStorageKeys.columns, JSON.stringify(layout.columns));
    writeStored(dockStorageKeys.canvasRowShown, JSON.stringify(layout.canvasRowShown));
    writeStored(dockStorageKeys.terminalShare, JSON.stringify(layout.terminalShare));
  }, [layout]);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
}

/**
 * Watches the workspace for the canvas surface; while it exists, adds the
 * layer that floating canvas panels are drawn into (so they scroll with the
 * canvas) and moves floating panels placed in workspace terms onto it.
 */
export function useCanvasToolLayer(
  frame: HTMLElement | null,
  placementsRef: MutableRefObject<WorkspacePanelPlacement[]>,
  commitPlacements: (list: WorkspacePanelPlacement[]) => void,
): { surface: HTMLElement | null; layer: HTMLElement | null } {
  const [surface, setSurface] = useState<HTMLElement | null>(null);
  const [layer, setLayer] = useState<HTMLElement | null>(null);
  useEffect(() => {
    if (!frame) return;
    const find = () => setSurface(frame.querySelector<HTMLElement>(".canvas-surface"));
    find();
    const observer = new MutationObserver(find);
    observer.observe(frame, { childList: true, subtree: true });
    return () => observer.disconnect();
  }, [frame]);
  useLayoutEffect(() => {
    const container = surface?.closest<HTMLElement>(".zantro-canvas");
    if (!surface || !container) {
      setLayer(null);
      return;
    }
    const created = document.createElement("div");
    created.className = "zantro-canvas-tool-layer";
    Object.assign(created.style, {
      position: "absolute",
      left: "0",
      top: "0",
      width: "100%",
      height: "100%",
      pointerEvents: "none",
      zIndex: "10",
    });
    container.appendChild(created);
    setLayer(created);
    return () => created.remove();
  }, [surface]);
  useEffect(() => {
    // Floating panels placed in workspace terms move onto the canvas once it exists.
    if (!surface || !frame) return;
    const list = placementsRef.current;
    if (!list.some((placement) => placement.mode === "float" && !placement.canvasPosition)) return;
    const frameRect = frame.getBoundingClientRect();
    const surfaceRect = surface.getBoundingClientRect();
    commitPlacements(
      list.map((placement) => {
        if (placement.mode !== "float" || placement.canvasPosition) return placement;
        const { legacyCanvasPosition, ...rest } = placement;
        const dx = legacyCanvasPosition ? 0 : frameRect.left - surfaceRect.left;
        const dy = legacyCanvasPosition ? 0 : frameRect.top - surfaceRect.top;
        return {
          ...rest,
          canvasPosition: true,
          x: clampCanvasCoordinate(placement.x + dx),
          y: clampCanvasCoordinate(placement.y + dy),
        };
      }),
    );
  }, [surface, frame, commitPlacements]);
  return { surface, layer };
}

/**
 * Keeps the canvas surface large enough to reach every floating panel; restores it when done.
 * A change of `dragging` applies the extent again (a drag grows the surface directly).
 */
export function useSurfaceExtent(surface: HTMLElement | null, extent: { width: number; height: number }, dragging = false): void {
  useLayoutEffect(() => {
    if (!surface) return;
    const former = { minWidth: surface.style.minWidth, minHeight: surface.style.minHeight };
    surface.style.minWidth = `max(100%, ${extent.width}px)`;
    surface.style.minHeight = `max(100%, ${extent.height}px)`;
    return () => {
      surface.style.minWidth = former.minWidth;
      surface.style.minHeight = former.minHeight;
    };
  }, [surface, extent.width, extent.height, dragging]);
}

/**
 * Frames are resizable by the browser from their bottom-right corner; a
 * press there is remembered and, on release, a change of more than 2 px is
 * stored (floating or docked after the frame's presentation).
 */
export function useCornerResize(
  frame: HTMLElement | null,
  store: (id: string, size: StoredPanelSize, floating: boolean) => void,
): void {
  const storeRef = useRef(store);
  storeRef.current = store;
  useEffect(() => {
    if (!frame) return;
    let watched: { element: HTMLElement; id: string; width: number; height: number } | null = null;
    const onDown = (event: PointerEvent) => {
      const target = event.target as Element | null;
      const element = target?.closest<HTMLElement>("[data-zantro-frame]");
      if (event.button !== 0 || !element || !frame.contains(element) || target?.closest("[data-zantro-resize]")) return;
      const rect = element.getBoundingClientRect();
      if (rect.right - event.clientX > 18 || rect.bottom - event.clientY > 18) return;
      watched = { element, id: element.getAttribute("data-zantro-tool") ?? "", width: rect.width, height: rect.height };
    };
    const onUp = () => {
      const press = watched;
      watched = null;
      if (!press || !press.element.isConnected) return;
      const rect = press.element.getBoundingClientRect();
      if (Math.abs(rect.width - press.width) <= 2 && Math.abs(rect.height - press.height) <= 2) return;
      const floating = press.element.getAttribute("data-zantro-presentation") === "floating";
      const size = clampPanelSize(
        press.id,
        { width: Math.round(rect.width), height: Math.round(rect.height) },
        floating ? "floating" : "docked",
      );
      storeRef.current(press.id, size, floating);
    };
    document.addEventListener("pointerdown", onDown, true);
    document.addEventListener("pointerup", onUp, true);
    document.addEventListener("pointercancel", onUp, true);
    return () => {
      document.removeEventListener("pointerdown", onDown, true);
      document.removeEventListener("pointerup", onUp, true);
      document.removeEventListener("pointercancel", onUp, true);
    };
  }, [frame]);
}
