// The assistant's recurring tasks, kept in browser storage as one JSON array
// (at most 100, in creation order). The list is read once and written whole
// after every change; a write that fails changes nothing, in memory either.
import { scheduleIntervals } from "../assistant/permissionProfiles";

export const scheduledTasksKey = "vorlix:zantro:scheduled-tasks:v1";
export const taskNotFound = "Scheduled task not found.";
export const tasksNotSaved = "Scheduled tasks could not be saved. Local storage is full or unavailable.";
export const interruptedMessage = "Previous run was interrupted. Review any completed changes before resuming.";
export const pausedMessage = "Paused by user.";
export const maxScheduledTasks = 100;
const hourMs = 3_600_000;

export type TaskStatus = "scheduled" | "running" | "waiting" | "completed" | "failed" | "paused" | "interrupted";

export interface ScheduledTask {
  id: string;
  title: string;
  prompt: string;
  toolNames: string[];
  intervalHours: number;
  provider: string;
  model: string;
  scopeKey: string;
  scopeLabel: string;
  enabled: boolean;
  revision: number;
  createdAt: number;
  nextRunAt: number;
  status: TaskStatus;
  lastStartedAt: number | null;
  lastFinishedAt: number | null;
  message: string;
  answer: string;
  totalTokens: number;
  apiCalls: number;
}

let tasks: ScheduledTask[] | null = null;
const listeners = new Set<() => void>();

const isText = (value: unknown): value is string => typeof value === "string";

function validTask(value: unknown): value is ScheduledTask {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return false;
  const task = value as Record<string, unknown>;
  return (
    ["id", "title", "prompt", "provider", "model", "scopeKey", "scopeLabel"].every((key) => isText(task[key])) &&
    (task.title as string).length <= 120 &&
    (task.prompt as string).length <= 8000 &&
    Array.isArray(task.toolNames) &&
    task.toolNames.length >= 1 &&
    task.toolNames.length <= 30 &&
    task.toolNames.every(isText) &&
    scheduleIntervals.includes(task.intervalHours as number) &&
    Number.isFinite(task.nextRunAt) &&
    typeof task.enabled === "boolean" &&
    Number.isSafeInteger(task.revision)
  );
}

function load(): ScheduledTask[] {
  let parsed: unknown = [];
  try {
    parsed = JSON.parse(window.localStorage.getItem(scheduledTasksKey) ?? "[]");
  } catch {
    parsed = [];
  }
  if (!Array.isArray(parsed)) return [];
  return parsed
    .filter(validTask)
    .slice(0, maxScheduledTasks)
    .map((task) =>
      // A run cut off by the end of the last session.
      task.status === "running"
        ? { ...task, enabled: false, status: "interrupted" as const, message: interruptedMessage, revision: task.revision + 1 }
        : task,
    );
}

export function listScheduledTasks(): readonly ScheduledTask[] {
  tasks ??= load();
  return tasks;
}

/** Stores the whole list and tells subscribers; throws and keeps the old list when storage refuses. */
export function saveScheduledTasks(next: ScheduledTask[]): void {
  try {
    window.localStorage.setItem(scheduledTasksKey, JSON.stringify(next));
  } catch {
    throw new Error(tasksNotSaved);
  }
  tasks = next;
  for (const listener of [...listeners]) listener();
}

export function findScheduledTask(id: string): ScheduledTask | undefined {
  return listScheduledTasks().find((task) => task.id === id);
}

export function updateScheduledTask(id: string, changes: Partial<ScheduledTask>): ScheduledTask {
  const list = listScheduledTasks();
  const index = list.findIndex((task) => task.id === id);
  if (index < 0) throw new Error(taskNotFound);
  const updated = { ...list[index], ...changes };
  saveScheduledTasks(list.map((task, at) => (at === index ? updated : task)));
  return updated;
}

export function setScheduledTaskPaused(id: string, paused: boolean): ScheduledTask {
  const task = findScheduledTask(id);
  if (!task) throw new Error(taskNotFound);
  return paused
    ? updateScheduledTask(id, { enabled: false, revision: task.revision + 1, status: "paused", message: pausedMessage })
    : updateScheduledTask(id, {
        enabled: true,
        revision: task.revision + 1,
        status: "scheduled",
        message: "",
        nextRunAt: Date.now() + task.intervalHours * hourMs,
      });
}

export function removeScheduledTask(id: string): void {
  saveScheduledTasks(listScheduledTasks().filter((task) => task.id !== id));
}

export function subscribeScheduledTasks(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** Forgets the list read so far, so the next access reads storage again (page start, tests). */
export function forgetScheduledTasks(): void {
  tasks = null;
}

export const hoursFromNow = (hours: number) => Date.now() + hours * hourMs;
