// The item menu of an explorer card, drawn over everything else and closed
// by any pointer-down outside it or by choosing an entry.
import { Fragment, useRef, type ReactNode } from "react";
import { useCloseOnOutsidePress } from "../useCloseOnOutsidePress";
import { createPortal } from "react-dom";
import type { ExplorerFolder } from "../projectDocument";

export interface ItemCardMenuProps {
  x: number;
  y: number;
  folders: readonly ExplorerFolder[];
  currentFolderId: string | null;
  /** The category entries of the asset categories feature, when it is built. */
  categoryMenu?: ReactNode;
  onInfo(): void;
  onNotes(): void;
  onAddToCanvas(): void;
  onMoveToFolder(folderId: string): void;
  onRemoveFromFolder(): void;
  onClose(): void;
}

export function ItemCardMenu(props: ItemCardMenuProps) {
  const menu = useRef<HTMLDivElement>(null);
  const { onClose } = props;
  useCloseOnOutsidePress(menu, onClose);
  const entry = (label: string, action: () => void, disabled = false) => (
    <button
      type="button"
      role="menuitem"
      className="zantro-item-menu-entry"
      disabled={disabled}
      onClick={() => {
        onClose();
        action();
      }}
    >
      {label}
    </button>
  );
  return createPortal(
    <div ref={menu} className="zantro-item-menu" role="menu" style={{ left: props.x, top: props.y }}>
      {entry("Info", props.onInfo)}
      {props.categoryMenu}
      {entry("Notes", props.onNotes)}
      <hr />
      {entry("Add to Canvas", props.onAddToCanvas)}
      {props.currentFolderId !== null && entry("Remove from Folder", props.onRemoveFromFolder)}
      {props.folders.length > 0 && (
        <>
          <hr />
          <div className="zantro-item-menu-label">Move to Folder</div>
          {props.folders.map((folder) => (
            <Fragment key={folder.id}>
              {entry(folder.name, () => props.onMoveToFolder(folder.id), folder.id === props.currentFolderId)}
            </Fragment>
          ))}
        </>
      )}
    </div>,
    document.body,
  );
}
