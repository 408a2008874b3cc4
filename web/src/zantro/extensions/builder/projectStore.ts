// The builder's project list in browser storage. Each save bumps the
// project's revision and drops its test report, and reports are never stored:
// installing always needs a passing test of exactly the revision installed.
import { useSyncExternalStore } from "react";
import { validateBuilderProject, type BuilderProject } from "./projectRozi";
import { encodeLocalPlugin } from "./projectPackage";
import { savePluginFile, type PluginFileRecord } from "../../plugins/pluginFiles";

export const projectListKey = "vorlix:builder:projects:v1";
export const maxProjects = 10;
const maxListChars = 3_500_000;

export const projectNotFoundText = "Builder project not found.";
export const projectLimitText = "Limit: 10 Builder projects.";
export const storageLimitText = "Builder project storage limit reached. Export or remove a project.";
export const projectChangedText = "Project changed while running. Test the current revision.";
export const untestedInstallText = "Run passing tests on the current project revision before installing.";
export const changedWhileSavingText = "Project changed while saving the plugin file. Test and install again.";

export interface SandboxTest {
  name: string;
  passed: boolean;
  error?: string;
}

export interface SandboxReport {
  revision: number;
  mode: "test" | "preview";
  passed: boolean;
  tests: SandboxTest[];
  logs: { level: string; message: string }[];
  errors: string[];
}

export interface ProjectRecord {
  project: BuilderProject;
  revision: number;
  report: SandboxReport | null;
  installed: BuilderProject | null;
}

export function parseProjectList(text: string | null): ProjectRecord[] {
  if (text === null || text.length > maxListChars) return [];
  try {
    const value: unknown = JSON.parse(text);
    if (!Array.isArray(value) || value.length > maxProjects) return [];
    return value.map((entry: unknown) => {
      const record = (typeof entry === "object" && entry !== null ? entry : {}) as Record<string, unknown>;
      const revision = record.revision;
      return {
        project: validateBuilderProject(record.project),
        revision: Number.isSafeInteger(revision) && (revision as number) > 0 ? (revision as number) : 1,
        report: null,
        installed: record.installed === null || record.installed === undefined ? null : validateBuilderProject(record.installed),
      };
    });
  } catch {
    return [];
  }
}

let records: ProjectRecord[] | null = null;
const listeners = new Set<() => void>();
// The last report of each installed panel's live run, by project id.
const runtimeReports = new Map<string, SandboxReport>();

export function projectRecords(): ProjectRecord[] {
  if (!records) {
    let text: string | null = null;
    try {
      text = window.localStorage.getItem(projectListKey);
    } catch {
      text = null;
    }
    records = parseProjectList(text);
  }
  return records;
}

function commit(next: ProjectRecord[]): void {
  const text = JSON.stringify(next);
  if (text.length > maxListChars) throw new Error(storageLimitText);
  window.localStorage.setItem(projectListKey, text);
  records = next;
  for (const listener of listeners) listener();
}

export function subscribeProjects(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function useProjectRecords(): ProjectRecord[] {
  return useSyncExternalStore(subscribeProjects, projectRecords, projectRecords);
}

export function findProject(id: string): ProjectRecord | undefined {
  return projectRecords().find((record) => record.project.id === id);
}

export function requireProject(id: string): ProjectRecord {
  const record = findProject(id);
  if (!record) throw new Error(projectNotFoundText);
  return record;
}

/** Saves a project as its next revision (untested), moving it to the end of the list. */
export function writeProject(value: unknown): ProjectRecord {
  const project = validateBuilderProject(value);
  const list = projectRecords();
  const old = list.find((record) => record.project.id === project.id);
  if (!old && list.length >= maxProjects) throw new Error(projectLimitText);
  const record: ProjectRecord = { project, revision: old ? old.revision + 1 : 1, report: null, installed: old?.installed ?? null };
  commit([...list.filter((entry) => entry !== old), record]);
  return record;
}

export function recordProjectReport(id: string, revision: number, report: SandboxReport): void {
  const list = projectRecords();
  const record = list.find((entry) => entry.project.id === id);
  if (!record) throw new Error(projectNotFoundText);
  if (record.revision !== revision) throw new Error(projectChangedText);
  commit(list.map((entry) => (entry === record ? { ...entry, report } : entry)));
}

export function hasPassingReport(record: ProjectRecord): boolean {
  const report = record.report;
  return Boolean(report && report.mode === "test" && report.passed && report.tests.length > 0 && report.revision === record.revision);
}

/** Installs the current, tested revision: writes its package file, then marks it installed. */
export async function installProject(
  id: string,
  check: () => void | Promise<void>,
): Promise<{ filePath: string | null; installed: string; panelId: string; revision: number }> {
  const record = requireProject(id);
  if (!hasPassingReport(record)) throw new Error(untestedInstallText);
  await check();
  const file = await saveLocalPluginFile(record.project);
  await check();
  const list = projectRecords();
  const now = list.find((entry) => entry.project.id === id);
  if (now !== record) throw new Error(changedWhileSavingText);
  commit(list.map((entry) => (entry === record ? { ...entry, installed: structuredClone(entry.project) } : entry)));
  return { filePath: file.path, installed: id, panelId: `plugin:built-${id}`, revision: record.revision };
}

export function uninstallProject(id: string): void {
  const list = projectRecords();
  requireProject(id);
  commit(list.map((entry) => (entry.project.id === id ? { ...entry, installed: null } : entry)));
}

export function removeProject(id: string): void {
  requireProject(id);
  commit(projectRecords().filter((entry) => entry.project.id !== id));
  runtimeReports.delete(id);
}

export async function saveLocalPluginFile(project: BuilderProject): Promise<PluginFileRecord> {
  return savePluginFile("Built", project.id, await encodeLocalPlugin(project));
}

export function recordRuntimeReport(id: string, report: SandboxReport): void {
  runtimeReports.set(id, report);
}

export function runtimeReport(id: string): SandboxReport | null {
  return runtimeReports.get(id) ?? null;
}

/** Test hook. */
export function reloadProjectsForTests(): void {
  records = null;
  runtimeReports.clear();
}
