// One wallet of the explorer: avatar, name and count; expanded, its one
// category row, the uncategorised items of the active row and its folders.
import { memo, useMemo, useRef } from "react";
import { chainEmblemFor } from "../chainEmblems";
import { walletEmblems } from "../media";
import type { ExplorerFolder, WalletSource } from "../projectDocument";
import { createExplorerFolder, updateProjectState } from "../zantroState";
import { useExplorer } from "./explorerContext";
import {
  categoryLabels,
  isGenericWalletLabel,
  itemCategory,
  walletAppShown,
  walletCategory,
  walletDisplayName,
  walletName,
  type WalletAppShown,
} from "./explorerModel";
import { ExplorerItemList } from "./ExplorerItemList";
import { FolderRow } from "./FolderRow";
import {
  walletPictureAcceptable,
  walletPictureDataUrl,
  walletPictureRefused,
  walletPictureUnreadable,
} from "./walletPicture";

export interface WalletRowProps {
  source: WalletSource;
  expanded: boolean;
  toggle(sourceId: string): void;
  activeCategory: string | null;
  setActiveCategory(sourceId: string, categoryId: string | null): void;
  expandedFolders: ReadonlySet<string>;
  setFolderExpanded(folderId: string, expanded: boolean): void;
  /** The wallet's folders, in document order. */
  folders: readonly ExplorerFolder[];
  /** Every folder's member ids; the row reads its own folders' only. */
  folderItems: Readonly<Record<string, readonly string[]>>;
}

// A row is drawn again when its wallet, its folders or their members, its
// view state or what the explorer shares changes; not for a change to
// another wallet's folders, to notes or to the canvas.
function sameWalletRow(a: WalletRowProps, b: WalletRowProps): boolean {
  return (
    a.source === b.source &&
    a.expanded === b.expanded &&
    a.toggle === b.toggle &&
    a.activeCategory === b.activeCategory &&
    a.setActiveCategory === b.setActiveCategory &&
    a.expandedFolders === b.expandedFolders &&
    a.setFolderExpanded === b.setFolderExpanded &&
    a.folders === b.folders &&
    (a.folderItems === b.folderItems || a.folders.every((folder) => a.folderItems[folder.id] === b.folderItems[folder.id]))
  );
}

function appLogo(shown: WalletAppShown | null): string | undefined {
  if (!shown?.logo) return undefined;
  if (typeof shown.logo === "object") return chainEmblemFor(shown.logo.chain);
  const key = shown.logo === "tronlink" ? "tron" : shown.logo;
  return Object.hasOwn(walletEmblems, key) ? walletEmblems[key as keyof typeof walletEmblems] : undefined;
}

function avatarPicture(source: WalletSource, shown: WalletAppShown | null): string | undefined {
  if (typeof source.avatarDataUrl === "string" && source.avatarDataUrl.startsWith("data:image/")) return source.avatarDataUrl;
  if (shown?.logo === "phantom") return chainEmblemFor("solana");
  return appLogo(shown);
}

function setSource(sourceId: string, change: Partial<WalletSource>): void {
  updateProjectState((state) => ({
    ...state,
    sources: state.sources.map((source) => (source.id === sourceId ? { ...source, ...change } : source)),
  }));
}

export function renameWallet(source: WalletSource): void {
  const address = typeof source.address === "string" ? source.address.trim() : "";
  const current = isGenericWalletLabel(source.label) ? address : source.label;
  const answer = window.prompt("Wallet display name (leave blank for address)", current);
  if (answer === null) return;
  setSource(source.id, { label: answer.trim() || address });
}

export async function chooseWalletPicture(sourceId: string, file: File): Promise<void> {
  if (!walletPictureAcceptable(file)) {
    window.alert(walletPictureRefused);
    return;
  }
  let avatarDataUrl: string;
  try {
    avatarDataUrl = await walletPictureDataUrl(file);
  } catch {
    window.alert(walletPictureUnreadable);
    return;
  }
  setSource(sourceId, { avatarDataUrl });
}

export const WalletRow = memo(function WalletRow(props: WalletRowProps) {
  const { source, folders } = props;
  const explorer = useExplorer();
  const picker = useRef<HTMLInputElement>(null);
  const shown = walletAppShown(source);
  const avatar = avatarPicture(source, shown);
  const name = walletName(source);
  const items = explorer.document.items;
  const own = useMemo(
    () => Object.values(items).filter((item) => item.sourceId === source.id && explorer.visibleIds.has(item.id)),
    [items, source.id, explorer.visibleIds],
  );
  const category = walletCategory(source, own);
  const inCategory = useMemo(() => own.filter((item) => itemCategory(item) === category), [own, category]);
  const active = props.activeCategory === category;
  const address = typeof source.address === "string" ? source.address.trim() : "";
  const tooltip = [walletDisplayName(source), address, shown?.name ?? "Imported wallet"].filter(Boolean).join("\n");

  return (
    <div className="zantro-explorer-wallet" data-source-id={source.id} style={{ ["--zantro-source-color" as string]: source.color }}>
      <div className="zantro-explorer-wallet-row" title={tooltip}>
        <button
          type="button"
          className="zantro-explorer-chevron"
          aria-expanded={props.expanded}
          aria-label={props.expanded ? "Collapse wallet" : "Expand wallet"}
          onClick={() => props.toggle(source.id)}
        >
          {props.expanded ? "▾" : "▸"}
        </button>
        <span className="zantro-explorer-avatar">
          {avatar ? <img src={avatar} alt="" draggable={false} /> : "◈"}
        </span>
        <span className="zantro-explorer-wallet-name">{name}</span>
        <span className="zantro-explorer-count">{own.length}</span>
        <button
          type="button"
          className="zantro-explorer-icon-button"
          title="Rename wallet"
          aria-label="Rename wallet"
          onClick={() => renameWallet(source)}
        >
          ✎
        </button>
        <button
          type="button"
          className="zantro-explorer-icon-button"
          title="Choose wallet image"
          aria-label="Choose wallet image"
          onClick={() => picker.current?.click()}
        >
          ◐
        </button>
        <input
          ref={picker}
          type="file"
          accept="image/png,image/jpeg,image/webp"
          hidden
          onChange={(event) => {
            const file = event.target.files?.[0];
            event.target.value = "";
            if (file) void chooseWalletPicture(source.id, file);
          }}
        />
      </div>
      {props.expanded && (
        <div className="zantro-explorer-wallet-body">
          <div
            className="zantro-explorer-category-row"
            data-category={category}
            data-active={active ? "true" : undefined}
            onClick={() => props.setActiveCategory(source.id, active ? null : category)}
          >
            <span className="zantro-explorer-category-mark" />
            <span>{categoryLabels[category]}</span>
            <span className="zantro-explorer-count">{inCategory.length}</span>
            <button
              type="button"
              className="zantro-explorer-icon-button"
              title="Create folder"
              aria-label="Create folder"
              onClick={(event) => {
                event.stopPropagation();
                const answer = window.prompt("Folder name");
                if (answer === null || answer.trim() === "") return;
                const next = createExplorerFolder({ sourceId: source.id, name: answer.trim() });
                const created = next.explorer.folders[next.explorer.folders.length - 1];
                if (created) props.setFolderExpanded(created.id, true);
              }}
            >
              +
            </button>
          </div>
          {active && (
            <ExplorerItemList
              items={inCategory.filter((item) => !explorer.folderOf.has(item.id))}
              source={source}
              folders={folders}
            />
          )}
          {folders.map((folder) => (
            <FolderRow
              key={folder.id}
              folder={folder}
              source={source}
              memberIds={props.folderItems[folder.id]}
              walletFolders={folders}
              expanded={props.expandedFolders.has(folder.id)}
              setExpanded={(expanded) => props.setFolderExpanded(folder.id, expanded)}
              onDeleted={() => props.setFolderExpanded(folder.id, false)}
            />
          ))}
        </div>
      )}
    </div>
  );
}, sameWalletRow);
