// The page's side of the plug-in folder commands. Outside the desktop
// program there is no folder: saves are skipped and opening fails plainly.
import { invoke, isZantroDesktop } from "../invoke";

export type PluginFileKind = "Built" | "Installed";

export interface PluginFileRecord {
  path: string | null;
  folder?: string;
}

const binarySliceBytes = 8192;

function toBase64(bytes: Uint8Array): string {
  let binary = "";
  for (let offset = 0; offset < bytes.length; offset += binarySliceBytes) {
    binary += String.fromCharCode(...bytes.subarray(offset, offset + binarySliceBytes));
  }
  return btoa(binary);
}

/** Mirrors a package file into Plugins/<kind>; {path: null} outside the desktop program. */
export async function savePluginFile(kind: PluginFileKind, id: string, bytes: Uint8Array): Promise<PluginFileRecord> {
  if (!isZantroDesktop()) return { path: null };
  return invoke<PluginFileRecord>("zantro_plugin_save_file", { kind, id, content: toBase64(bytes) });
}

export async function openPluginFolder(): Promise<string> {
  if (!isZantroDesktop()) throw new Error("The plugin folder is available in Zantro Desktop.");
  return invoke<string>("zantro_plugin_folder", { open: true });
}
