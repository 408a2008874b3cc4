// What every part of the explorer tree shares: the document, the view mode,
// the selection and the card callbacks. Held in one context so that wallet,
// folder and card rows do not hand the same dozen props down each level.
import { createContext, useContext, type PointerEvent as ReactPointerEvent } from "react";
import type { ItemCardSlots } from "../cards/ZantroItemCard";
import type { WalletSource, ZantroItem } from "../projectDocument";
import type { ExplorerDocument } from "./explorerModel";

export interface ExplorerContextValue {
  /**
   * The items, drafts and wallets: the same object until one of them
   * changes, so a change to folders, notes or the canvas leaves every row
   * that reads only these as it was. Folders reach the rows as props.
   */
  document: ExplorerDocument;
  listView: boolean;
  selectedItemId: string | null;
  /** Items the explorer lists and counts. */
  visibleIds: ReadonlySet<string>;
  /** Folder id of every item that is in one; the same map while no item changes folder. */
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
