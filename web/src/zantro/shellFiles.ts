// The shell's native file and message dialogs and whole-file reads and
// writes, for page features that open or save files the user picks. File
// contents cross the shell as base64 text.
import { base64ToBytes, bytesToBase64 } from "./base64";
import { invoke } from "./invoke";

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

/** Replaces the file whole; the shell writes a sibling first, so a failed write leaves the old file. */
export async function writeWholeFile(path: string, bytes: Uint8Array): Promise<void> {
  await invoke("plugin:fs|write_file", { path, data: bytesToBase64(bytes) });
}
