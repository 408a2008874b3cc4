// The installed plug-ins of this page: loaded once from the plug-in database
// (each record checked again, mirrored to Plugins/Installed), then changed by
// install, enable/disable and remove. Every change and the load run on one
// serial queue, so they never interleave; subscribers see each new state.
import { useEffect, useSyncExternalStore } from "react";
import { listPluginRecords, putPluginRecord, removePluginRecord, type PluginPackageRecord } from "./pluginDatabase";
import { readPluginPackage, type VerifiedPlugin } from "./pluginFile";
import { savePluginFile } from "./pluginFiles";

export interface InstalledPlugin extends VerifiedPlugin {
  bytes: Uint8Array;
  enabled: boolean;
  installedAt: number;
}

export interface PluginStoreState {
  ready: boolean;
  plugins: InstalledPlugin[];
  error: string;
}

const initialState: PluginStoreState = { ready: false, plugins: [], error: "" };
let state: PluginStoreState = initialState;
const listeners = new Set<() => void>();
let queue: Promise<unknown> = Promise.resolve();
let loading: Promise<PluginStoreState> | null = null;

function publish(next: PluginStoreState): void {
  state = next;
  for (const listener of listeners) listener();
}

// Appends a step to the queue; a failed step rejects its caller only.
function enqueue<T>(step: () => Promise<T>): Promise<T> {
  const run = queue.then(step, step);
  queue = run.catch(() => undefined);
  return run;
}

const messageOf = (error: unknown, fallback: string) =>
  error instanceof Error && error.message ? error.message : typeof error === "string" && error ? error : fallback;

export function pluginStoreState(): PluginStoreState {
  return state;
}

export function subscribePluginStore(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

async function loadRecord(raw: unknown): Promise<InstalledPlugin> {
  const record = raw as Partial<PluginPackageRecord>;
  if (
    !(record.bytes instanceof Uint8Array) ||
    typeof record.enabled !== "boolean" ||
    typeof record.installedAt !== "number" ||
    !Number.isFinite(record.installedAt)
  ) {
    throw new Error("Invalid stored plugin data.");
  }
  const verified = await readPluginPackage(record.bytes);
  if (record.id !== verified.manifest.id) throw new Error("Stored plugin ID mismatch.");
  await savePluginFile("Installed", verified.manifest.id, record.bytes);
  return { ...verified, bytes: record.bytes, enabled: record.enabled, installedAt: record.installedAt };
}

/** Loads once per page life while it succeeds; a failed load is tried again by the next call. */
export function loadInstalledPlugins(): Promise<PluginStoreState> {
  if (loading) return loading;
  const attempt = enqueue(async () => {
    let records: unknown[];
    try {
      records = await listPluginRecords();
    } catch (error) {
      const message = messageOf(error, "Could not load plugins.");
      publish({ ...state, ready: true, error: message });
      throw error instanceof Error && error.message ? error : new Error(message);
    }
    const plugins: InstalledPlugin[] = [];
    const blocked: string[] = [];
    for (const raw of records) {
      try {
        plugins.push(await loadRecord(raw));
      } catch (error) {
        const id = (raw as { id?: unknown } | null)?.id;
        blocked.push(`Blocked ${String(id)}: ${messageOf(error, "Invalid plugin.")}`);
      }
    }
    publish({ ready: true, plugins, error: blocked.join(" ") });
    return state;
  });
  loading = attempt;
  attempt.catch(() => {
    if (loading === attempt) loading = null;
  });
  return attempt;
}

/** Checks, stores and mirrors a package; an installed release of the same id is replaced. */
export async function installPlugin(bytes: Uint8Array): Promise<InstalledPlugin> {
  const copy = new Uint8Array(bytes);
  const verified = await readPluginPackage(copy);
  await loadInstalledPlugins();
  return enqueue(async () => {
    const id = verified.manifest.id;
    const existing = state.plugins.find((plugin) => plugin.manifest.id === id);
    const record: PluginPackageRecord = { id, bytes: copy, enabled: existing ? existing.enabled : true, installedAt: Date.now() };
    await savePluginFile("Installed", id, copy);
    await putPluginRecord(record);
    const entry: InstalledPlugin = { ...verified, bytes: copy, enabled: record.enabled, installedAt: record.installedAt };
    publish({ ...state, plugins: [...state.plugins.filter((plugin) => plugin.manifest.id !== id), entry] });
    return entry;
  });
}

export async function setPluginEnabled(id: string, enabled: boolean): Promise<void> {
  await loadInstalledPlugins();
  return enqueue(async () => {
    const entry = state.plugins.find((plugin) => plugin.manifest.id === id);
    if (!entry) throw new Error("Plugin is not installed.");
    await putPluginRecord({ id, bytes: entry.bytes, enabled, installedAt: entry.installedAt });
    publish({ ...state, plugins: state.plugins.map((plugin) => (plugin === entry ? { ...entry, enabled } : plugin)) });
  });
}

/** Forgets a plug-in; its mirrored file stays in Plugins/Installed. */
export async function removePlugin(id: string): Promise<void> {
  await loadInstalledPlugins();
  return enqueue(async () => {
    await removePluginRecord(id);
    publish({ ...state, plugins: state.plugins.filter((plugin) => plugin.manifest.id !== id) });
  });
}

export function findInstalledPlugin(id: string): InstalledPlugin | undefined {
  return state.plugins.find((plugin) => plugin.manifest.id === id);
}

/** The store's state, re-rendering on change; starts the load when first used. */
export function useInstalledPlugins(): PluginStoreState {
  const current = useSyncExternalStore(subscribePluginStore, pluginStoreState, pluginStoreState);
  useEffect(() => {
    loadInstalledPlugins().catch(() => undefined);
  }, []);
  return current;
}

/** Tests only: forgets the page's store as if the page had been reloaded. */
export function resetPluginStoreForTests(): void {
  state = initialState;
  loading = null;
  queue = Promise.resolve();
  listeners.clear();
}
