// The shell's native file dialogs and whole-file reads and writes, for page
// features that open or save files the user picks. File contents cross the
// shell as base64 text.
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

// Large enough to keep the string building cheap, small enough for the
// argument limit of String.fromCharCode.apply, and a multiple of three so
// that no chunk but the last needs padding.
const base64ChunkBytes = 3 * 10 * 1024;

export function bytesToBase64(bytes: Uint8Array): string {
  const parts: string[] = [];
  for (let offset = 0; offset < bytes.length; offset += base64ChunkBytes) {
    const chunk = bytes.subarray(offset, offset + base64ChunkBytes);
    parts.push(btoa(String.fromCharCode.apply(null, chunk as unknown as number[])));
  }
  return parts.join("");
}

export function base64ToBytes(text: string): Uint8Array {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let index = 0; index < binary.length; index += 1) bytes[index] = binary.charCodeAt(index);
  return bytes;
}

export async function readWholeFile(path: string): Promise<Uint8Array> {
  const reply = await invoke<string>("plugin:fs|read_file", { path });
  return base64ToBytes(reply);
}

/** Replaces the file whole; the shell writes a sibling first, so a failed write leaves the old file. */
export async function writeWholeFile(path: string, bytes: Uint8Array): Promise<void> {
  await invoke("plugin:fs|write_file", { path, data: bytesToBase64(bytes) });
}
