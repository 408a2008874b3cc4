// The Market Floor runbook's view of the assistant: the active model and the
// scheduled-task store, through which the runbook keeps its one task.
import { agentServices } from "../assistant/agentServices";
import { setMarketFloorRuntime, type MarketFloorRuntime, type RunbookHost, type RunbookTask } from "../market-research/marketRunbook";
import { listScheduledTasks, saveScheduledTasks, type ScheduledTask } from "./taskStore";

export const runbookHost: RunbookHost = {
  currentModel() {
    const services = agentServices();
    const provider = services.activeProvider();
    const connection = services.activeConnection();
    return provider && connection ? { provider, model: connection.model } : null;
  },
  scheduledTasks: () => listScheduledTasks().map((task) => ({ ...task })) as unknown as RunbookTask[],
  saveScheduledTasks: (tasks) => saveScheduledTasks(tasks as unknown as ScheduledTask[]),
};

/** Changes the runbook setting the way the page's controls do: disabling pauses its task. */
export function changeMarketFloorRuntime(patch: Partial<MarketFloorRuntime>): void {
  setMarketFloorRuntime(patch, runbookHost);
}
