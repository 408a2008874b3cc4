// What the builder does while its panels are part of the workspace: the active
// saved theme is on, every installed project is kept as a package file in
// Plugins/Built, and the plug-in manager can import local plug-in files.
import { registerLocalPluginImporter, type LocalPluginReview } from "../../plugins/pluginLinks";
import { applyActiveTheme } from "./builderStore";
import { readLocalPlugin } from "./projectPackage";
import { runProjectTests } from "./projectRuntime";
import { findProject, installProject, projectRecords, recordProjectReport, saveLocalPluginFile, subscribeProjects, writeProject } from "./projectStore";

export const aiHandoffEvent = "zantro:ai-handoff";

function handOff(text: string): void {
  window.dispatchEvent(new CustomEvent(aiHandoffEvent, { detail: text }));
}

/** The installed copies, in an order that does not follow list moves. */
function installedKey(): string {
  const copies = projectRecords().flatMap((record) => (record.installed ? [record.installed] : []));
  return JSON.stringify(copies.sort((a, b) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0)));
}

/** Writes every installed copy again; a failure is told to the assistant's terminal. */
async function archiveInstalled(): Promise<void> {
  for (const record of projectRecords()) {
    const installed = record.installed;
    if (!installed) continue;
    try {
      await saveLocalPluginFile(installed);
    } catch (error) {
      handOff(`Could not archive local plugin ${installed.name}: ${error instanceof Error ? error.message : String(error)}`);
    }
  }
}

/** Reviews a local plug-in file for the plug-in manager; installing writes, tests and installs it. */
export async function reviewLocalPlugin(bytes: Uint8Array): Promise<LocalPluginReview> {
  const project = await readLocalPlugin(bytes);
  const capabilities = project.capabilities.length > 0 ? project.capabilities.join(", ") : "none";
  return {
    id: project.id,
    name: project.name,
    description: `${project.description} Declared read capabilities: ${capabilities}`,
    async install() {
      const record = writeProject(project);
      const changed = () => {
        if (findProject(project.id) !== undefined && findProject(project.id)?.revision !== record.revision) {
          throw new Error("Project changed during import.");
        }
      };
      const report = await runProjectTests(record.project, record.revision, changed);
      changed();
      recordProjectReport(project.id, record.revision, report);
      await installProject(project.id, changed);
    },
  };
}

/** Starts the builder's background work; the returned function stops it. */
export function startBuilder(): () => void {
  void applyActiveTheme();
  // The copies are written once as the builder starts (a removed file comes
  // back; the same bytes are not written again), then on every change.
  let last = installedKey();
  void archiveInstalled();
  const unsubscribe = subscribeProjects(() => {
    const next = installedKey();
    if (next === last) return;
    last = next;
    void archiveInstalled();
  });
  const unregister = registerLocalPluginImporter(reviewLocalPlugin);
  return () => {
    unsubscribe();
    unregister();
  };
}
