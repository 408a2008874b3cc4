// What every part of the explorer tree shares: the document, the view mode,
// the selection and the card callbacks. Held in one context so that wallet,
// folder and card rows do not hand the same dozen props down each level.
import { createContext, useContext, type PointerEvent as ReactPointerEvent } from "react";
import type { ItemCardSlots } from "../cards/ZantroItemCard";
import type { ProjectState, WalletSource, ZantroItem } from "../projectDocument";

export interface ExplorerContextValue {
  state: ProjectState;
  listView: boolean;
  selectedItemId: string | null;
  /** Items the explorer lists and counts. */
  visibleIds: ReadonlySet<string>;
  /** Folder id of every item that is in one. */
  folderOf: ReadonlyMap<string, string>;
  slots?: ItemCardSlots;
  select(itemId: string): void;
  openInfo(item: ZantroItem, source: WalletSource): void;
  openNotes(item: ZantroItem): void;
  addToCanvas(item: ZantroItem): void;
  moveToFolder(itemId: string, folderId: string): void;
  removeFromFolder(itemId: string): void;
  touchStart(event: ReactPointerEvent<HTMLElement>, item: ZantroItem): void;
}

export const ExplorerContext = createContext<ExplorerContextValue | null>(null);

export function useExplorer(): ExplorerContextValue {
  const value = useContext(ExplorerContext);
  if (!value) throw new Error("Explorer rows are drawn inside the explorer.");
  return value;
}
