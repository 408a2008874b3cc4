// The "Market Floor" runbook's settings: whether it runs, the provider,
// model and scope it is bound to, and its interval, which is also how old a
// researched floor may be before it counts as stale.
import { useSyncExternalStore } from "react";
import { readStored, writeStored } from "../browserStorage";

export interface MarketFloorRuntime {
  enabled: boolean;
  binding: string;
  intervalHours: number;
}

export const marketFloorRuntimeKey = "zantro:runtime:market-floor:v1";
export const runbookIntervals = [6, 12, 24, 48, 168] as const;
const hourMs = 3_600_000;

function readSettings(): MarketFloorRuntime {
  let stored: unknown = null;
  try {
    stored = JSON.parse(readStored(marketFloorRuntimeKey) ?? "null");
  } catch {
    stored = null;
  }
  const record = typeof stored === "object" && stored !== null ? (stored as Record<string, unknown>) : {};
  const interval = record.intervalHours;
  return {
    enabled: record.enabled === true,
    binding: typeof record.binding === "string" ? record.binding : "",
    intervalHours: runbookIntervals.includes(interval as (typeof runbookIntervals)[number]) ? (interval as number) : 24,
  };
}

let settings: MarketFloorRuntime = readSettings();
const listeners = new Set<() => void>();

export function readMarketFloorRuntime(): MarketFloorRuntime {
  return settings;
}

export function marketFloorStaleAfterMs(): number {
  return settings.intervalHours * hourMs;
}

export function subscribeMarketFloorRuntime(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function useMarketFloorRuntime(): MarketFloorRuntime {
  return useSyncExternalStore(subscribeMarketFloorRuntime, readMarketFloorRuntime);
}

/** For page tests: reads the stored settings again. */
export function reloadMarketFloorRuntimeForTests(): void {
  settings = readSettings();
}

export function updateMarketFloorRuntime(patch: Partial<MarketFloorRuntime>): void {
  settings = { ...settings, ...patch };
  writeStored(marketFloorRuntimeKey, JSON.stringify(settings));
  for (const listener of listeners) listener();
}

// ---- the runbook's scheduled task ----

/** The fields of a scheduled task the runbook writes; the task store keeps any others it has. */
export interface RunbookTask {
  id: string;
  title: string;
  prompt: string;
  intervalHours: number;
  toolNames: string[];
  provider: string;
  model: string;
  scopeKey: string;
  scopeLabel: string;
  enabled: boolean;
  revision: number;
  createdAt: number;
  nextRunAt: number;
  status: string;
  lastStartedAt: number | null;
  lastFinishedAt: number | null;
  message: string;
  answer: string;
  totalTokens: number;
  apiCalls: number;
  [field: string]: unknown;
}

/** What the runbook needs of the assistant: the active model and the scheduled task store. */
export interface RunbookHost {
  currentModel(): { provider: string; model: string } | null;
  scheduledTasks(): RunbookTask[];
  saveScheduledTasks(tasks: RunbookTask[]): void;
  now?(): number;
}

export const runbookTaskPrefix = "market-floor:";
export const runbookMarkerPrefix = "zantro:market-runbook:created:";
// The task store holds at most this many tasks.
const maxTasks = 100;
export const runbookPrompt =
  "Run the Market Floor runbook in the saved Data Gateway scope. List missing or stale AI BTC collection floors with market_floor_gaps. Read all offset pages before saving anything, because successful saves change the missing set. For each collection, research a previously verified sourceUrl first; otherwise test the provided candidate collection URLs. Candidates are unverified until the tool validates the exact inscription and collection. Save only successful tool-verified observations; each is marked AI with source and time. Never replace API/manual floors. Never turn failed retrievals into zero, no listings or estimates. Leave unresolved collections missing and report a short coverage summary. Do not repeatedly retry blocked or dynamic pages.";

function removeMarker(taskId: string): void {
  try {
    window.localStorage.removeItem(runbookMarkerPrefix + taskId);
  } catch {
    // The marker stays; the task is then not made again for that binding.
  }
}

/** Creates the runbook's task once per binding, or aligns its interval. */
export function ensureMarketFloorTask(workspace: { status(): { dataScope: string; dataScopeKey?: string } }, host: RunbookHost): void {
  if (!settings.enabled) return;
  const model = host.currentModel();
  const status = workspace.status();
  if (!model || status.dataScope === "Unavailable scope") return;
  const scopeKey = status.dataScopeKey ?? status.dataScope;
  const binding = JSON.stringify([model.provider, model.model, scopeKey]);
  if (settings.binding !== "" && settings.binding !== binding) return;
  if (settings.binding === "") updateMarketFloorRuntime({ binding });
  const taskId = runbookTaskPrefix + binding;
  const now = host.now?.() ?? Date.now();
  const tasks = host.scheduledTasks();
  const existing = tasks.find((task) => task.id === taskId);
  if (existing) {
    if (existing.intervalHours !== settings.intervalHours) {
      host.saveScheduledTasks(
        tasks.map((task) =>
          task.id === taskId
            ? { ...task, intervalHours: settings.intervalHours, revision: task.revision + 1, nextRunAt: now + settings.intervalHours * hourMs }
            : task,
        ),
      );
    }
    return;
  }
  if (readStored(runbookMarkerPrefix + taskId) !== null || tasks.length >= maxTasks) return;
  host.saveScheduledTasks([
    ...tasks,
    {
      id: taskId,
      title: "Market Floor",
      prompt: runbookPrompt,
      intervalHours: settings.intervalHours,
      toolNames: ["market_floor_gaps", "market_floor_research"],
      provider: model.provider,
      model: model.model,
      scopeKey,
      scopeLabel: status.dataScope,
      enabled: true,
      revision: 1,
      createdAt: now,
      nextRunAt: now,
      status: "scheduled",
      lastStartedAt: null,
      lastFinishedAt: null,
      message: "Waiting for Read/Write and Scheduled permissions, then checks while Zantro is open.",
      answer: "",
      totalTokens: 0,
      apiCalls: 0,
    },
  ]);
  writeStored(runbookMarkerPrefix + taskId, "1");
}

/** Changes the runbook; enabling rebinds at the next check, disabling pauses its tasks. */
export function setMarketFloorRuntime(patch: Partial<MarketFloorRuntime>, host: Pick<RunbookHost, "scheduledTasks" | "saveScheduledTasks">): void {
  const enabling = patch.enabled === true;
  if (enabling && settings.binding !== "") removeMarker(runbookTaskPrefix + settings.binding);
  updateMarketFloorRuntime(enabling ? { ...patch, binding: "" } : patch);
  if (!settings.enabled) {
    const tasks = host.scheduledTasks();
    if (!tasks.some((task) => task.id.startsWith(runbookTaskPrefix))) return;
    host.saveScheduledTasks(
      tasks.map((task) =>
        task.id.startsWith(runbookTaskPrefix)
          ? { ...task, enabled: false, status: "paused", revision: task.revision + 1, message: "Market Floor runtime disabled." }
          : task,
      ),
    );
  }
}
