// What other features draw inside a canvas card: the face (wallet label,
// meta row), the thumbnail, the draft preview, the category menu and the
// item info panel. Until a feature fills its slot the canvas draws a plain
// stand-in, so the canvas works on its own.
import type { ReactNode } from "react";
import type { CanvasCard, ItemDraft, MediaRef, ProjectState, WalletSource, ZantroItem } from "../projectDocument";

export interface CanvasCardFaceInputs {
  item: ZantroItem;
  source: WalletSource | undefined;
  card: CanvasCard;
  selected: boolean;
  /** The picture area the canvas chose (draft preview, case preview or thumbnail). */
  image: ReactNode;
}

export interface CanvasCardSlots {
  renderFace?(inputs: CanvasCardFaceInputs): ReactNode;
  renderThumbnail?(reference: MediaRef | null, alt: string): ReactNode;
  /** The draft preview; it wraps itself in an element of class zantro-draft-runtime of size × size. */
  renderDraftPreview?(state: ProjectState, root: ZantroItem, draft: ItemDraft, size: number, interactive: boolean): ReactNode;
  renderCategoryMenu?(item: ZantroItem, close: () => void): ReactNode;
  onOpenInfo?(item: ZantroItem, source: WalletSource | undefined): void;
}
