// A list of item cards for one wallet: in the grid view a grid of cards, in
// the list view 29 px rows where a case item opens onto its members.
import { useState, type ReactNode } from "react";
import { ZantroItemCard } from "../cards/ZantroItemCard";
import type { ExplorerFolder, WalletSource, ZantroItem } from "../projectDocument";
import { useExplorer } from "./explorerContext";
import { caseMembers } from "./explorerModel";

export interface ExplorerItemListProps {
  items: readonly ZantroItem[];
  source: WalletSource;
  folders: readonly ExplorerFolder[];
  /** Search results offer no "Remove from Folder": they are shown without a current folder. */
  withoutFolder?: boolean;
}

export function ExplorerItemList({ items, source, folders, withoutFolder }: ExplorerItemListProps) {
  const explorer = useExplorer();
  const [expandedCases, setExpandedCases] = useState<ReadonlySet<string>>(new Set());
  const toggleCase = (id: string) =>
    setExpandedCases((current) => {
      const next = new Set(current);
      if (!next.delete(id)) next.add(id);
      return next;
    });
  const card = (item: ZantroItem, leading?: ReactNode, onRowClick?: () => void) => (
    <div
      key={item.id}
      className="zantro-explorer-item"
      onClick={(event) => {
        // The menu is portalled: its clicks bubble here through React but lie outside the row.
        if (onRowClick && event.currentTarget.contains(event.target as Node)) onRowClick();
      }}
    >
      <ZantroItemCard
        item={item}
        source={source}
        state={explorer.state}
        folders={folders}
        currentFolderId={withoutFolder ? null : (explorer.folderOf.get(item.id) ?? null)}
        selected={explorer.selectedItemId === item.id}
        listView={explorer.listView}
        slots={explorer.slots}
        leading={leading}
        onSelect={explorer.select}
        onOpenInfo={explorer.openInfo}
        onOpenNotes={explorer.openNotes}
        onAddToCanvas={explorer.addToCanvas}
        onMoveToFolder={explorer.moveToFolder}
        onRemoveFromFolder={explorer.removeFromFolder}
        onTouchStart={explorer.touchStart}
      />
    </div>
  );
  if (!explorer.listView) return <div className="zantro-explorer-grid">{items.map((item) => card(item))}</div>;
  return (
    <div className="zantro-explorer-list">
      {items.map((item) => {
        const members = caseMembers(explorer.state, item);
        if (members.length === 0) return card(item);
        const expanded = expandedCases.has(item.id);
        const chevron = (
          <button
            type="button"
            className="zantro-explorer-chevron"
            aria-label={expanded ? "Collapse item" : "Expand item"}
            title={expanded ? "Collapse item" : "Expand item"}
            aria-expanded={expanded}
            onClick={(event) => {
              event.stopPropagation();
              toggleCase(item.id);
            }}
          >
            {expanded ? "▾" : "▸"}
          </button>
        );
        return (
          <div key={item.id} className="zantro-explorer-case">
            {card(item, chevron, () => toggleCase(item.id))}
            {expanded && (
              <div className="zantro-explorer-branch">
                {members.map((member) => (
                  <div key={member.id} className="zantro-explorer-branch-row">
                    <ZantroItemCard
                      item={member}
                      source={source}
                      state={explorer.state}
                      folders={folders}
                      currentFolderId={explorer.folderOf.get(member.id) ?? null}
                      selected={explorer.selectedItemId === member.id}
                      listView
                      slots={explorer.slots}
                      onSelect={explorer.select}
                      onOpenInfo={explorer.openInfo}
                      onOpenNotes={explorer.openNotes}
                      onAddToCanvas={explorer.addToCanvas}
                      onMoveToFolder={explorer.moveToFolder}
                      onRemoveFromFolder={explorer.removeFromFolder}
                      onTouchStart={explorer.touchStart}
                    />
                  </div>
                ))}
              </div>
            )}
          </div>
        );
      })}
    </div>
  );
}
