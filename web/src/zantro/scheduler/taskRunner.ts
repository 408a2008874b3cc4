// One pass of the scheduler: pick the first due task that is ready, run it
// once through the agent loop under the page's single execution slot, and
// store how it went. Tasks that cannot run wait with a readable reason.
import { agentServices } from "../assistant/agentServices";
import type { WorkspaceHandle } from "../workspace/workspaceHandle";
import { errorText } from "../errorText";
import { acquireExecutionSlot, createAgentExecution, type ActivityEntry } from "../assistant/zantroAgentExecution";
import { agentRuntimeFor } from "../assistant/zantroAgentRuntime";
import { scheduledAccessProblem } from "./scheduledAccess";
import { findScheduledTask, hoursFromNow, listScheduledTasks, saveScheduledTasks, updateScheduledTask, type ScheduledTask } from "./taskStore";

export const waitingForConnection = "Waiting for the saved provider and model connection. No automatic model switch.";
export const noTaskRuntime = "This provider has no connected task runtime.";
export const schedulerUnloaded = "Zantro AI scheduler was unloaded. Completed changes are kept.";
export const schedulingDisabled = "Scheduled execution was disabled. Completed changes are kept.";
export const taskStopped = "Scheduled task stopped or removed. Completed changes are kept.";
export const modelChanged = "Model connection changed. Completed changes are kept.";
export const scheduledPreamble =
  "Run this saved recurring user task once. Do not create or change schedules, permissions or Data Gateway scope. Do not repeat earlier runs. Use only the declared tools. If data or identifiers are missing, explain what is needed and do not invent a result. Report source/time and missing coverage for floor values.";

// Tools that read the Data Gateway scope: their task only runs in its own scope.
const scopedTool = (name: string) => name.startsWith("counter_") || name === "market_floor_gaps" || name === "market_floor_research";
// Tools that only look around; using them alone is no progress on the task.
const notAnOperation = new Set(["workspace_list_tools", "zantro_bridge_status"]);

export function currentScopeKey(workspace: WorkspaceHandle): string {
  const status = workspace.status();
  return status.dataScopeKey || status.dataScope;
}

export function scheduledTaskBlocker(task: ScheduledTask, workspace: WorkspaceHandle): string | null {
  const services = agentServices();
  const connection = services.activeConnection();
  if (!connection || services.activeProvider() !== task.provider || connection.model !== task.model) return waitingForConnection;
  const access = scheduledAccessProblem(task, services.registry(), connection);
  if (access) return access;
  if (task.toolNames.some(scopedTool) && task.scopeKey !== currentScopeKey(workspace)) {
    return `Waiting for the saved project and Data Gateway scope: ${task.scopeLabel}. Select the saved scope, or recreate this task if the project was replaced. Only the user can change data access.`;
  }
  return null;
}

function outcome(task: ScheduledTask, tally: { failures: number; used: Set<string>; operations: number; gapsEmpty: boolean; floorMissing: boolean }) {
  if (tally.failures > 0) return { status: "failed" as const, message: `${tally.failures} tool operation(s) failed. Review results before retrying.` };
  const notDone = task.toolNames.filter(
    (name) => !tally.used.has(name) && !(name === "market_floor_research" && tally.gapsEmpty),
  );
  if (notDone.length > 0) return { status: "waiting" as const, message: `Not all planned operations completed: ${notDone.join(", ")}.` };
  if (tally.floorMissing) return { status: "waiting" as const, message: "Floor coverage is incomplete. Review missing data in the response." };
  if (tally.operations > 0) return { status: "completed" as const, message: "Completed." };
  return { status: "waiting" as const, message: "No task operation completed. Review the response for missing data or instructions." };
}

/**
 * One pass: for "Run now" the given task only, else every due task. Resolves
 * when the pass ends; a task's result is in its stored status.
 */
export async function runScheduledTasks(workspace: () => WorkspaceHandle, taskId: string | undefined, isMounted: () => boolean): Promise<void> {
  const services = agentServices();
  const timerPass = taskId === undefined;
  if (!isMounted() || (timerPass && !services.schedulerSettings().resumeOnStart)) return;
  const passStart = Date.now();

  const candidates = listScheduledTasks().filter(
    (task) => task.enabled && task.status !== "running" && (timerPass ? task.nextRunAt <= passStart : task.id === taskId),
  );
  let chosen: ScheduledTask | null = null;
  let changed = false;
  const waiting = new Map<string, string>();
  for (const task of candidates) {
    const reason = scheduledTaskBlocker(task, workspace());
    if (reason === null) {
      chosen = task;
      break;
    }
    if (task.status !== "waiting" || task.message !== reason) changed = true;
    waiting.set(task.id, reason);
  }
  if (changed) {
    saveScheduledTasks(
      listScheduledTasks().map((task) => (waiting.has(task.id) ? { ...task, status: "waiting" as const, message: waiting.get(task.id)! } : task)),
    );
  }
  if (!chosen) return;

  const provider = services.activeProvider();
  const connection = services.activeConnection();
  const runtime = provider ? agentRuntimeFor(provider) : undefined;
  if (!runtime || !provider || !connection) {
    updateScheduledTask(chosen.id, { status: "waiting", message: noTaskRuntime });
    return;
  }
  const release = acquireExecutionSlot(`scheduled:${chosen.id}`);
  if (!release) return;

  const task = chosen;
  let totalTokens = 0;
  let apiCalls = 0;
  const tally = { failures: 0, used: new Set<string>(), operations: 0, gapsEmpty: false, floorMissing: false };
  try {
    updateScheduledTask(task.id, { status: "running", lastStartedAt: passStart, message: "Running…", answer: "", totalTokens: 0, apiCalls: 0 });
    const checkActive = () => {
      if (!isMounted()) throw new Error(schedulerUnloaded);
      if (timerPass && !agentServices().schedulerSettings().resumeOnStart) throw new Error(schedulingDisabled);
      const stored = findScheduledTask(task.id);
      if (!stored || !stored.enabled || stored.revision !== task.revision) throw new Error(taskStopped);
      if (agentServices().activeConnection() !== connection || agentServices().activeProvider() !== provider) throw new Error(modelChanged);
      const reason = scheduledTaskBlocker(stored, workspace());
      if (reason) throw new Error(reason);
    };
    const activity = (entry: ActivityEntry) => {
      if (entry.failed) {
        tally.failures += 1;
        return;
      }
      tally.used.add(entry.name);
      if (!notAnOperation.has(entry.name)) tally.operations += 1;
      const result = entry.details === undefined ? null : (JSON.parse(entry.details) as Record<string, unknown> | null);
      if (entry.name === "market_floor_gaps") tally.gapsEmpty = result?.total === 0;
      if (entry.name === "counter_floor_total") tally.floorMissing = typeof result?.missing === "number" && result.missing > 0;
    };
    try {
      const execution = createAgentExecution({
        provider,
        connection,
        checkActive,
        progress: () => {},
        usage(usage) {
          if (!usage) return;
          totalTokens += usage.totalTokens;
          apiCalls += 1;
        },
        activity,
        workspace,
        allowedNames: task.toolNames,
      });
      const result = await runtime.run(execution, `${scheduledPreamble}\nTask: ${task.prompt}`, [], []);
      checkActive();
      const finished = outcome(task, tally);
      updateScheduledTask(task.id, {
        ...finished,
        answer: result.answer.slice(0, 4000),
        totalTokens,
        apiCalls,
        lastFinishedAt: Date.now(),
        nextRunAt: hoursFromNow(task.intervalHours),
      });
    } catch (error) {
      const stored = findScheduledTask(task.id);
      if (stored && stored.enabled && stored.revision === task.revision) {
        const unloaded = !isMounted();
        updateScheduledTask(task.id, {
          status: unloaded ? "interrupted" : "failed",
          ...(unloaded ? { enabled: false, revision: task.revision + 1 } : {}),
          message: errorText(error).slice(0, 500),
          totalTokens,
          apiCalls,
          lastFinishedAt: Date.now(),
          nextRunAt: hoursFromNow(task.intervalHours),
        });
      }
    }
  } finally {
    release();
  }
}
