// The picture area of a canvas card, in order of preference: the item's
// draft preview, the flat case preview, or the item's thumbnail.
import type { ReactNode } from "react";
import type { CanvasCard, ItemDraft, MediaRef, ProjectState, ZantroItem } from "../projectDocument";
import type { CanvasCardSlots } from "./canvasCardSlots";
import { firstCaseSlot } from "./caseSlot";
import { ZantroDraftRuntime } from "../runtime/ZantroDraftRuntime";

// Kinds whose preview shows even on a card of the smallest size.
const previewAtAnySize = new Set(["layout", "suitcase", "album"]);

export type CardImageChoice = "draft" | "case" | "thumbnail";

export function cardImageChoice(draft: ItemDraft | undefined, scale: number): CardImageChoice {
  if (!draft) return "thumbnail";
  if (scale !== 1 || previewAtAnySize.has(draft.rootKind)) return "draft";
  return draft.rootKind === "case" ? "case" : "thumbnail";
}

function thumbnail(slots: CanvasCardSlots | undefined, reference: MediaRef | null, alt: string): ReactNode {
  if (slots?.renderThumbnail) return slots.renderThumbnail(reference, alt);
  return <div className="zantro-canvas-card-placeholder">{reference ? alt : "No thumbnail"}</div>;
}

export interface CanvasCardImageProps {
  /** The document, given only for an item with a draft: other cards need not redraw on every change. */
  state: ProjectState | null;
  card: CanvasCard;
  item: ZantroItem;
  slots?: CanvasCardSlots;
  previewSize: number;
}

export function CanvasCardImage({ state, card, item, slots, previewSize }: CanvasCardImageProps) {
  const draft = state && Object.hasOwn(state.drafts, item.id) ? state.drafts[item.id] : undefined;
  const choice = cardImageChoice(draft, card.scale);
  const alt = item.name ?? item.label;
  if (choice === "draft" && draft && state) {
    const interactive = card.scale !== 1;
    if (slots?.renderDraftPreview) return <>{slots.renderDraftPreview(state, item, draft, previewSize, interactive)}</>;
    return <ZantroDraftRuntime document={state} root={item} draft={draft} size={previewSize} interactive={interactive} />;
  }
  if (choice === "case" && draft && state) {
    const firstId = draft.itemIds[0];
    const firstMember = firstId !== undefined && Object.hasOwn(state.items, firstId) ? state.items[firstId] : undefined;
    const slot = firstCaseSlot(item.spec);
    return (
      <div className="zantro-canvas-case-preview">
        {thumbnail(slots, item.rawThumbnail ?? item.compositionThumbnail, alt)}
        {firstMember && slot && (
          <div
            className="zantro-canvas-case-slot"
            style={{ left: `${slot.left}%`, top: `${slot.top}%`, width: `${slot.width}%`, height: `${slot.height}%` }}
          >
            {thumbnail(slots, firstMember.compositionThumbnail ?? firstMember.rawThumbnail, firstMember.name ?? firstMember.label)}
          </div>
        )}
        {firstMember && <span className="zantro-canvas-draft-badge">Draft Mode</span>}
      </div>
    );
  }
  return <>{thumbnail(slots, item.compositionThumbnail ?? item.rawThumbnail, alt)}</>;
}
