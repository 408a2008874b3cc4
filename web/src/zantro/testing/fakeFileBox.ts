// An in-memory File Box behind the fake shell, answering the commands the
// page's File Box wrapper sends: list, folder, move, text and JSON writes and
// text reads. Paths are compared exactly, as the real back end does on a
// case-sensitive disk; refusals use short texts of their own.
import { installFakeShell, type FakeShell } from "./fakeShell";

export interface FakeFileBox {
  shell: FakeShell;
  /** Path to file content, or null for a folder. */
  entries: Map<string, string | null>;
  /** Commands that change the File Box, in order. */
  changes(): string[];
}

const parentOf = (path: string) => (path.includes("/") ? path.slice(0, path.lastIndexOf("/")) : "");
const nameOf = (path: string) => path.slice(path.lastIndexOf("/") + 1);
const bytes = (text: string) => new TextEncoder().encode(text).length;

export function installFakeFileBox(initial: Record<string, string | null> = {}): FakeFileBox {
  const entries = new Map(Object.entries(initial));
  const isFolder = (path: string) => path === "" || entries.get(path) === null;
  const write = ({ path, content, expectedContent }: Record<string, unknown>) => {
    const target = path as string;
    if (!isFolder(parentOf(target))) throw "Parent folder is missing.";
    const current = entries.get(target);
    if (expectedContent === undefined || expectedContent === null) {
      if (current !== undefined) throw "File already exists.";
    } else if (current !== expectedContent) {
      throw "File changed since it was read.";
    }
    entries.set(target, content as string);
    return { path: target, created: current === undefined, bytes: bytes(content as string) };
  };
  const shell = installFakeShell({
    zantro_files_box_list: ({ path }) => {
      if (!isFolder(path as string)) throw "Folder not found.";
      return [...entries]
        .filter(([entry]) => entry !== path && parentOf(entry) === path)
        .map(([entry, content]) => ({ name: nameOf(entry), path: entry, folder: content === null, size: content?.length ?? 0, modified: 1 }));
    },
    zantro_files_box_folder: ({ path }) => {
      if (entries.has(path as string)) throw "Entry already exists.";
      entries.set(path as string, null);
      return null;
    },
    zantro_files_box_move: ({ path, destination }) => {
      const from = path as string;
      const to = destination as string;
      if (!entries.has(from)) throw "Source not found.";
      if (entries.has(to)) throw "Destination already exists.";
      for (const [entry, content] of [...entries]) {
        if (entry === from || entry.startsWith(`${from}/`)) {
          entries.delete(entry);
          entries.set(to + entry.slice(from.length), content);
        }
      }
      return null;
    },
    zantro_files_box_write_text: write,
    zantro_files_box_write_json: write,
    zantro_files_box_read_text: ({ path, offset, limit }) => {
      const text = entries.get(path as string);
      if (typeof text !== "string") throw "File not found.";
      const end = (offset as number) + (limit as number);
      return {
        path,
        text: text.slice(offset as number, end),
        offset,
        ...(end < text.length ? { nextOffset: end } : {}),
        totalCharacters: text.length,
      };
    },
  });
  const changing = new Set(["zantro_files_box_folder", "zantro_files_box_move", "zantro_files_box_write_text", "zantro_files_box_write_json"]);
  return { shell, entries, changes: () => shell.names().filter((name) => changing.has(name)) };
}
