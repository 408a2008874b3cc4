// How the File Box browser orders and labels entries, and where it keeps
// the chosen view. The back end's own order is not relied on: the page
// sorts with its natural comparison ("file9" before "file10").
import { readStored, writeStored } from "../browserStorage";
import type { FilesBoxEntry } from "./fileBox";

export type FileBoxView = "small" | "large" | "list";
export type FileBoxSort = "name" | "modified" | "size";

export const fileBoxViewKey = "vorlix:file-box:view";

export function readFileBoxView(): FileBoxView {
  const stored = readStored(fileBoxViewKey);
  return stored === "large" || stored === "list" ? stored : "small";
}

export function writeFileBoxView(view: FileBoxView): void {
  writeStored(fileBoxViewKey, view);
}

// Both made at first use: the first Intl object loads the engine's locale data.
let natural: Intl.Collator | undefined;

/** Folders first; then newest or largest first where asked; then names in natural order. */
export function sortFileBoxEntries(entries: readonly FilesBoxEntry[], sort: FileBoxSort): FilesBoxEntry[] {
  const names = (natural ??= new Intl.Collator(undefined, { numeric: true, sensitivity: "base" }));
  return [...entries].sort((a, b) => {
    if (a.folder !== b.folder) return a.folder ? -1 : 1;
    if (sort === "modified" && a.modified !== b.modified) return b.modified - a.modified;
    if (sort === "size" && a.size !== b.size) return b.size - a.size;
    return names.compare(a.name, b.name);
  });
}

let grouped: Intl.NumberFormat | undefined;

export function entrySizeText(entry: FilesBoxEntry): string {
  if (entry.folder) return "Folder";
  grouped ??= new Intl.NumberFormat("en-US");
  return `${grouped.format(entry.size)} bytes`;
}

export function entryDateText(modified: number): string {
  return modified === 0 ? "—" : new Date(modified * 1000).toLocaleDateString();
}

/** "1 entry", "2 entries". */
export function entriesCount(count: number): string {
  return `${count} ${count === 1 ? "entry" : "entries"}`;
}

const imageName = /\.(webp|jpe?g|png|svg|gif)$/i;

export function isFileBoxImage(entry: FilesBoxEntry): boolean {
  return !entry.folder && imageName.test(entry.name);
}
