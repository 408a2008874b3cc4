// Explorer folder changes as plain document transforms. Each returns the
// same document object when nothing changes, so an update that does nothing
// leaves no undo step and sends no save.
import type { ExplorerFolder, ProjectState } from "./projectDocument";

export const defaultFolderName = "New Folder";
export const defaultFolderParentPath = "folders";

export interface NewExplorerFolder {
  sourceId: string;
  name?: string;
  parentPath?: string;
}

const folderColorPattern = /^#[0-9a-fA-F]{6}$/;

/** A random UUID, or a time-based id where the page has no UUID source. */
export function newFolderId(now: number = Date.now()): string {
  if (typeof crypto !== "undefined" && typeof crypto.randomUUID === "function") return crypto.randomUUID();
  return `folder-${now}`;
}

function withFolders(
  state: ProjectState,
  folders: ExplorerFolder[],
  folderItems: Record<string, string[]>,
): ProjectState {
  return { ...state, explorer: { ...state.explorer, folders, folderItems } };
}

function withFolder(state: ProjectState, folderId: string, change: (folder: ExplorerFolder) => ExplorerFolder) {
  const index = state.explorer.folders.findIndex((folder) => folder.id === folderId);
  if (index < 0) return state;
  const folders = state.explorer.folders.slice();
  folders[index] = change(folders[index]);
  return withFolders(state, folders, state.explorer.folderItems);
}

function withoutItem(folderItems: Record<string, string[]>, itemId: string): Record<string, string[]> {
  const next: Record<string, string[]> = {};
  for (const [folderId, ids] of Object.entries(folderItems)) {
    next[folderId] = Array.isArray(ids) ? ids.filter((id) => id !== itemId) : ids;
  }
  return next;
}

export function addFolder(state: ProjectState, input: NewExplorerFolder, id: string, now: number): ProjectState {
  const folder: ExplorerFolder = {
    id,
    sourceId: input.sourceId,
    name: input.name ?? defaultFolderName,
    parentPath: input.parentPath ?? defaultFolderParentPath,
    createdAt: now,
  };
  return withFolders(state, [...state.explorer.folders, folder], { ...state.explorer.folderItems, [id]: [] });
}

export function colorFolder(state: ProjectState, folderId: string, color: string): ProjectState {
  if (!folderColorPattern.test(color)) return state;
  return withFolder(state, folderId, (folder) => ({ ...folder, color }));
}

export function renameFolder(state: ProjectState, folderId: string, name: string): ProjectState {
  const trimmed = name.trim();
  return withFolder(state, folderId, (folder) => ({ ...folder, name: trimmed || defaultFolderName }));
}

export function moveItemIntoFolder(state: ProjectState, itemId: string, folderId: string): ProjectState {
  const folder = state.explorer.folders.find((candidate) => candidate.id === folderId);
  const item = Object.hasOwn(state.items, itemId) ? state.items[itemId] : undefined;
  if (!folder || !item || folder.sourceId !== item.sourceId) return state;
  const folderItems = withoutItem(state.explorer.folderItems, itemId);
  const target = Array.isArray(folderItems[folderId]) ? folderItems[folderId] : [];
  folderItems[folderId] = [...target, itemId];
  return withFolders(state, state.explorer.folders, folderItems);
}

function inAnyFolder(state: ProjectState, itemId: string): boolean {
  return Object.values(state.explorer.folderItems).some((ids) => Array.isArray(ids) && ids.includes(itemId));
}

export function removeItemFromAllFolders(state: ProjectState, itemId: string): ProjectState {
  if (!inAnyFolder(state, itemId)) return state;
  return withFolders(state, state.explorer.folders, withoutItem(state.explorer.folderItems, itemId));
}

export function removeFolder(state: ProjectState, folderId: string): ProjectState {
  const known =
    state.explorer.folders.some((folder) => folder.id === folderId) ||
    Object.hasOwn(state.explorer.folderItems, folderId);
  if (!known) return state;
  const folderItems = { ...state.explorer.folderItems };
  delete folderItems[folderId];
  return withFolders(
    state,
    state.explorer.folders.filter((folder) => folder.id !== folderId),
    folderItems,
  );
}
