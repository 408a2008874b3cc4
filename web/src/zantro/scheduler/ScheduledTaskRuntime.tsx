// The scheduler's clock while the application is open: a repeating pass every
// `checkIntervalSeconds`, one at once whenever the timer restarts, and a
// pass for one task when something asks to run it now. Draws nothing.
import { useEffect, useRef, useSyncExternalStore } from "react";
import { agentServices } from "../assistant/agentServices";
import type { WorkspaceHandle } from "../workspace/workspaceHandle";
import { subscribeAiSettings } from "../assistant/aiSettingsStore";
import { registerSchedulerTools } from "./schedulerTools";
import "../assistant/agentToolFamilies";
import { currentScopeKey, runScheduledTasks } from "./taskRunner";
import { ensureMarketFloorTask, useMarketFloorRuntime } from "../market-research/marketRunbook";
import { runbookHost } from "./marketRunbookHost";

registerSchedulerTools();

export const runScheduledTaskEvent = "zantro:run-scheduled-task";

export function ScheduledTaskRuntime({ workspace }: { workspace: WorkspaceHandle }) {
  const latest = useRef(workspace);
  latest.current = workspace;
  const services = agentServices();
  const settings = useSyncExternalStore(subscribeAiSettings, () => JSON.stringify(services.schedulerSettings()));
  const connection = useSyncExternalStore(services.subscribe, services.activeConnection);
  const scopeKey = currentScopeKey(workspace);
  const runbook = JSON.stringify(useMarketFloorRuntime());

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
    // Each tick first lets the Market Floor runbook keep its task, then runs the pass.
    const tick = () => {
      try {
        ensureMarketFloorTask(latest.current, runbookHost);
      } catch {
        // A task list that cannot be saved leaves the runbook for the next tick.
      }
      pass();
    };
    const onRunNow = (event: Event) => {
      const detail = (event as CustomEvent).detail;
      if (typeof detail === "string") pass(detail);
    };
    window.addEventListener(runScheduledTaskEvent, onRunNow);
    const seconds = (JSON.parse(settings) as { checkIntervalSeconds: number }).checkIntervalSeconds;
    tick();
    const timer = window.setInterval(tick, seconds * 1000);
    return () => {
      window.clearInterval(timer);
      window.removeEventListener(runScheduledTaskEvent, onRunNow);
    };
  }, [settings, connection, scopeKey, runbook]);
  return null;
}
