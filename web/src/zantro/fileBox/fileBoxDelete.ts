// The confirmation before File Box entries are deleted: the question names
// what goes (a folder takes its contents with it) and nothing is deleted
// unless the user says so.
import { fileBoxApi, type DeleteResult, type FilesBoxEntry } from "./fileBox";

export const selectionChangedText = "The selection changed. Refresh the File Box and select the entries again.";
const namedInQuestion = 10;

/** True when the path is one of the paths or lies inside one of them. */
export function isWithinPaths(path: string, paths: readonly string[]): boolean {
  return paths.some((parent) => path === parent || path.startsWith(`${parent}/`));
}

export function deleteQuestion(entries: readonly FilesBoxEntry[]): string {
  const count = entries.length;
  let text = `Delete ${count} selected ${count === 1 ? "entry" : "entries"} from File Box?\n\n`;
  text += entries
    .slice(0, namedInQuestion)
    .map((entry) => (entry.folder ? `${entry.name} (folder)` : entry.name))
    .join("\n");
  if (count > namedInQuestion) text += `\n…and ${count - namedInQuestion} more.`;
  text += "\n\n";
  if (entries.some((entry) => entry.folder)) text += "Selected folders and all their contents will be deleted.\n";
  return text + "This permanently deletes the selected File Box entries and cannot be undone.";
}

/**
 * Asks before deleting the selected entries of the shown folder. Answers the
 * delete reply, or undefined when nothing was selected or the user declined.
 */
export async function confirmFileBoxDelete(
  entries: readonly FilesBoxEntry[],
  selected: readonly string[],
  ask: (question: string) => Promise<boolean>,
  remove: (paths: string[]) => Promise<DeleteResult> = fileBoxApi.delete,
): Promise<DeleteResult | undefined> {
  const paths = [...new Set(selected)];
  if (paths.length === 0) return undefined;
  const chosen = paths.map((path) => entries.find((entry) => entry.path === path));
  if (chosen.some((entry) => entry === undefined)) throw new Error(selectionChangedText);
  if (!(await ask(deleteQuestion(chosen as FilesBoxEntry[])))) return undefined;
  return remove(paths);
}
