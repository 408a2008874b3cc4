// The usage log: one record per model call and tool execution of the
// assistant, kept in browser storage (the latest 5000) so the AI Analysis
// panel can show counts, tokens and costs. A record holds only the
// operation's name, timing, outcome and token counts: never a prompt, an
// answer, a key or a tool argument.
//
// Browser storage can only replace the whole log, and an agent request adds
// a record per model call and per tool call. So a record joins the list in
// memory (and its subscribers) at once, while the stored copy is rewritten
// once per agent request, when it ends (`holdAiUsageWrites`); records made
// outside a request are stored in the next task, a burst of them at once.
// Whatever is still held is stored when the window closes.
import { useSyncExternalStore } from "react";

export const aiUsageKey = "vorlix:zantro:ai-usage:v1";
export const maxUsageRecords = 5000;

export interface TokenUsage {
  inputTokens: number;
  outputTokens: number;
  cachedTokens: number;
  reasoningTokens: number;
  totalTokens: number;
}

export type UsageKind = "model" | "tool";

export interface AiUsageBase {
  provider: string;
  model: string;
  /** "interactive", or "scheduled:" and the task id. */
  task: string;
  kind: UsageKind;
  /** "Agent response", "Image analysis", "Assistant response", or the tool name. */
  name: string;
}

export interface AiUsageRecord extends AiUsageBase {
  id: string;
  time: number;
  durationMs: number;
  success: boolean;
  usage?: TokenUsage;
}

export const usageNotLoaded = "Saved usage could not be loaded.";
export const usageSessionOnly = "Usage is available in this session. Local storage is full or unavailable.";

const usageFields = ["inputTokens", "outputTokens", "cachedTokens", "reasoningTokens", "totalTokens"] as const;
const isCount = (value: unknown) => typeof value === "number" && Number.isFinite(value) && value >= 0;
const isText = (value: unknown) => typeof value === "string";

function validUsage(value: unknown): TokenUsage | null {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return null;
  const source = value as Record<string, unknown>;
  if (!usageFields.every((field) => isCount(source[field]))) return null;
  return Object.fromEntries(usageFields.map((field) => [field, source[field]])) as unknown as TokenUsage;
}

function validRecord(value: unknown): value is AiUsageRecord {
  if (typeof value !== "object" || value === null) return false;
  const entry = value as Record<string, unknown>;
  return (
    isText(entry.id) &&
    typeof entry.time === "number" &&
    Number.isFinite(entry.time) &&
    [entry.provider, entry.model, entry.task, entry.name].every(isText) &&
    (entry.kind === "model" || entry.kind === "tool") &&
    isCount(entry.durationMs) &&
    typeof entry.success === "boolean" &&
    (entry.usage === undefined || validUsage(entry.usage) !== null)
  );
}

let records: readonly AiUsageRecord[] | null = null;
// Each record's JSON text, kept beside the list: an append then writes the
// log by joining texts instead of serializing 5,000 records again.
let texts: string[] = [];
let statusText = "";
let unstored = false;
let writeTimer: ReturnType<typeof setTimeout> | null = null;
let holds = 0;
const listeners = new Set<() => void>();

function notify(): void {
  for (const listener of [...listeners]) listener();
}

function load(): readonly AiUsageRecord[] {
  try {
    const text = window.localStorage.getItem(aiUsageKey);
    if (text === null) return [];
    const parsed: unknown = JSON.parse(text);
    if (!Array.isArray(parsed)) throw new Error("not a list");
    return parsed.filter(validRecord).slice(-maxUsageRecords);
  } catch {
    statusText = usageNotLoaded;
    return [];
  }
}

export function usageRecords(): readonly AiUsageRecord[] {
  if (records === null) {
    records = load();
    texts = records.map((record) => JSON.stringify(record));
  }
  return records;
}

/** Empty, or the sentence saying the saved log was lost or is kept in memory only. */
export function usageStatus(): string {
  usageRecords();
  return statusText;
}

function append(entry: AiUsageRecord) {
  const next = [...usageRecords(), entry];
  texts.push(JSON.stringify(entry));
  if (next.length > maxUsageRecords) {
    next.splice(0, next.length - maxUsageRecords);
    texts.splice(0, texts.length - maxUsageRecords);
  }
  records = next;
  unstored = true;
  if (holds === 0 && writeTimer === null) writeTimer = setTimeout(flushAiUsage, 0);
  notify();
}

/**
 * Keeps new records in memory until the returned release is called (an
 * agent request holds them for its whole run); the last release stores them.
 */
export function holdAiUsageWrites(): () => void {
  holds += 1;
  let released = false;
  return () => {
    if (released) return;
    released = true;
    holds -= 1;
    if (holds === 0) flushAiUsage();
  };
}

/** Writes records held in memory only to browser storage now. */
export function flushAiUsage(): void {
  if (writeTimer !== null) clearTimeout(writeTimer);
  writeTimer = null;
  if (!unstored) return;
  unstored = false;
  const before = statusText;
  try {
    window.localStorage.setItem(aiUsageKey, `[${texts.join(",")}]`);
    if (statusText === usageSessionOnly) statusText = "";
  } catch {
    statusText = usageSessionOnly;
  }
  if (statusText !== before) notify();
}

if (typeof window !== "undefined") window.addEventListener("pagehide", flushAiUsage);

const newId = () =>
  typeof crypto !== "undefined" && typeof crypto.randomUUID === "function"
    ? crypto.randomUUID()
    : `${Date.now().toString(16)}-${Math.random().toString(16).slice(2)}`;

/**
 * Runs the operation and logs it, succeeded or failed. The result or the
 * failure passes through unchanged; `readUsage` picks the token counts from
 * a result when it reported them.
 */
export async function recordAiUsage<T>(
  base: AiUsageBase,
  operation: () => Promise<T>,
  readUsage?: (result: T) => unknown,
): Promise<T> {
  const time = Date.now();
  const finish = (success: boolean, usage: TokenUsage | null) => {
    const entry: AiUsageRecord = {
      id: newId(),
      time,
      provider: base.provider,
      model: base.model,
      task: base.task,
      kind: base.kind,
      name: base.name,
      durationMs: Math.max(0, Date.now() - time),
      success,
    };
    if (usage) entry.usage = usage;
    append(entry);
  };
  let result: T;
  try {
    result = await operation();
  } catch (failure) {
    finish(false, null);
    throw failure;
  }
  let usage: TokenUsage | null = null;
  try {
    usage = readUsage ? validUsage(readUsage(result)) : null;
  } catch {
    usage = null;
  }
  finish(true, usage);
  return result;
}

export function subscribeAiUsage(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function useAiUsage(): readonly AiUsageRecord[] {
  return useSyncExternalStore(subscribeAiUsage, usageRecords);
}

export function useAiUsageStatus(): string {
  return useSyncExternalStore(subscribeAiUsage, usageStatus);
}

/** Forgets the in-memory log so the next read loads storage again; for tests. */
export function forgetAiUsage(): void {
  if (writeTimer !== null) clearTimeout(writeTimer);
  writeTimer = null;
  unstored = false;
  holds = 0;
  records = null;
  texts = [];
  statusText = "";
}
