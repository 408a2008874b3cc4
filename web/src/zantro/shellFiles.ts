// The shell's native file and message dialogs and whole-file reads and
// writes, for page features that open or save files the user picks. File
// contents cross the shell as base64 text.
import { base64ToBytes } from "./base64";
import { growingText, invoke } from "./invoke";

export interface FileFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title: string;
  multiple: false;
  directory: false;
  filters: FileFilter[];
}

export interface SaveDialogOptions {
  title: string;
  defaultPath: string;
  filters: FileFilter[];
}

/** The picked path, or null when the user cancelled. */
export async function showOpenDialog(options: OpenDialogOptions): Promise<string | null> {
  const answer = await invoke<unknown>("plugin:dialog|open", { options });
  return typeof answer === "string" ? answer : null;
}

export async function showSaveDialog(options: SaveDialogOptions): Promise<string | null> {
  const answer = await invoke<unknown>("plugin:dialog|save", { options });
  return typeof answer === "string" ? answer : null;
}

export interface PickOptions {
  title: string;
  directory: boolean;
  multiple: boolean;
}

/** The chosen paths of a file or folder picker; empty when the user cancelled. */
export async function pickPaths(options: PickOptions): Promise<string[]> {
  const answer = await invoke<unknown>("plugin:dialog|open", { options });
  if (typeof answer === "string") return [answer];
  if (Array.isArray(answer)) return answer.filter((path): path is string => typeof path === "string");
  return [];
}

export interface ConfirmOptions {
  title: string;
  kind: "info" | "warning" | "error";
  okLabel: string;
  cancelLabel: string;
}

/**
 * Asks with the shell's message dialog, which answers the label of the
 * button pressed (closing it counts as Cancel): true exactly when that is
 * the OK label.
 */
export async function confirmDialog(message: string, options: ConfirmOptions): Promise<boolean> {
  const answer = await invoke<unknown>("plugin:dialog|message", { options: { message, ...options } });
  return answer === options.okLabel;
}

export async function readWholeFile(path: string): Promise<Uint8Array> {
  const reply = await invoke<string>("plugin:fs|read_file", { path });
  return base64ToBytes(reply);
}

/** A file being written while its bytes are made, given as consecutive pieces of its base64 text. */
export interface FileInPieces {
  add(base64: string): void;
  /** The text is whole: resolves once the file is written. */
  end(): Promise<void>;
  /** Gives the write up: nothing is written. */
  abort(): void;
}

/**
 * Starts the write of a whole file at once, so the shell gathers its text
 * while the page still makes it; the file is replaced whole (a sibling is
 * written first, so a failed write leaves the old file) only once the text
 * has ended. Where the shell cannot take a text that grows, the pieces are
 * gathered here and written at the end.
 */
export function writeFileInPieces(path: string): FileInPieces {
  const text = growingText();
  if (text === null) {
    const pieces: string[] = [];
    return {
      add: (piece) => void pieces.push(piece),
      end: async () => void (await invoke("plugin:fs|write_file", { path, data: pieces.join("") })),
      abort: () => {},
    };
  }
  const written = invoke("plugin:fs|write_file", { path, data: text.value });
  written.catch(() => {});
  let ended = false;
  return {
    add: (piece) => text.add(piece),
    end: async () => {
      ended = true;
      text.end();
      await written;
    },
    abort: () => {
      if (ended) return;
      ended = true;
      // The shell gathers a call's text whole before it runs the command, and
      // the write refuses a text that is not base64 before it touches a file.
      text.add("!");
      text.end();
    },
  };
}
