// The File Box browser's actions, each answering what its operation leaves
// on screen. They run inside the browser's exclusive operation.
import { confirmDialog, pickPaths } from "../shellFiles";
import { fileBoxApi, joinFileBoxPath, type FilesBoxEntry } from "./fileBox";
import { confirmFileBoxDelete } from "./fileBoxDelete";
import { entriesCount } from "./fileBoxOrder";
import type { OperationOutcome } from "./useFileBoxBrowser";

async function importPicked(folder: string, title: string, directory: boolean): Promise<OperationOutcome | void> {
  const sources = await pickPaths({ title, directory, multiple: !directory });
  if (sources.length === 0) return;
  const reply = await fileBoxApi.import(folder, sources);
  return { status: `Imported ${entriesCount(reply.imported.length)}.`, errors: reply.errors };
}

export const importFiles = (folder: string) => importPicked(folder, "Import files into File Box", false);
export const importFolder = (folder: string) => importPicked(folder, "Import folder into File Box", true);

export async function newFolder(folder: string): Promise<OperationOutcome | void> {
  const name = window.prompt("Folder name");
  if (!name) return;
  await fileBoxApi.createFolder(joinFileBoxPath(folder, name));
  return { status: "Folder created." };
}

export async function exportSelection(selection: string[]): Promise<OperationOutcome | void> {
  const [destination] = await pickPaths({ title: "Export File Box selection", directory: true, multiple: false });
  if (destination === undefined) return;
  const reply = await fileBoxApi.export(selection, destination);
  return { status: `Exported ${entriesCount(reply.imported.length)}.`, errors: reply.errors };
}

const askDelete = (question: string) =>
  confirmDialog(question, { title: "Delete from File Box", kind: "warning", okLabel: "Delete", cancelLabel: "Cancel" });

/** Answers the outcome and the deleted paths, so that the caller can prune its selection. */
export async function deleteSelection(
  entries: readonly FilesBoxEntry[],
  selection: string[],
): Promise<{ outcome: OperationOutcome; deleted: string[] } | undefined> {
  const reply = await confirmFileBoxDelete(entries, selection, askDelete);
  if (!reply) return undefined;
  return { outcome: { status: `Deleted ${entriesCount(reply.deleted.length)}.`, errors: reply.errors }, deleted: reply.deleted };
}

/** Answers true when a rename was sent. */
export async function renameEntry(folder: string, entry: FilesBoxEntry): Promise<boolean> {
  const name = window.prompt("New name", entry.name);
  if (!name || name === entry.name) return false;
  await fileBoxApi.move(entry.path, joinFileBoxPath(folder, name));
  return true;
}
