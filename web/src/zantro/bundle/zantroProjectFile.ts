// The File menu's project actions: New, Open, Save, Save As and Export
// Zantro Sync, and the current file they share for this page session. Each
// action reports its own failure in an alert and the log.
import { errorText } from "../errorText";
import { defaultProjectState, type ProjectState } from "../projectDocument";
import { showOpenDialog, showSaveDialog, readWholeFile, writeFileInPieces } from "../shellFiles";
import { clearProjectHistory, getProjectState, installProjectState } from "../zantroState";
import type * as ArchiveWriter from "./writeProjectArchive";
import type * as BundleImport from "./zantroBundleImport";

export const bundleMimeType = "application/vnd.vorlix.zantro";
export const newProjectQuestion = "Start a new project? Unsaved changes in the current workspace will be lost.";

const bundleFilter = { name: "Vorlix Zantro", extensions: ["qelt"] };
const syncFilter = { name: "Vorlix Zantro Sync", extensions: ["pelvo"] };

let currentFile: string | null = null;

// The archive code, with its zip library, loads when a bundle is first
// opened or written. The file's write starts with the packing, and the
// archive goes to the shell while it is made.
async function writeBundle(path: string): ReturnType<typeof ArchiveWriter.writeProjectArchiveTo> {
  const { writeProjectArchiveTo } = await import("./writeProjectArchive");
  return writeProjectArchiveTo(writeFileInPieces(path));
}

async function readAndInstallArchive(
  ...args: Parameters<typeof BundleImport.readAndInstallArchive>
): ReturnType<typeof BundleImport.readAndInstallArchive> {
  return (await import("./zantroBundleImport")).readAndInstallArchive(...args);
}

export function currentProjectFile(): string | null {
  return currentFile;
}

/** Forgets the current file (page tests start from a fresh session). */
export function forgetProjectFile(): void {
  currentFile = null;
}

/** The name Save As proposes: the current file's number plus one, else 01. */
export function defaultSaveAsName(current: string | null): string {
  const name = current?.split(/[\\/]/).pop() ?? "";
  const match = /^vorlix-zantro(\d+)\.qelt$/i.exec(name);
  if (!match) return "vorlix-zantro01.qelt";
  const next = (BigInt(match[1]) + 1n).toString().padStart(2, "0");
  return `vorlix-zantro${next}.qelt`;
}

export function withSuffix(path: string, suffix: string): string {
  return path.toLowerCase().endsWith(suffix) ? path : path + suffix;
}

/** True when the workspace holds anything a new project would throw away. */
export function workspaceHasContent(state: ProjectState): boolean {
  return (
    state.sources.length > 0 ||
    Object.keys(state.items).length > 0 ||
    state.explorer.folders.length > 0 ||
    Object.keys(state.drafts).length > 0 ||
    Object.keys(state.notes).length > 0 ||
    state.canvas.canvases.some((canvas) => Array.isArray(canvas.cards) && canvas.cards.length > 0)
  );
}

function report(logLine: string, alertText: string, error: unknown): void {
  console.error(logLine, error);
  window.alert(alertText);
}

const messageOr = (error: unknown, fallback: string) =>
  error instanceof Error ? error.message : typeof error === "string" && error !== "" ? error : fallback;

/** New Project; `onCleared` lets the root forget its Explorer selection. */
export async function newProject(onCleared: () => void = () => {}): Promise<void> {
  try {
    if (workspaceHasContent(getProjectState()) && !window.confirm(newProjectQuestion)) return;
    await installProjectState(defaultProjectState(), null);
    clearProjectHistory();
    currentFile = null;
    onCleared();
  } catch (error) {
    report("New Zantro project failed.", errorText(error), error);
  }
}

export async function openProjectFile(): Promise<void> {
  try {
    const path = await showOpenDialog({ title: "Open Vorlix Zantro Project", multiple: false, directory: false, filters: [bundleFilter] });
    if (path === null) return;
    await readAndInstallArchive(await readWholeFile(path));
    clearProjectHistory();
    currentFile = path;
  } catch (error) {
    report("Open Zantro project failed.", messageOr(error, "Failed to open Zantro project."), error);
  }
}

async function saveAsUnreported(): Promise<void> {
  const path = await showSaveDialog({
    title: "Save Vorlix Zantro Project",
    defaultPath: defaultSaveAsName(currentFile),
    filters: [bundleFilter],
  });
  if (path === null) return;
  const target = withSuffix(path, ".qelt");
  await writeBundle(target);
  currentFile = target;
}

export async function saveProject(): Promise<void> {
  try {
    if (currentFile === null) {
      await saveAsUnreported();
      return;
    }
    await writeBundle(currentFile);
  } catch (error) {
    report("Save Zantro project failed.", messageOr(error, "Failed to save Zantro project."), error);
  }
}

export async function saveProjectAs(): Promise<void> {
  try {
    await saveAsUnreported();
  } catch (error) {
    report("Save Zantro project as failed.", messageOr(error, "Failed to save Zantro project."), error);
  }
}

export async function exportZantroSync(): Promise<void> {
  try {
    const path = await showSaveDialog({
      title: "Export Vorlix Zantro Sync",
      defaultPath: "vorlix-zantro-sync.pelvo",
      filters: [syncFilter],
    });
    if (path === null) return;
    await writeBundle(withSuffix(path, ".pelvo"));
  } catch (error) {
    report("Export Zantro Sync failed.", errorText(error), error);
  }
}
