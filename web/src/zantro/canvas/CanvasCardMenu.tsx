// A canvas card's menu at the pointer: info, category, notes, size and
// stacking, transfers to the other canvases and the explorer folders.
import { useRef, useState, type ReactNode } from "react";
import { useCloseOnOutsidePress } from "../useCloseOnOutsidePress";
import { createPortal } from "react-dom";
import type { ExplorerFolder, ProjectCanvas } from "../projectDocument";
import { resizeLabel } from "./canvasGeometry";

export interface CanvasCardMenuProps {
  x: number;
  y: number;
  scale: number;
  otherCanvases: readonly ProjectCanvas[];
  folders: readonly ExplorerFolder[];
  currentFolderId: string | null;
  categoryMenu?: ReactNode;
  onInfo(): void;
  onNotes(): void;
  onResize(): void;
  onBringToFront(): void;
  onRemove(): void;
  onTransfer(kind: "move" | "copy", canvasId: string): void;
  onMoveToFolder(folderId: string): void;
  onRemoveFromFolder(): void;
  onClose(): void;
}

// Keeps the menu's box inside the window.
const menuWidth = 230;
const menuHeight = 380;
const menuMargin = 8;

export function CanvasCardMenu(props: CanvasCardMenuProps) {
  const menu = useRef<HTMLDivElement>(null);
  const [transfer, setTransfer] = useState<"move" | "copy" | null>(null);
  const [folderMenu, setFolderMenu] = useState(false);
  const { onClose } = props;
  useCloseOnOutsidePress(menu, onClose);
  const entry = (label: string, action: () => void, disabled = false) => (
    <button
      type="button"
      role="menuitem"
      className="canvas-card-menu-entry"
      disabled={disabled}
      onClick={() => {
        onClose();
        action();
      }}
    >
      {label}
    </button>
  );
  const transferEntry = (kind: "move" | "copy", label: string) => (
    <>
      <button
        type="button"
        role="menuitem"
        className="canvas-card-menu-entry"
        aria-expanded={transfer === kind}
        onClick={() => setTransfer(transfer === kind ? null : kind)}
      >
        {label}
      </button>
      {transfer === kind && (
        <div className="canvas-card-submenu" role="menu" aria-label={label}>
          {props.otherCanvases.map((canvas) => (
            <span key={canvas.id}>{entry(canvas.name, () => props.onTransfer(kind, canvas.id))}</span>
          ))}
        </div>
      )}
    </>
  );
  const left = Math.max(menuMargin, Math.min(props.x, window.innerWidth - menuWidth));
  const top = Math.max(menuMargin, Math.min(props.y, window.innerHeight - menuHeight));
  return createPortal(
    <div ref={menu} className="canvas-card-menu" role="menu" style={{ left, top }} onContextMenu={(event) => event.preventDefault()}>
      {entry("Info", props.onInfo)}
      {props.categoryMenu}
      {entry("Notes", props.onNotes)}
      <hr />
      {entry(resizeLabel(props.scale), props.onResize)}
      {entry("Bring to Front", props.onBringToFront)}
      {entry("Remove from Canvas", props.onRemove)}
      {props.otherCanvases.length > 0 && (
        <>
          <hr />
          {transferEntry("move", "Move to Canvas")}
          {transferEntry("copy", "Copy to Canvas")}
        </>
      )}
      {props.folders.length > 0 && (
        <>
          <hr />
          <div
            className="canvas-card-folder-entry"
            onPointerEnter={() => setFolderMenu(true)}
            onPointerLeave={() => setFolderMenu(false)}
            onFocus={() => setFolderMenu(true)}
          >
            <button type="button" role="menuitem" className="canvas-card-menu-entry" aria-haspopup="menu" aria-expanded={folderMenu}>
              Move to Folder
            </button>
            {folderMenu && (
              <div className="canvas-card-submenu" role="menu" aria-label="Move to Folder">
                {props.folders.map((folder) => (
                  <span key={folder.id}>
                    {entry(folder.name, () => props.onMoveToFolder(folder.id), folder.id === props.currentFolderId)}
                  </span>
                ))}
                {props.currentFolderId !== null && (
                  <>
                    <hr />
                    {entry("Remove from Folder", props.onRemoveFromFolder)}
                  </>
                )}
              </div>
            )}
          </div>
        </>
      )}
    </div>,
    document.body,
  );
}
