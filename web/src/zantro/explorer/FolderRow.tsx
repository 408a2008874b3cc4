// One user folder of a wallet: rename, colour and delete controls, and its
// members when expanded. Items of the same wallet can be dropped on it.
import { useState } from "react";
import { itemDragType } from "../cards/cardMenuGeometry";
import type { ExplorerFolder, WalletSource } from "../projectDocument";
import { deleteExplorerFolder, renameExplorerFolder, setExplorerFolderColor } from "../zantroState";
import { useExplorer } from "./explorerContext";
import { colorInputValue, folderMemberItems } from "./explorerModel";
import { ExplorerItemList } from "./ExplorerItemList";

export interface FolderRowProps {
  folder: ExplorerFolder;
  source: WalletSource;
  /** The folder's member ids in the document. */
  memberIds: readonly string[] | undefined;
  /** The wallet's folders, offered in each card's menu. */
  walletFolders: readonly ExplorerFolder[];
  expanded: boolean;
  setExpanded(expanded: boolean): void;
  onDeleted(): void;
}

export function deleteFolderQuestion(name: string): string {
  return `Delete "${name}"? Items will return to their wallet categories.`;
}

export function FolderRow({ folder, source, memberIds, walletFolders, expanded, setExpanded, onDeleted }: FolderRowProps) {
  const explorer = useExplorer();
  const [dropping, setDropping] = useState(false);
  const { items } = explorer.document;
  const members = folderMemberItems(items, memberIds, folder, explorer.visibleIds);
  const color = folder.color ?? source.color;
  const draggedItemFits = (data: DataTransfer) => {
    const id = data.getData(itemDragType) || data.getData("text/plain");
    const item = Object.hasOwn(items, id) ? items[id] : undefined;
    return item && item.sourceId === folder.sourceId ? id : null;
  };
  return (
    <div className="zantro-explorer-folder" data-folder-id={folder.id}>
      <div
        className="zantro-explorer-folder-row"
        data-drop-target={dropping ? "true" : undefined}
        onDragOver={(event) => {
          // The dragged id is readable only on drop, so every drag is offered a
          // move here and a drop from another wallet is refused below.
          if (!event.dataTransfer.types.includes(itemDragType) && !event.dataTransfer.types.includes("text/plain")) return;
          event.preventDefault();
          event.dataTransfer.dropEffect = "move";
          setDropping(true);
        }}
        onDragLeave={() => setDropping(false)}
        onDrop={(event) => {
          event.preventDefault();
          setDropping(false);
          const id = draggedItemFits(event.dataTransfer);
          if (!id) return;
          explorer.moveToFolder(id, folder.id);
          setExpanded(true);
        }}
      >
        <button
          type="button"
          className="zantro-explorer-chevron"
          aria-expanded={expanded}
          aria-label={expanded ? "Collapse folder" : "Expand folder"}
          onClick={() => setExpanded(!expanded)}
        >
          {expanded ? "▾" : "▸"}
        </button>
        <span className="zantro-explorer-folder-icon" style={{ color }} aria-hidden="true">
          ▰
        </span>
        <span className="zantro-explorer-folder-name">{folder.name}</span>
        <span className="zantro-explorer-count">{members.length}</span>
        <button
          type="button"
          className="zantro-explorer-icon-button"
          title="Rename folder"
          aria-label="Rename folder"
          onClick={() => {
            const answer = window.prompt("Rename folder", folder.name);
            if (answer === null || answer.trim() === "") return;
            renameExplorerFolder(folder.id, answer);
          }}
        >
          ✎
        </button>
        <input
          type="color"
          className="zantro-explorer-color"
          title="Folder color"
          aria-label="Folder color"
          value={colorInputValue(color)}
          onChange={(event) => setExplorerFolderColor(folder.id, event.target.value)}
        />
        <button
          type="button"
          className="zantro-explorer-icon-button"
          title="Delete folder"
          aria-label="Delete folder"
          onClick={() => {
            if (!window.confirm(deleteFolderQuestion(folder.name))) return;
            deleteExplorerFolder(folder.id);
            onDeleted();
          }}
        >
          ×
        </button>
      </div>
      {expanded &&
        (members.length === 0 ? (
          <div className="zantro-explorer-empty">Empty</div>
        ) : (
          <ExplorerItemList items={members} source={source} folders={walletFolders} />
        ))}
    </div>
  );
}
