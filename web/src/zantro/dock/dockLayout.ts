// Where each docked frame goes on this render: absolute slots in the strip,
// the upper spaces and the lower-left space, grid cells in the canvas-top
// row. Computed afresh from the zones' measured sizes every render.
import type { CSSProperties } from "react";
import { clampCanvasCoordinate } from "./canvasToolGeometry";
import { dockPlacement, isFullHeightInZone, type DockRect } from "./dockPlacement";
import type { PanelSize, StoredPanelSize, WorkspacePanelPlacement } from "../workspace/workspacePanels";

export type SlotZone = "strip" | "upper-left" | "upper-right" | "lower-left";

export interface ZoneSize {
  /** The zone's box without scrollbars. */
  width: number;
  height: number;
  /**
   * Width of the scrollbar the zone shows when its frames run past its
   * bottom; absent or 0 where the zone never scrolls (or scrollbars overlay).
   */
  scrollbar?: number;
}

export interface SlotFrame {
  zone: SlotZone;
  left: number;
  top: number;
  width: number;
  height: number;
  maxWidth: number;
  /** null where the zone grows with its content instead (the lower-left space). */
  maxHeight: number | null;
  /** The lone AI terminal filling the lower-left space: 100 % both ways, no handle. */
  fills: boolean;
}

export const collapsedHeight = 32;

export interface SlotInput {
  placement: WorkspacePanelPlacement;
  /** The docked size to use (stored, contributed or default; agent wallets' reported height applied). */
  size: PanelSize;
}

/**
 * Lays out docked frames zone by zone in list order; each claims the nearest
 * free slot. A zone whose frames run past its bottom scrolls, and is laid out
 * again in the width its scrollbar leaves: the frames' places decide the
 * scrollbar here, before the engine lays them out, so no zone gains or loses
 * one after they are drawn (which changed its size and drew the dock again).
 */
export function layoutSlotZones(
  inputs: readonly SlotInput[],
  zones: Partial<Record<SlotZone, ZoneSize>>,
): { frames: Map<string, SlotFrame>; lowerContentHeight: number } {
  const frames = new Map<string, SlotFrame>();
  let lowerContentHeight = 0;
  for (const zone of slotZoneNames) {
    const area = zones[zone];
    const inZone = inputs.filter(({ placement }) => placement.mode === zone);
    if (!area || inZone.length === 0) continue;
    let laid = layoutZone(zone, inZone, area);
    const scrollbar = area.scrollbar ?? 0;
    if (scrollbar > 0 && laid.bottom > area.height) {
      laid = layoutZone(zone, inZone, { width: Math.max(0, area.width - scrollbar), height: area.height });
    }
    for (const [id, frame] of laid.frames) frames.set(id, frame);
    if (zone === "lower-left") lowerContentHeight = laid.bottom;
  }
  return { frames, lowerContentHeight };
}

const slotZoneNames: readonly SlotZone[] = ["strip", "upper-left", "upper-right", "lower-left"];

function layoutZone(
  zone: SlotZone,
  inputs: readonly SlotInput[],
  area: ZoneSize,
): { frames: Map<string, SlotFrame>; bottom: number } {
  const frames = new Map<string, SlotFrame>();
  const placed: DockRect[] = [];
  let bottom = 0;
  for (const { placement, size } of inputs) {
    if (zone === "lower-left" && inputs.length === 1 && placement.id === "ai-terminal") {
      frames.set(placement.id, { zone, left: 0, top: 0, width: area.width, height: area.height, maxWidth: area.width, maxHeight: null, fills: true });
      continue;
    }
    const fullHeight = isFullHeightInZone(placement.id, zone) && area.height > 0;
    let height = fullHeight ? area.height : size.height;
    if (placement.collapsed) height = collapsedHeight;
    const wanted: DockRect = {
      left: placement.dockX ?? 0,
      top: fullHeight ? 0 : (placement.dockY ?? 0),
      width: size.width,
      height,
    };
    const areaHeight = zone === "lower-left" ? Math.max(height, area.height) : area.height;
    const slot = dockPlacement(wanted, { width: area.width, height: areaHeight }, placed, 0);
    placed.push(slot);
    frames.set(placement.id, {
      zone,
      ...slot,
      maxWidth: area.width - slot.left,
      maxHeight: zone === "lower-left" ? null : Math.max(slot.height, area.height - slot.top),
      fills: false,
    });
    bottom = Math.max(bottom, slot.top + slot.height);
  }
  return { frames, bottom };
}

export interface TopRowFrame {
  order: number;
  /** CSS grid column: a number, or the whole row. */
  column: number | "1 / -1";
  height: number;
}

export interface TopRowInput {
  placement: WorkspacePanelPlacement;
  docked: StoredPanelSize | undefined;
  defaultHeight: number;
  reportedHeight?: number;
}

/** Grid cells of the canvas-top row; folded panels are left out (they are not drawn). */
export function layoutTopRow(inputs: readonly TopRowInput[], windowHeight: number): Map<string, TopRowFrame> {
  const shown = inputs
    .filter(({ placement }) => placement.mode === "canvas-top" && !placement.collapsed)
    .sort((a, b) => (a.placement.dockX ?? 0) - (b.placement.dockX ?? 0));
  const frames = new Map<string, TopRowFrame>();
  let index = 0;
  for (const { placement, docked, defaultHeight, reportedHeight } of shown) {
    const wide = placement.id === "plugin:scenario-analyzer";
    const wanted = docked?.userHeight ? docked.height : (reportedHeight ?? defaultHeight);
    frames.set(placement.id, {
      order: Math.round(placement.dockX ?? 0),
      column: wide ? "1 / -1" : 1 + (index % 3),
      height: Math.min(wanted, windowHeight / 2),
    });
    if (!wide) index++;
  }
  return frames;
}

export interface HandleLimits {
  maxHeight: number;
  maxWidth: number;
  widthAllowed: boolean;
}

/** A frame's inline style and its resize handle's limits (none for floating frames and the filling terminal). */
export interface FrameGeometry {
  style: CSSProperties;
  handle: HandleLimits | null;
}

const floatingBaseZ = 300;
const draggedZ = 580;

/** A floating frame: its clamped canvas position and size, stacked by list order (above all while dragged). */
export function floatingFrameGeometry(
  placement: WorkspacePanelPlacement,
  size: PanelSize,
  stackIndex: number,
  dragged: boolean,
): FrameGeometry {
  return {
    style: {
      position: "absolute",
      left: clampCanvasCoordinate(placement.x),
      top: clampCanvasCoordinate(placement.y),
      width: Math.min(size.width, 1600),
      height: Math.min(Math.max(54, size.height), 1000),
      maxWidth: 1600,
      maxHeight: 1000,
      zIndex: dragged ? draggedZ : floatingBaseZ + stackIndex,
    },
    handle: null,
  };
}

export function topRowFrameGeometry(id: string, cell: TopRowFrame, zoneWidth: number, windowHeight: number): FrameGeometry {
  return {
    style: { position: "relative", width: "100%", height: cell.height, order: cell.order, gridColumn: String(cell.column) },
    handle: { maxHeight: windowHeight / 2, maxWidth: zoneWidth, widthAllowed: id !== "plugin:scenario-analyzer" },
  };
}

export function slotFrameGeometry(slot: SlotFrame, zone: ZoneSize): FrameGeometry {
  if (slot.fills) return { style: { position: "absolute", left: 0, top: 0, width: "100%", height: "100%" }, handle: null };
  return {
    style: {
      position: "absolute",
      left: slot.left,
      top: slot.top,
      width: slot.width,
      height: slot.height,
      maxWidth: slot.maxWidth,
      maxHeight: slot.maxHeight ?? undefined,
    },
    // The width the zone was laid out in: its own, or less its scrollbar.
    handle: { maxHeight: Math.max(54, zone.height), maxWidth: slot.left + slot.maxWidth, widthAllowed: true },
  };
}
