// The market sync's scheduler settings in local storage: the user's choices
// (interval, automatic sync, Offline Mode) and the state of past runs. Every
// change fires "vorlix:sync-state-changed", on which the market views re-read.
import { readStored, writeStored } from "../browserStorage";
import { syncIntervals, type SyncInterval } from "./didaziZivariConfig";

export const syncSchedulerKey = "vorlix:dravenko:sync-scheduler:v1";
export const syncStateChangedEvent = "vorlix:sync-state-changed";
export const marketOfflineText = "Offline mode active: Market Bridge request blocked.";

const hourMs = 3_600_000;

export interface SyncSchedulerSettings {
  interval: SyncInterval;
  autoEnabled: boolean;
  offline: boolean;
  lastAttemptAt: number | null;
  lastSuccessAt: number | null;
  nextRetryAt: number | null;
  lastError: string | null;
}

export function defaultSyncScheduler(): SyncSchedulerSettings {
  return {
    interval: "manual",
    autoEnabled: false,
    offline: false,
    lastAttemptAt: null,
    lastSuccessAt: null,
    nextRetryAt: null,
    lastError: null,
  };
}

function time(value: unknown): number | null {
  return typeof value === "number" && Number.isFinite(value) ? value : null;
}

/** The stored fields over the defaults; unreadable JSON gives the defaults. */
export function readSyncScheduler(): SyncSchedulerSettings {
  const defaults = defaultSyncScheduler();
  let stored: Record<string, unknown> = {};
  try {
    const parsed: unknown = JSON.parse(readStored(syncSchedulerKey) ?? "{}");
    if (parsed !== null && typeof parsed === "object" && !Array.isArray(parsed)) {
      stored = parsed as Record<string, unknown>;
    }
  } catch {
    return defaults;
  }
  return {
    interval: syncIntervals.includes(stored.interval as SyncInterval) ? (stored.interval as SyncInterval) : "manual",
    autoEnabled: typeof stored.autoEnabled === "boolean" ? stored.autoEnabled : defaults.autoEnabled,
    offline: typeof stored.offline === "boolean" ? stored.offline : defaults.offline,
    lastAttemptAt: time(stored.lastAttemptAt),
    lastSuccessAt: time(stored.lastSuccessAt),
    nextRetryAt: time(stored.nextRetryAt),
    lastError: typeof stored.lastError === "string" ? stored.lastError : null,
  };
}

export function notifySyncStateChanged(): void {
  window.dispatchEvent(new Event(syncStateChangedEvent));
}

/** Merges the patch into the stored settings, stores them and tells the views. */
export function updateSyncScheduler(patch: Partial<SyncSchedulerSettings>): SyncSchedulerSettings {
  const next = { ...readSyncScheduler(), ...patch };
  writeStored(syncSchedulerKey, JSON.stringify(next));
  notifySyncStateChanged();
  return next;
}

/** Subscribes to changes; answers the function that ends the subscription. */
export function onSyncStateChanged(listener: () => void): () => void {
  window.addEventListener(syncStateChangedEvent, listener);
  return () => window.removeEventListener(syncStateChangedEvent, listener);
}

/** The next automatic run's time, or null when none is scheduled or it is due now. */
export function nextScheduledSync(settings: SyncSchedulerSettings): number | null {
  if (!settings.autoEnabled || settings.interval === "manual" || settings.lastSuccessAt === null) return null;
  return settings.lastSuccessAt + Number(settings.interval) * hourMs;
}

/** Throws while Offline Mode is on; called before every market request. */
export function assertMarketOnline(): void {
  if (readSyncScheduler().offline) throw new Error(marketOfflineText);
}
