// A grid or layout draft: the root's raw picture with each slot's member
// placed on it and numbered, and the "Draft Mode" badge.
import type { ItemDraft, ProjectState, ZantroItem } from "../projectDocument";
import { DraftModeBadge, ItemPicture, fill, placed } from "./RuntimeParts";
import { layoutSlots, percentBox } from "./runtimeGeometry";

export interface LayoutRuntimeProps {
  document: ProjectState;
  root: ZantroItem;
  draft: ItemDraft;
  size: number;
}

export function ZantroLayoutDraftRuntime({ document, root, draft, size }: LayoutRuntimeProps) {
  const { slots, board } = layoutSlots(root.vorlixKind, root.slotCount, root.spec);
  const bySlot = Array.isArray(draft.slotItemIds)
    ? draft.slotItemIds
    : Array.isArray(draft.itemIds)
      ? draft.itemIds
      : [];
  const markFont = Math.max(8, size * 0.02);
  return (
    <div className="zantro-layout-runtime" style={fill}>
      <ItemPicture item={root} rawOnly />
      {slots.map((slot, index) => {
        const memberId = bySlot[index];
        const member = typeof memberId === "string" ? document.items[memberId] : undefined;
        if (!slot || !member) return null;
        return (
          <div key={index} className="zantro-layout-slot" data-slot={slot.slot} style={placed(percentBox(slot, board))}>
            <ItemPicture item={member} rawOnly />
            <span className="zantro-layout-slot-number" style={{ fontSize: markFont }}>
              {slot.slot}
            </span>
          </div>
        );
      })}
      <DraftModeBadge size={size} />
    </div>
  );
}
