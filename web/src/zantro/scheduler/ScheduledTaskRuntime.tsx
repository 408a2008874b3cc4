// The scheduler's clock while the application is open: a repeating pass every
// `checkIntervalSeconds`, one at once whenever the timer restarts, and a
// pass for one task when something asks to run it now. Draws nothing.
import { useEffect, useRef, useSyncExternalStore } from "react";
import { agentServices } from "../agentServices";
import type { WorkspaceHandle } from "../dock/workspaceHandle";
import { subscribeAiSettings } from "../aiSettingsStore";
import { registerSchedulerTools } from "./schedulerTools";
import "../agentToolFamilies";
import { currentScopeKey, runScheduledTasks } from "./taskRunner";

registerSchedulerTools();

export const runScheduledTaskEvent = "zantro:run-scheduled-task";

export function ScheduledTaskRuntime({ workspace }: { workspace: WorkspaceHandle }) {
  const latest = useRef(workspace);
  latest.current = workspace;
  const services = agentServices();
  const settings = useSyncExternalStore(subscribeAiSettings, () => JSON.stringify(services.schedulerSettings()));
  const connection = useSyncExternalStore(services.subscribe, services.activeConnection);
  const scopeKey = currentScopeKey(workspace);

  // The mount token: a run in progress stops once the runtime is gone, but
  // not when only its timer restarts.
  const mounted = useRef(false);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  useEffect(() => {
    const isMounted = () => mounted.current;
    const pass = (taskId?: string) => void runScheduledTasks(() => latest.current, taskId, isMounted).catch(() => {});
    const onRunNow = (event: Event) => {
      const detail = (event as CustomEvent).detail;
      if (typeof detail === "string") pass(detail);
    };
    window.addEventListener(runScheduledTaskEvent, onRunNow);
    const seconds = (JSON.parse(settings) as { checkIntervalSeconds: number }).checkIntervalSeconds;
    pass();
    const timer = window.setInterval(() => pass(), seconds * 1000);
    return () => {
      window.clearInterval(timer);
      window.removeEventListener(runScheduledTaskEvent, onRunNow);
    };
  }, [settings, connection, scopeKey]);
  return null;
}
