// Installed builder plug-ins are mirrored into the plug-in folder's `Built`
// subfolder so the user keeps a copy outside browser storage. A copy that
// cannot be written is reported in the AI terminal and the others still go.
import { errorText } from "../errorText";
import { savePluginFile, type PluginFileKind, type PluginFileRecord } from "../plugins/pluginFiles";

export const aiHandoffEvent = "zantro:ai-handoff";

export interface InstalledBuiltPlugin {
  id: string;
  /** The name it was installed under. */
  name: string;
  /** The local package file of the installed revision. */
  packageFile(): Uint8Array | Promise<Uint8Array>;
}

type SaveFile = (kind: PluginFileKind, id: string, bytes: Uint8Array) => Promise<PluginFileRecord>;

/** Writes every installed built plug-in; each failure goes to the terminal as its own hand-off. */
export async function archiveBuiltPlugins(plugins: readonly InstalledBuiltPlugin[], save: SaveFile = savePluginFile): Promise<void> {
  for (const plugin of plugins) {
    try {
      await save("Built", plugin.id, await plugin.packageFile());
    } catch (error) {
      window.dispatchEvent(
        new CustomEvent(aiHandoffEvent, { detail: `Could not archive local plugin ${plugin.name}: ${errorText(error)}` }),
      );
    }
  }
}
