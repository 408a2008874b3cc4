// The assistant's two scheduler tools: list the tasks, and create, pause,
// resume or remove one. Creating never grants anything: a task's tools must
// already hold both their ordinary and their Scheduled grant.
import { agentServices, type AgentToolEntry, type ModelConnection } from "../assistant/agentServices";
import { scheduleIntervals } from "../assistant/permissionProfiles";
import { missingGrantMessage, toolByName } from "../assistant/zantroAgentTools";
import { registerToolExecutor } from "../assistant/zantroAgentExecution";
import { scheduledAccessProblem } from "./scheduledAccess";
import {
  findScheduledTask,
  hoursFromNow,
  listScheduledTasks,
  maxScheduledTasks,
  removeScheduledTask,
  saveScheduledTasks,
  setScheduledTaskPaused,
  taskNotFound,
  type ScheduledTask,
} from "./taskStore";

export const unknownSchedulerTool = "Unknown scheduler tool.";
export const invalidSchedulerArguments = "Invalid scheduler arguments.";
export const nullCreationFields = "Use a taskId and null creation fields for pause/resume/remove.";
export const invalidCreation =
  "Provide a short title, complete executable prompt, supported interval and exact required tool names.";
export const tooManyTasks = "At most 100 scheduled tasks are supported.";

export interface SchedulerToolContext {
  connection: ModelConnection;
  provider: string;
  model: string;
  scopeKey: string;
  scopeLabel: string;
  tools: readonly AgentToolEntry[];
  checkActive(): void;
}

const manageKeys = ["intervalHours", "operation", "prompt", "taskId", "title", "toolNames"];

function exactKeys(args: unknown, keys: readonly string[]): args is Record<string, unknown> {
  if (typeof args !== "object" || args === null || Array.isArray(args) || Object.getPrototypeOf(args) !== Object.prototype) return false;
  const own = Object.keys(args).sort();
  return own.length === keys.length && own.every((key, index) => key === keys[index]);
}

function forModel(task: ScheduledTask, withAnswer: boolean) {
  const { scopeKey: _scope, answer, ...rest } = task;
  return withAnswer ? { ...rest, answer } : rest;
}

export async function executeSchedulerTool(name: string, args: unknown, context: SchedulerToolContext): Promise<unknown> {
  const definition = toolByName(name);
  if (!definition || !definition.id.startsWith("scheduler.")) throw new Error(unknownSchedulerTool);
  context.checkActive();
  if (!agentServices().hasToolGrant(definition.id, definition.access, context.connection)) {
    throw new Error(missingGrantMessage(definition));
  }

  if (name === "scheduler_list_tasks") {
    if (!exactKeys(args, [])) throw new Error(invalidSchedulerArguments);
    const tasks = listScheduledTasks();
    return {
      tasks: tasks.slice(0, 40).map((task) => ({
        ...forModel(task, false),
        prompt: task.prompt.slice(0, 400),
        answer: task.answer.slice(0, 1000),
      })),
      totalTasks: tasks.length,
      scheduledAccess: context.tools.flatMap((tool) => {
        const hours = agentServices().scheduledGrant(tool.id, context.connection);
        return hours === null ? [] : [{ toolName: tool.name, minimumIntervalHours: hours }];
      }),
      runsWhileZantroOpen: true,
    };
  }

  if (!exactKeys(args, manageKeys)) throw new Error(invalidSchedulerArguments);
  const { operation, taskId, title, prompt, intervalHours, toolNames } = args;
  if (operation !== "create") {
    const creationNull = title === null && prompt === null && intervalHours === null && toolNames === null;
    if (!["pause", "resume", "remove"].includes(operation as string) || typeof taskId !== "string" || !creationNull) {
      throw new Error(nullCreationFields);
    }
    const task = findScheduledTask(taskId);
    if (!task) throw new Error(taskNotFound);
    if (operation === "remove") {
      removeScheduledTask(taskId);
      return { taskId, removed: true };
    }
    if (operation === "resume") {
      const problem = scheduledAccessProblem(task, context.tools, context.connection);
      if (problem) throw new Error(problem);
    }
    return forModel(setScheduledTaskPaused(taskId, operation === "pause"), false);
  }

  const validNames = Array.isArray(toolNames) && toolNames.length >= 1 && toolNames.length <= 30 && toolNames.every((entry) => typeof entry === "string");
  if (
    taskId !== null ||
    typeof title !== "string" ||
    title.trim() === "" ||
    title.length > 120 ||
    typeof prompt !== "string" ||
    prompt.trim() === "" ||
    prompt.length > 8000 ||
    !scheduleIntervals.includes(intervalHours as number) ||
    !validNames
  ) {
    throw new Error(invalidCreation);
  }
  const names = [...new Set(toolNames as string[])];
  const hours = intervalHours as number;
  const problem = scheduledAccessProblem({ toolNames: names, intervalHours: hours }, context.tools, context.connection);
  if (problem) throw new Error(problem);
  // Stored prompts are trimmed, so the received one is compared trimmed too.
  const trimmedPrompt = prompt.trim();
  const tasks = listScheduledTasks();
  const existing = tasks.find(
    (task) =>
      task.prompt === trimmedPrompt &&
      task.intervalHours === hours &&
      task.provider === context.provider &&
      task.model === context.model &&
      task.scopeKey === context.scopeKey,
  );
  if (existing) return { ...forModel(existing, false), reused: true };
  if (tasks.length >= maxScheduledTasks) throw new Error(tooManyTasks);
  const now = Date.now();
  const task: ScheduledTask = {
    id: crypto.randomUUID(),
    title: title.trim(),
    prompt: trimmedPrompt,
    toolNames: names,
    intervalHours: hours,
    provider: context.provider,
    model: context.model,
    scopeKey: context.scopeKey,
    scopeLabel: context.scopeLabel,
    enabled: true,
    revision: 1,
    createdAt: now,
    nextRunAt: hoursFromNow(hours),
    status: "scheduled",
    lastStartedAt: null,
    lastFinishedAt: null,
    message: "",
    answer: "",
    totalTokens: 0,
    apiCalls: 0,
  };
  saveScheduledTasks([...tasks, task]);
  return forModel(task, false);
}

/** Hands the scheduler family to the agent execution. */
export function registerSchedulerTools(): () => void {
  return registerToolExecutor("scheduler", {
    execute(name, args, call) {
      const status = call.workspace.status();
      const available = call.workspace.availableToolNames();
      return executeSchedulerTool(name, args, {
        connection: call.connection,
        provider: call.request.provider,
        model: call.connection.model,
        scopeKey: status.dataScopeKey || status.dataScope,
        scopeLabel: status.dataScope,
        tools: agentServices()
          .registry()
          .filter((entry) => available.includes(entry.name)),
        checkActive: call.checkActive,
      });
    },
    summarize: (name) => (name === "scheduler_list_tasks" ? "Read scheduled tasks." : "Scheduled task updated."),
  });
}
