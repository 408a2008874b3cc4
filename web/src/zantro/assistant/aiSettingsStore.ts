// The page's model connections and the AI settings record.
//
// Connections live in memory only, one per provider, and are replaced,
// never changed in place: grants, running requests and the terminal compare
// the active connection by object identity, so a new object is a new
// connection. Keys typed by the user stay here after a successful test and
// never reach browser storage; a saved key stays in the back end and its
// connection carries `apiKey` null.
//
// The AI settings record holds the settings panel's open page, the
// scheduler's preferences and the agent wallet block, normalized on every
// read and write.
import { useSyncExternalStore } from "react";
import { invoke } from "../invoke";

export type AiProvider = "openai" | "claude" | "local";

export interface ModelConnection {
  readonly model: string;
  /** Null makes the back end use the provider's saved key. */
  readonly apiKey: string | null;
  /** The loopback port of a local server; null for cloud providers. */
  readonly localPort: number | null;
}

export const aiProviders: readonly AiProvider[] = ["openai", "claude", "local"];

export const providerLabels: Readonly<Record<AiProvider, string>> = {
  openai: "OpenAI",
  claude: "Claude",
  local: "Local LLM",
};

export const isAiProvider = (value: unknown): value is AiProvider =>
  value === "openai" || value === "claude" || value === "local";

// ---- model connection store ------------------------------------------------

let connections: ReadonlyMap<AiProvider, ModelConnection> = new Map();
let selected: AiProvider = "openai";
const connectionListeners = new Set<() => void>();

function notifyConnections() {
  for (const listener of [...connectionListeners]) listener();
}

/** The selected provider when it has a connection, else the first connected one in provider order. */
export function activeProvider(): AiProvider | null {
  if (connections.has(selected)) return selected;
  return aiProviders.find((provider) => connections.has(provider)) ?? null;
}

/** The same answer under the name the terminal and scheduler use. */
export const currentModelProvider = activeProvider;

export function selectedProvider(): AiProvider {
  return selected;
}

export function activeConnection(): ModelConnection | null {
  const provider = activeProvider();
  return provider ? (connections.get(provider) ?? null) : null;
}

export function modelConnection(provider: AiProvider): ModelConnection | null {
  return connections.get(provider) ?? null;
}

/** The provider a connection object belongs to, or null for an object the store does not hold. */
export function providerOfConnection(connection: ModelConnection | null | undefined): AiProvider | null {
  if (!connection) return null;
  for (const [provider, held] of connections) if (held === connection) return provider;
  return null;
}

/** The JSON text [provider, model, localPort or null] of a provider's connection. */
export function keyOfConnection(provider: AiProvider, connection: ModelConnection): string {
  return JSON.stringify([provider, connection.model, provider === "local" ? connection.localPort : null]);
}

/** The key of the active connection, or null without one. */
export function connectionKey(): string | null {
  const provider = activeProvider();
  const connection = provider ? connections.get(provider) : undefined;
  return provider && connection ? keyOfConnection(provider, connection) : null;
}

export function selectProvider(provider: AiProvider): void {
  if (!isAiProvider(provider) || provider === selected) return;
  selected = provider;
  notifyConnections();
}

/** Stores a fresh copy of the connection, so the active object always changes. */
export function setModelConnection(provider: AiProvider, connection: ModelConnection): ModelConnection {
  const stored: ModelConnection = Object.freeze({
    model: connection.model,
    apiKey: connection.apiKey,
    localPort: provider === "local" ? connection.localPort : null,
  });
  const next = new Map(connections);
  next.set(provider, stored);
  connections = next;
  notifyConnections();
  return stored;
}

export function subscribeModelConnections(listener: () => void): () => void {
  connectionListeners.add(listener);
  return () => connectionListeners.delete(listener);
}

const connectionsSnapshot = () => connections;

export function useModelConnections(): ReadonlyMap<AiProvider, ModelConnection> {
  return useSyncExternalStore(subscribeModelConnections, connectionsSnapshot);
}

export function useActiveProvider(): AiProvider | null {
  return useSyncExternalStore(subscribeModelConnections, activeProvider);
}

export function useActiveConnection(): ModelConnection | null {
  return useSyncExternalStore(subscribeModelConnections, activeConnection);
}

export function useSelectedProvider(): AiProvider {
  return useSyncExternalStore(subscribeModelConnections, selectedProvider);
}

/** The model saved in the back end for a cloud provider, or null. */
export async function savedModel(provider: AiProvider): Promise<string | null> {
  const reply = await invoke<unknown>("zantro_ai_saved_model", { provider });
  return typeof reply === "string" ? reply : null;
}

/** Reconnects the providers whose key the back end keeps; the key itself never comes to the page. */
export async function loadSavedModels(): Promise<void> {
  await Promise.all(
    (["openai", "claude"] as const).map(async (provider) => {
      try {
        const model = await savedModel(provider);
        if (model && !connections.has(provider)) setModelConnection(provider, { model, apiKey: null, localPort: null });
      } catch {
        // A provider whose saved connection cannot be read stays unconnected.
      }
    }),
  );
}

/** Forgets every connection; for tests that start from a fresh page. */
export function resetModelConnections(): void {
  connections = new Map();
  selected = "openai";
  notifyConnections();
}

// ---- AI settings record -----------------------------------------------------

export const aiSettingsKey = "vorlix:zantro:ai-settings:v1";

export type AiSettingsPage = "general" | "permissions" | "scheduler" | "wallet";

export interface AiSettings {
  version: 1;
  page: AiSettingsPage;
  scheduler: { resumeOnStart: boolean; checkIntervalSeconds: number };
  wallet: { label: string; address: string; jobBudgetSats: number; dailyBudgetSats: number; maxFeeRate: number };
}

export const defaultAiSettings: AiSettings = Object.freeze({
  version: 1,
  page: "general",
  scheduler: Object.freeze({ resumeOnStart: true, checkIntervalSeconds: 60 }),
  wallet: Object.freeze({
    label: "Zantro Agent Wallet",
    address: "",
    jobBudgetSats: 0,
    dailyBudgetSats: 0,
    maxFeeRate: 1,
  }),
}) as AiSettings;

// Every bitcoin that can exist, in satoshis.
const maxBudgetSats = 2_100_000_000_000_000;
const settingsPages: readonly AiSettingsPage[] = ["general", "permissions", "scheduler", "wallet"];

const record = (value: unknown): Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : {};

const boundedInteger = (value: unknown, low: number, high: number, fallback: number) =>
  Number.isSafeInteger(value) && (value as number) >= low && (value as number) <= high ? (value as number) : fallback;

const cutText = (value: unknown, length: number, fallback: string) =>
  typeof value === "string" ? value.slice(0, length) : fallback;

/** Brings any value to a valid record; a record of another version becomes the defaults. */
export function normalizeAiSettings(value: unknown): AiSettings {
  const source = record(value);
  if (source.version !== 1) return structuredClone(defaultAiSettings);
  const scheduler = record(source.scheduler);
  const wallet = record(source.wallet);
  const defaults = defaultAiSettings.wallet;
  return {
    version: 1,
    page: settingsPages.includes(source.page as AiSettingsPage) ? (source.page as AiSettingsPage) : "general",
    scheduler: {
      resumeOnStart: scheduler.resumeOnStart !== false,
      checkIntervalSeconds: boundedInteger(scheduler.checkIntervalSeconds, 15, 3600, 60),
    },
    wallet: {
      label: cutText(wallet.label, 80, defaults.label),
      address: cutText(wallet.address, 120, defaults.address),
      jobBudgetSats: boundedInteger(wallet.jobBudgetSats, 0, maxBudgetSats, 0),
      dailyBudgetSats: boundedInteger(wallet.dailyBudgetSats, 0, maxBudgetSats, 0),
      maxFeeRate: boundedInteger(wallet.maxFeeRate, 1, 10_000, 1),
    },
  };
}

function loadAiSettings(): AiSettings {
  try {
    const text = window.localStorage.getItem(aiSettingsKey);
    return text === null ? normalizeAiSettings(defaultAiSettings) : normalizeAiSettings(JSON.parse(text));
  } catch {
    return normalizeAiSettings(defaultAiSettings);
  }
}

let settings: AiSettings | null = null;
const settingsListeners = new Set<() => void>();

export function readAiSettings(): AiSettings {
  settings ??= loadAiSettings();
  return settings;
}

/** Normalizes and stores the record; a storage failure throws to the caller and changes nothing. */
export function saveAiSettings(next: AiSettings): AiSettings {
  const normalized = normalizeAiSettings(next);
  window.localStorage.setItem(aiSettingsKey, JSON.stringify(normalized));
  settings = normalized;
  for (const listener of [...settingsListeners]) listener();
  return normalized;
}

function reloadAiSettings() {
  settings = loadAiSettings();
  for (const listener of [...settingsListeners]) listener();
}

// Another window of the page changed the record, or the storage was cleared.
function onStorage(event: StorageEvent) {
  if (event.key === null || event.key === aiSettingsKey) reloadAiSettings();
}

export function subscribeAiSettings(listener: () => void): () => void {
  if (settingsListeners.size === 0) window.addEventListener("storage", onStorage);
  settingsListeners.add(listener);
  return () => {
    settingsListeners.delete(listener);
    if (settingsListeners.size === 0) window.removeEventListener("storage", onStorage);
  };
}

export function useAiSettings(): AiSettings {
  return useSyncExternalStore(subscribeAiSettings, readAiSettings);
}

/** Drops the in-memory record so the next read loads storage again; for tests. */
export function forgetAiSettings(): void {
  settings = null;
}
