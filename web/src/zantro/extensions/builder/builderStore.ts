// The builder's saved data: installed data tools, saved themes and which theme
// is active, kept as one JSON text in browser storage. Every change writes the
// whole state first and only then takes it over in memory, so a write that the
// browser refuses (storage full) fails the change and leaves both the stored
// and the live state as they were.
import { useSyncExternalStore } from "react";
import { validateDataTool, type DataTool } from "./builderRozi";
import { validateTheme, type ThemeManifest } from "./themeRozi";
import { applyTheme } from "./themeRenderer";

export const builderStateKey = "vorlix:builder:v1";
export const maxInstalledTools = 50;
export const maxSavedThemes = 30;
export const toolLimitText = "Limit: 50 local tools.";
export const themeLimitText = "Limit: 30 themes.";
export const unsavedThemeText = "Save the theme before applying it.";

export interface BuilderState {
  tools: DataTool[];
  themes: ThemeManifest[];
  activeTheme: string | null;
}

const emptyState = (): BuilderState => ({ tools: [], themes: [], activeTheme: null });

/** The stored state, or the empty one whenever any part of it is not sound. */
export function parseBuilderState(text: string | null): BuilderState {
  if (text === null) return emptyState();
  try {
    const value: unknown = JSON.parse(text);
    if (typeof value !== "object" || value === null || Array.isArray(value)) return emptyState();
    const record = value as Record<string, unknown>;
    if (!Array.isArray(record.tools) || record.tools.length > maxInstalledTools) return emptyState();
    if (!Array.isArray(record.themes) || record.themes.length > maxSavedThemes) return emptyState();
    const tools = record.tools.map((tool) => validateDataTool(tool));
    const themes = record.themes.map((theme) => validateTheme(theme));
    return { tools, themes, activeTheme: typeof record.activeTheme === "string" ? record.activeTheme : null };
  } catch {
    return emptyState();
  }
}

function readStoredState(): BuilderState {
  try {
    return parseBuilderState(window.localStorage.getItem(builderStateKey));
  } catch {
    return emptyState();
  }
}

let state: BuilderState | null = null;
const listeners = new Set<() => void>();

export function builderState(): BuilderState {
  state ??= readStoredState();
  return state;
}

function commit(next: BuilderState): void {
  // Throws the browser's own error when the storage is full; nothing changes then.
  window.localStorage.setItem(builderStateKey, JSON.stringify(next));
  state = next;
  for (const listener of listeners) listener();
}

export function subscribeBuilderState(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function useBuilderState(): BuilderState {
  return useSyncExternalStore(subscribeBuilderState, builderState, builderState);
}

function upsertLast<T extends { id: string }>(list: T[], item: T): T[] {
  return [...list.filter((entry) => entry.id !== item.id), item];
}

/** Installs or replaces a tool; it moves to the end of the list either way. */
export function installDataTool(tool: unknown): DataTool {
  const checked = validateDataTool(tool);
  const current = builderState();
  if (current.tools.length >= maxInstalledTools && !current.tools.some((entry) => entry.id === checked.id)) {
    throw new Error(toolLimitText);
  }
  commit({ ...current, tools: upsertLast(current.tools, checked) });
  return checked;
}

export function removeDataTool(id: string): void {
  const current = builderState();
  commit({ ...current, tools: current.tools.filter((tool) => tool.id !== id) });
}

export function installedTool(id: string): DataTool | undefined {
  return builderState().tools.find((tool) => tool.id === id);
}

export function activeSavedTheme(): ThemeManifest | null {
  const current = builderState();
  return current.themes.find((theme) => theme.id === current.activeTheme) ?? null;
}

/** Saves or replaces a theme (moving it to the end); the active theme is applied again. */
export function saveTheme(theme: unknown): ThemeManifest {
  const checked = validateTheme(theme);
  const current = builderState();
  if (current.themes.length >= maxSavedThemes && !current.themes.some((entry) => entry.id === checked.id)) {
    throw new Error(themeLimitText);
  }
  commit({ ...current, themes: upsertLast(current.themes, checked) });
  if (current.activeTheme === checked.id) void applyTheme(checked);
  return checked;
}

/** Makes a saved theme (or, for null, the default look) the active one and applies it. */
export function setActiveTheme(id: string | null): void {
  const current = builderState();
  if (id !== null && !current.themes.some((theme) => theme.id === id)) throw new Error(unsavedThemeText);
  commit({ ...current, activeTheme: id });
  void applyActiveTheme();
}

export function applyActiveTheme(): Promise<void> {
  return applyTheme(activeSavedTheme());
}

/** Test hook: drop the in-memory copy so the next read loads storage again. */
export function reloadBuilderStateForTests(): void {
  state = null;
}
