import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { configureAgentServices, type AgentToolEntry, type ModelConnection } from "../assistant/agentServices";
import type { WorkspaceHandle } from "../workspace/workspaceHandle";
import { installFakeShell, removeFakeShell } from "../testing/fakeShell";
import { acquireExecutionSlot, registerToolExecutor } from "../assistant/zantroAgentExecution";
import { scheduledAccessProblem } from "./scheduledAccess";
import { executeSchedulerTool, invalidCreation, invalidSchedulerArguments, registerSchedulerTools, tooManyTasks, type SchedulerToolContext } from "./schedulerTools";
import { taskStatusLabel } from "./AiSchedulerSettings";
import { modelChanged, runScheduledTasks, scheduledPreamble, scheduledTaskBlocker, waitingForConnection } from "./taskRunner";
import {
  forgetScheduledTasks,
  interruptedMessage,
  listScheduledTasks,
  scheduledTasksKey,
  setScheduledTaskPaused,
  type ScheduledTask,
} from "./taskStore";

const start = Date.UTC(2026, 11, 16, 12);
const hour = 3_600_000;
const registry: AgentToolEntry[] = [
  { id: "file_box.list", name: "file_box_list", label: "List File Box", access: "read" },
  { id: "market.floor_gaps", name: "market_floor_gaps", label: "Find Floor Gaps", access: "read" },
  { id: "workspace.tools.read", name: "workspace_list_tools", label: "List Workspace Tools", access: "read" },
  { id: "counter.count_assets", name: "counter_count_assets", label: "Count Assets", access: "read" },
  { id: "scheduler.read", name: "scheduler_list_tasks", label: "Read Scheduled Tasks", access: "read" },
  { id: "scheduler.manage", name: "scheduler_manage_task", label: "Manage Scheduled Tasks", access: "write" },
];

const undo: (() => void)[] = [];
let state: {
  connection: ModelConnection | null;
  provider: "openai" | "claude" | null;
  grants: Set<string>;
  scheduled: Map<string, number>;
  resumeOnStart: boolean;
  scopeKey: string;
};

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(start);
  window.localStorage.clear();
  forgetScheduledTasks();
  state = {
    connection: { model: "gpt-x", apiKey: null, localPort: null },
    provider: "openai",
    grants: new Set(registry.map((entry) => `${entry.id}:${entry.access}`)),
    scheduled: new Map([["file_box.list", 1], ["market.floor_gaps", 24], ["workspace.tools.read", 1], ["counter.count_assets", 1]]),
    resumeOnStart: true,
    scopeKey: "project:workspace",
  };
  undo.push(
    configureAgentServices({
      registry: () => registry,
      activeConnection: () => state.connection,
      activeProvider: () => state.provider,
      hasToolGrant: (id, access, connection) => connection !== null && connection === state.connection && state.grants.has(`${id}:${access}`),
      scheduledGrant: (id, connection) => (connection === state.connection ? state.scheduled.get(id) ?? null : null),
      schedulerSettings: () => ({ resumeOnStart: state.resumeOnStart, checkIntervalSeconds: 60 }),
    }),
    registerSchedulerTools(),
  );
});
afterEach(() => {
  undo.splice(0).reverse().forEach((restore) => restore());
  removeFakeShell();
  vi.useRealTimers();
});

const workspace = () =>
  ({
    availableToolNames: () => registry.map((entry) => entry.name),
    status: () => ({ dataScope: "Workspace", dataScopeKey: state.scopeKey, tools: [] }),
  }) as unknown as WorkspaceHandle;

function task(changes: Partial<ScheduledTask> = {}): ScheduledTask {
  return {
    id: "t1",
    title: "Files",
    prompt: "List the files.",
    toolNames: ["file_box_list"],
    intervalHours: 24,
    provider: "openai",
    model: "gpt-x",
    scopeKey: "project:workspace",
    scopeLabel: "Workspace",
    enabled: true,
    revision: 1,
    createdAt: start - 48 * hour,
    nextRunAt: start - hour,
    status: "scheduled",
    lastStartedAt: null,
    lastFinishedAt: null,
    message: "",
    answer: "",
    totalTokens: 0,
    apiCalls: 0,
    ...changes,
  };
}
function store(...tasks: ScheduledTask[]) {
  window.localStorage.setItem(scheduledTasksKey, JSON.stringify(tasks));
  forgetScheduledTasks();
}
const call = (id: string, name: string) => ({ type: "function_call", call_id: id, name, arguments: "{}" });
const usage = { inputTokens: 5, outputTokens: 5, cachedTokens: 0, reasoningTokens: 0, totalTokens: 10 };
/** The model's replies in order; returns the recorded tool step arguments. */
function model(...replies: { output: unknown[]; text: string }[]) {
  const shell = installFakeShell({ zantro_ai_tool_step: () => ({ ...replies.shift()!, usage }) });
  return () => shell.callsOf("zantro_ai_tool_step").map((entry) => entry.args as { input: Record<string, unknown>[]; allowedTools: string[] });
}
function tools(results: Record<string, unknown>) {
  const execute = async (name: string) => {
    if (results[name] instanceof Error) throw results[name];
    return results[name];
  };
  for (const family of ["fileBox", "marketResearch", "workspace"] as const) undo.push(registerToolExecutor(family, { execute, summarize: () => "done" }));
}

describe("task list", () => {
  it("keeps the first 100 valid tasks and marks a run cut off by the last session as interrupted", () => {
    const valid = Array.from({ length: 102 }, (_, index) => task({ id: `t${index}` }));
    window.localStorage.setItem(
      scheduledTasksKey,
      JSON.stringify([{ ...task(), id: "bad", intervalHours: 2 }, { ...task(), id: "bad2", toolNames: [] }, task({ id: "run", status: "running", revision: 4 }), ...valid]),
    );
    forgetScheduledTasks();
    const list = listScheduledTasks();
    expect(list).toHaveLength(100);
    expect(list[0]).toMatchObject({ id: "run", enabled: false, status: "interrupted", message: interruptedMessage, revision: 5 });
    window.localStorage.setItem(scheduledTasksKey, "{not json");
    forgetScheduledTasks();
    expect(listScheduledTasks()).toEqual([]);
  });

  it("pausing keeps the next run; resuming puts it one interval ahead", () => {
    store(task());
    expect(setScheduledTaskPaused("t1", true)).toMatchObject({ enabled: false, revision: 2, status: "paused", message: "Paused by user.", nextRunAt: start - hour });
    expect(setScheduledTaskPaused("t1", false)).toMatchObject({ enabled: true, revision: 3, status: "scheduled", message: "", nextRunAt: start + 24 * hour });
    expect(() => setScheduledTaskPaused("gone", true)).toThrow("Scheduled task not found.");
  });
});

describe("scheduled access and readiness", () => {
  it.each([
    [["scheduler_list_tasks"], 24, "Tool is unavailable for scheduled execution: scheduler_list_tasks."],
    [["nope"], 24, "Tool is unavailable for scheduled execution: nope."],
    [["file_box_list", "market_floor_gaps"], 24, null],
    [["market_floor_gaps"], 1, "Find Floor Gaps is allowed at most every 24 hours. Ask the user to change Scheduled access or choose a slower interval."],
  ])("%j every %i hours -> %s", (toolNames, intervalHours, problem) => {
    expect(scheduledAccessProblem({ toolNames, intervalHours }, registry, state.connection)).toBe(problem);
  });

  it("names the missing ordinary grant before the missing Scheduled grant", () => {
    state.scheduled.delete("file_box.list");
    expect(scheduledAccessProblem({ toolNames: ["file_box_list"], intervalHours: 24 }, registry, state.connection)).toBe(
      "Enable Scheduled access for List File Box in AI Settings → Permissions.",
    );
    state.grants.delete("file_box.list:read");
    expect(scheduledAccessProblem({ toolNames: ["file_box_list"], intervalHours: 24 }, registry, state.connection)).toBe(
      "Enable List File Box (read) in AI Settings → Permissions.",
    );
  });

  it("waits for the connection first, then access, then the saved scope of scoped tools", () => {
    const counter = task({ toolNames: ["counter_count_assets"], scopeKey: "project:canvas:a", scopeLabel: "Canvas Selection" });
    state.scheduled.delete("counter.count_assets");
    state.provider = "claude";
    expect(scheduledTaskBlocker(counter, workspace())).toBe(waitingForConnection);
    state.provider = "openai";
    expect(scheduledTaskBlocker(counter, workspace())).toBe("Enable Scheduled access for Count Assets in AI Settings → Permissions.");
    state.scheduled.set("counter.count_assets", 1);
    expect(scheduledTaskBlocker(counter, workspace())).toMatch(/^Waiting for the saved project and Data Gateway scope: Canvas Selection\. /);
    expect(scheduledTaskBlocker(task(), workspace())).toBeNull();
  });
});

describe("a scheduler pass", () => {
  it("runs a due task once with the fixed preamble and only its tools, and stores the outcome", async () => {
    store(task({ toolNames: ["file_box_list"] }), task({ id: "later", nextRunAt: start + hour }));
    const steps = model({ output: [call("a", "file_box_list")], text: "" }, { output: [{ type: "message" }], text: "Three files." });
    tools({ file_box_list: { entries: 3 } });
    await runScheduledTasks(workspace, undefined, () => true);
    const [first] = steps();
    expect(first.allowedTools).toEqual(["file_box_list"]);
    expect(first.input[0]).toEqual({ role: "user", content: `${scheduledPreamble}\nTask: List the files.` });
    expect(listScheduledTasks()[0]).toMatchObject({
      status: "completed",
      message: "Completed.",
      answer: "Three files.",
      totalTokens: 20,
      apiCalls: 2,
      lastStartedAt: start,
      lastFinishedAt: start,
      nextRunAt: start + 24 * hour,
    });
    expect(listScheduledTasks()[1].status).toBe("scheduled");
    // The run gave the slot back.
    const slot = acquireExecutionSlot("interactive");
    expect(slot).not.toBeNull();
    slot!();
  });

  it("changes nothing while the slot is held, and a timer pass with the switch off runs nothing; Run now still does", async () => {
    store(task());
    const steps = model({ output: [{ type: "message" }], text: "ok" });
    const release = acquireExecutionSlot("interactive")!;
    await runScheduledTasks(workspace, undefined, () => true);
    release();
    expect(listScheduledTasks()[0]).toEqual(task());
    state.resumeOnStart = false;
    await runScheduledTasks(workspace, undefined, () => true);
    expect(steps()).toHaveLength(0);
    await runScheduledTasks(workspace, "t1", () => true);
    expect(steps()).toHaveLength(1);
    expect(listScheduledTasks()[0].status).toBe("waiting");
  });

  it.each([
    ["a call outside the task's tools", ["file_box_list"], [call("x", "market_floor_gaps"), call("y", "file_box_list")], { status: "failed", message: "1 tool operation(s) failed. Review results before retrying." }],
    ["a planned tool left unused", ["file_box_list", "workspace_list_tools"], [call("y", "file_box_list")], { status: "waiting", message: "Not all planned operations completed: workspace_list_tools." }],
    ["only a look around", ["workspace_list_tools"], [call("w", "workspace_list_tools")], { status: "waiting", message: "No task operation completed. Review the response for missing data or instructions." }],
    ["empty floor gaps", ["market_floor_gaps"], [call("g", "market_floor_gaps")], { status: "completed", message: "Completed." }],
  ])("outcome of %s", async (_case, toolNames, calls, expected) => {
    store(task({ toolNames }));
    model({ output: calls, text: "" }, { output: [], text: "Report." });
    tools({ file_box_list: { entries: 1 }, workspace_list_tools: { tools: [] }, market_floor_gaps: { total: 0 } });
    await runScheduledTasks(workspace, undefined, () => true);
    expect(listScheduledTasks()[0]).toMatchObject(expected);
  });

  it("a model error is stored cut to 500 characters and the next run moves one interval on", async () => {
    store(task());
    installFakeShell({ zantro_ai_tool_step: () => Promise.reject("x".repeat(700)) });
    await runScheduledTasks(workspace, undefined, () => true);
    expect(listScheduledTasks()[0]).toMatchObject({ status: "failed", message: "x".repeat(500), nextRunAt: start + 24 * hour });
  });

  it("a pause during the run stops it and leaves the task as the user left it; an unmount interrupts it", async () => {
    store(task());
    model({ output: [call("a", "file_box_list")], text: "" }, { output: [], text: "late" });
    undo.push(
      registerToolExecutor("fileBox", {
        execute: async () => {
          setScheduledTaskPaused("t1", true);
          return {};
        },
        summarize: () => "done",
      }),
    );
    await runScheduledTasks(workspace, undefined, () => true);
    expect(listScheduledTasks()[0]).toMatchObject({ status: "paused", enabled: false, message: "Paused by user." });

    store(task());
    let mounted = true;
    model({ output: [call("a", "file_box_list")], text: "" });
    undo.push(registerToolExecutor("fileBox", { execute: async () => ((mounted = false), {}), summarize: () => "done" }));
    await runScheduledTasks(workspace, undefined, () => mounted);
    expect(listScheduledTasks()[0]).toMatchObject({
      status: "interrupted",
      enabled: false,
      message: "Zantro AI scheduler was unloaded. Completed changes are kept.",
    });
  });

  it("a replaced connection ends the run with its own message", async () => {
    store(task());
    model({ output: [call("a", "file_box_list")], text: "" });
    undo.push(registerToolExecutor("fileBox", { execute: async () => ((state.connection = { ...state.connection! }), {}), summarize: () => "done" }));
    await runScheduledTasks(workspace, undefined, () => true);
    expect(listScheduledTasks()[0]).toMatchObject({ status: "failed", message: modelChanged });
  });
});

describe("scheduler tools", () => {
  const context = (): SchedulerToolContext => ({
    connection: state.connection!,
    provider: "openai",
    model: "gpt-x",
    scopeKey: "project:workspace",
    scopeLabel: "Workspace",
    tools: registry,
    checkActive: () => {},
  });
  const create = (changes: Record<string, unknown> = {}) =>
    executeSchedulerTool(
      "scheduler_manage_task",
      { operation: "create", taskId: null, title: " Files ", prompt: "List the files.", intervalHours: 24, toolNames: ["file_box_list", "file_box_list"], ...changes },
      context(),
    );

  it("creates a task once; the same prompt with spaces around it is the same task", async () => {
    const made = (await create()) as Record<string, unknown>;
    expect(made).toMatchObject({ title: "Files", toolNames: ["file_box_list"], status: "scheduled", revision: 1, nextRunAt: start + 24 * hour });
    expect(made).not.toHaveProperty("scopeKey");
    expect(made).not.toHaveProperty("answer");
    expect(await create({ prompt: "  List the files.  " })).toMatchObject({ id: made.id, reused: true });
    expect(listScheduledTasks()).toHaveLength(1);
  });

  it.each([
    [{ title: "  " }, invalidCreation],
    [{ intervalHours: 2 }, invalidCreation],
    [{ toolNames: [] }, invalidCreation],
    [{ taskId: "t1" }, invalidCreation],
    [{ toolNames: ["scheduler_manage_task"] }, "Tool is unavailable for scheduled execution: scheduler_manage_task."],
    [{ intervalHours: 1, toolNames: ["market_floor_gaps"] }, "Find Floor Gaps is allowed at most every 24 hours. Ask the user to change Scheduled access or choose a slower interval."],
  ])("refuses %j", async (changes, message) => {
    await expect(create(changes)).rejects.toThrow(message);
  });

  it("refuses the 101st task, wrong keys, a missing grant and creation fields on pause", async () => {
    store(...Array.from({ length: 100 }, (_, index) => task({ id: `t${index}`, prompt: `p${index}` })));
    await expect(create()).rejects.toThrow(tooManyTasks);
    await expect(executeSchedulerTool("scheduler_list_tasks", { extra: 1 }, context())).rejects.toThrow(invalidSchedulerArguments);
    await expect(
      executeSchedulerTool("scheduler_manage_task", { operation: "pause", taskId: "t1", title: "x", prompt: null, intervalHours: null, toolNames: null }, context()),
    ).rejects.toThrow("Use a taskId and null creation fields for pause/resume/remove.");
    state.grants.delete("scheduler.read:read");
    await expect(executeSchedulerTool("scheduler_list_tasks", {}, context())).rejects.toThrow(/^Enable Read Scheduled Tasks/);
  });

  it("lists tasks without their scope key, cut texts and the Scheduled grants of the connection", async () => {
    store(task({ prompt: "p".repeat(500), answer: "a".repeat(1200) }));
    const listed = (await executeSchedulerTool("scheduler_list_tasks", {}, context())) as { tasks: Record<string, string>[]; scheduledAccess: unknown[] };
    expect(listed.tasks[0].prompt).toHaveLength(400);
    expect(listed.tasks[0].answer).toHaveLength(1000);
    expect(listed.tasks[0]).not.toHaveProperty("scopeKey");
    expect(listed.scheduledAccess).toContainEqual({ toolName: "market_floor_gaps", minimumIntervalHours: 24 });
    expect(listed).toMatchObject({ totalTasks: 1, runsWhileZantroOpen: true });
  });
});

describe("scheduler page labels", () => {
  it.each([
    [{ enabled: false }, "Paused"],
    [{ status: "waiting", message: "Enable Scheduled access for X in AI Settings → Permissions." }, "Permissions required"],
    [{ status: "waiting", message: "Enable List File Box (read) in somewhere." }, "Permissions required"],
    [{ status: "waiting", message: waitingForConnection }, "Waiting for model"],
    [{ status: "waiting", message: "Not all planned operations completed: x." }, "Waiting"],
    [{ status: "completed" }, "Completed"],
    [{ status: "failed" }, "Failed"],
  ] as const)("%j -> %s", (changes, label) => {
    expect(taskStatusLabel(task(changes as Partial<ScheduledTask>))).toBe(label);
  });
});
