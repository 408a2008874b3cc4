// The "Scheduler" page of the AI Settings panel: the run-while-open switch
// and one card per task with its state, actions and details. Task prompts
// and answers render as text.
import { useState, useSyncExternalStore } from "react";
import { readAiSettings, saveAiSettings, subscribeAiSettings } from "../assistant/aiSettingsStore";
import { errorText } from "../errorText";
import { intervalLabel } from "../assistant/permissionProfiles";
import { runScheduledTaskEvent } from "./ScheduledTaskRuntime";
import { listScheduledTasks, removeScheduledTask, setScheduledTaskPaused, subscribeScheduledTasks, type ScheduledTask } from "./taskStore";

export const permissionsRequired = "Permissions required";

export function taskStatusLabel(task: ScheduledTask): string {
  if (!task.enabled) return "Paused";
  if (task.status === "waiting") {
    const message = task.message;
    if (/permission/i.test(message) || /scheduled access/i.test(message) || /enable.*\((read|write)\)/i.test(message)) return permissionsRequired;
    if (/provider|model connection/i.test(message)) return "Waiting for model";
    return "Waiting";
  }
  return task.status.charAt(0).toUpperCase() + task.status.slice(1);
}

const time = (value: number | null, none: string) => (value === null ? none : new Date(value).toLocaleString());

function TaskCard({ task, onError }: { task: ScheduledTask; onError(message: string): void }) {
  const label = taskStatusLabel(task);
  const act = (action: () => void) => () => {
    try {
      onError("");
      action();
    } catch (error) {
      onError(errorText(error));
    }
  };
  return (
    <li className="zantro-scheduler-task">
      <strong>{task.title}</strong>
      <div>
        {intervalLabel(task.intervalHours)} · {label}
      </div>
      {label === permissionsRequired ? (
        <button type="button" onClick={act(() => saveAiSettings({ ...readAiSettings(), page: "permissions" }))}>
          Permissions
        </button>
      ) : null}
      <button
        type="button"
        disabled={!task.enabled || task.status === "running" || label === permissionsRequired}
        onClick={() => window.dispatchEvent(new CustomEvent(runScheduledTaskEvent, { detail: task.id }))}
      >
        Run now
      </button>
      <button type="button" onClick={act(() => setScheduledTaskPaused(task.id, task.enabled))}>
        {task.enabled ? "Pause" : "Resume"}
      </button>
      <button type="button" onClick={act(() => removeScheduledTask(task.id))}>
        Remove
      </button>
      <details>
        <summary>Details</summary>
        <p>{task.message}</p>
        <p>
          Next run: {task.enabled ? time(task.nextRunAt, "") : "Paused"} · Last run: {time(task.lastFinishedAt ?? task.lastStartedAt, "Never")}
        </p>
        <p>
          {task.provider} / {task.model} · {task.scopeLabel}
        </p>
        <p style={{ whiteSpace: "pre-wrap" }}>{task.prompt}</p>
        <p style={{ whiteSpace: "pre-wrap" }}>{task.answer || "No completed response yet."}</p>
        <p>
          {task.apiCalls} API calls · {task.totalTokens} reported tokens
        </p>
      </details>
    </li>
  );
}

export function AiSchedulerSettings() {
  const tasks = useSyncExternalStore(subscribeScheduledTasks, listScheduledTasks);
  const settings = useSyncExternalStore(subscribeAiSettings, readAiSettings);
  const [error, setError] = useState("");
  return (
    <section aria-label="Scheduler" className="zantro-scheduler">
      <label>
        <input
          type="checkbox"
          checked={settings.scheduler.resumeOnStart}
          onChange={(event) => {
            try {
              saveAiSettings({ ...settings, scheduler: { ...settings.scheduler, resumeOnStart: event.target.checked } });
            } catch (failure) {
              setError(errorText(failure));
            }
          }}
        />
        Run while Zantro is open
      </label>
      {error ? <p role="alert">{error}</p> : null}
      {tasks.length === 0 ? (
        <p>No scheduled tasks.</p>
      ) : (
        <ul>
          {tasks.map((task) => (
            <TaskCard key={task.id} task={task} onError={setError} />
          ))}
        </ul>
      )}
    </section>
  );
}
