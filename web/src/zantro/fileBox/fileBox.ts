// The page's one road to the File Box: every File Box call of the page goes
// through fileBoxApi, which refuses outside the desktop program and tells
// the rest of the page about changes with a window event. The requested
// folder is page-wide: whoever opens the File Box sets it, the browser panel
// follows it.
import { useSyncExternalStore } from "react";
import { invoke, isZantroDesktop } from "../invoke";

export const fileBoxOutsideDesktop = "The File Box is available in the Zantro desktop app.";
export const fileBoxChangedEvent = "zantro:file-box-changed";
export const openWorkspacePanelEvent = "zantro:open-workspace-panel";
export const closeFileBoxEvent = "zantro:close-file-box";
/** The drag data type of File Box entries and of the explorer's File Box entry. */
export const fileBoxDragType = "application/x-vorlix-file-box";

export interface FilesBoxEntry {
  name: string;
  path: string;
  folder: boolean;
  size: number;
  /** Seconds since the epoch; 0 when unknown. */
  modified: number;
}

export interface DeleteResult {
  deleted: string[];
  errors: string[];
}

export interface TransferResult {
  imported: string[];
  errors: string[];
}

export interface TextReadSlice {
  path: string;
  text: string;
  offset: number;
  nextOffset?: number;
  totalCharacters: number;
}

export interface FileWriteResult {
  path: string;
  created: boolean;
  bytes: number;
}

/** What a change announcement carries: deleted paths, a move, or nothing. */
export type FileBoxChange = { deleted: string[] } | { source: string; destination: string } | undefined;

export async function invokeFileBox<T>(command: string, args: Record<string, unknown>): Promise<T> {
  if (!isZantroDesktop()) throw new Error(fileBoxOutsideDesktop);
  return invoke<T>(command, args);
}

/** Waits for the call; only a call that succeeded is announced. */
export async function announceFileBoxChange<T>(pending: Promise<T>, detail?: FileBoxChange | ((reply: T) => FileBoxChange)): Promise<T> {
  const reply = await pending;
  const resolved = typeof detail === "function" ? detail(reply) : detail;
  window.dispatchEvent(new CustomEvent(fileBoxChangedEvent, resolved === undefined ? undefined : { detail: resolved }));
  return reply;
}

export const fileBoxApi = {
  list: (path: string) => invokeFileBox<FilesBoxEntry[]>("zantro_files_box_list", { path }),
  preview: (path: string) => invokeFileBox<string | null>("zantro_files_box_preview", { path }),
  readText: (path: string, offset: number, limit: number) =>
    invokeFileBox<TextReadSlice>("zantro_files_box_read_text", { path, offset, limit }),
  writeText: (path: string, content: string, expectedContent?: string) =>
    announceFileBoxChange(invokeFileBox<FileWriteResult>("zantro_files_box_write_text", { path, content, expectedContent })),
  writeJson: (path: string, content: string, expectedContent?: string) =>
    announceFileBoxChange(invokeFileBox<FileWriteResult>("zantro_files_box_write_json", { path, content, expectedContent })),
  createFolder: (path: string) => announceFileBoxChange(invokeFileBox<null>("zantro_files_box_folder", { path })),
  move: (path: string, destination: string) =>
    announceFileBoxChange(invokeFileBox<null>("zantro_files_box_move", { path, destination }), { source: path, destination }),
  import: (path: string, sources: string[]) =>
    announceFileBoxChange(invokeFileBox<TransferResult>("zantro_files_box_import", { path, sources })),
  put: (path: string, name: string, base64: string) =>
    announceFileBoxChange(invokeFileBox<string>("zantro_files_box_put", { path, name, base64 })),
  export: (paths: string[], destination: string) =>
    invokeFileBox<TransferResult>("zantro_files_box_export", { paths, destination }),
  delete: (paths: string[]) =>
    announceFileBoxChange(invokeFileBox<DeleteResult>("zantro_files_box_delete", { paths }), (reply) => ({
      deleted: Array.isArray(reply?.deleted) ? reply.deleted : [],
    })),
};

// The requested folder: a path, or null once the browser was closed.
let requestedFolder: string | null = null;
const followers = new Set<() => void>();

function setRequestedFolder(folder: string | null): void {
  requestedFolder = folder;
  for (const follower of [...followers]) follower();
}

export function getRequestedFileBoxFolder(): string | null {
  return requestedFolder;
}

/** Shows the File Box at the folder (the root by default), opening its panel when needed. */
export function openFileBox(folder = ""): void {
  setRequestedFolder(folder);
  window.dispatchEvent(new CustomEvent(openWorkspacePanelEvent, { detail: "file-box" }));
}

/** Forgets the folder and removes the File Box panel. */
export function closeFileBox(): void {
  setRequestedFolder(null);
  window.dispatchEvent(new CustomEvent(closeFileBoxEvent));
}

function subscribe(follower: () => void): () => void {
  followers.add(follower);
  return () => followers.delete(follower);
}

/** The requested folder; the component re-renders whenever it changes. */
export function useFileBoxFolder(): string | null {
  return useSyncExternalStore(subscribe, getRequestedFileBoxFolder, getRequestedFileBoxFolder);
}

export function joinFileBoxPath(folder: string, name: string): string {
  return folder === "" ? name : `${folder}/${name}`;
}

export function parentFileBoxPath(path: string): string {
  const slash = path.lastIndexOf("/");
  return slash < 0 ? "" : path.slice(0, slash);
}

/** The last component of a File Box path. */
export function fileBoxBaseName(path: string): string {
  return path.slice(path.lastIndexOf("/") + 1);
}

/**
 * Reads the explorer entry's drag data: the folder to open, or null when the
 * data is not an object with a string `folder`.
 */
export function droppedFileBoxFolder(data: string): string | null {
  try {
    const parsed: unknown = JSON.parse(data);
    if (parsed && typeof parsed === "object" && !Array.isArray(parsed)) {
      const folder = (parsed as { folder?: unknown }).folder;
      if (typeof folder === "string") return folder;
    }
  } catch {
    // Not ours to read.
  }
  return null;
}

interface DropLike {
  dataTransfer: DataTransfer | null;
  preventDefault(): void;
  stopPropagation(): void;
}

/**
 * Drag handlers for the canvas viewport: a dropped File Box folder (the
 * explorer entry's drag data) opens the File Box there instead of landing on
 * the canvas; every other drop passes on untouched.
 */
export const fileBoxFolderDropHandlers = {
  onDragOver(event: DropLike): void {
    if (!event.dataTransfer || ![...event.dataTransfer.types].includes(fileBoxDragType)) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = "copy";
  },
  onDrop(event: DropLike): void {
    if (!event.dataTransfer || ![...event.dataTransfer.types].includes(fileBoxDragType)) return;
    const folder = droppedFileBoxFolder(event.dataTransfer.getData(fileBoxDragType));
    if (folder === null) return;
    event.preventDefault();
    event.stopPropagation();
    openFileBox(folder);
  },
};
