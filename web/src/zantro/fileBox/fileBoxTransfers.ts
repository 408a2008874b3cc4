// Moves of dragged File Box entries and stores of files dropped from the
// computer. Both work one entry after another and report each failure as
// its own line, so one bad entry never hides what succeeded.
import { fileBoxApi, fileBoxBaseName, joinFileBoxPath } from "./fileBox";

export const unreadableDragText = "Could not read the dragged File Box entries.";
export const maxDroppedFiles = 500;
/** The largest file a drop stores; bigger ones go through the importer, which copies without the page. */
export const maxDroppedFileBytes = 67_108_864;

export interface TransferOutcome {
  done: number;
  errors: string[];
}

/**
 * Reads File Box drag data: the dragged paths, null for data that is not
 * ours (ignored), or an error for data that cannot be read at all.
 */
export function readDraggedPaths(data: string): string[] | null {
  let parsed: unknown;
  try {
    parsed = JSON.parse(data);
  } catch {
    throw new Error(unreadableDragText);
  }
  if (!parsed || typeof parsed !== "object" || Array.isArray(parsed)) return null;
  const paths = (parsed as { paths?: unknown }).paths;
  if (!Array.isArray(paths) || !paths.every((path) => typeof path === "string")) return null;
  return paths;
}

export async function moveFileBoxEntries(paths: readonly string[], target: string): Promise<TransferOutcome> {
  const outcome: TransferOutcome = { done: 0, errors: [] };
  for (const path of paths) {
    try {
      await fileBoxApi.move(path, joinFileBoxPath(target, fileBoxBaseName(path)));
      outcome.done += 1;
    } catch (error) {
      outcome.errors.push(`${path}: ${String(error)}`);
    }
  }
  return outcome;
}

function readAsDataUrl(file: File): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => (typeof reader.result === "string" ? resolve(reader.result) : reject(reader.error));
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(file);
  });
}

export async function storeDroppedFiles(files: readonly File[], target: string): Promise<TransferOutcome> {
  if (files.length > maxDroppedFiles) throw new Error("Drop at most 500 files at once.");
  const outcome: TransferOutcome = { done: 0, errors: [] };
  for (const file of files) {
    try {
      if (file.size > maxDroppedFileBytes) throw new Error("Use Import Files for files larger than 64 MiB.");
      let url: string;
      try {
        url = await readAsDataUrl(file);
      } catch {
        throw new Error("Could not read dropped file. Use Import Folder for folders.");
      }
      await fileBoxApi.put(target, file.name, url.slice(url.indexOf(",") + 1));
      outcome.done += 1;
    } catch (error) {
      outcome.errors.push(`${file.name}: ${String(error)}`);
    }
  }
  return outcome;
}
