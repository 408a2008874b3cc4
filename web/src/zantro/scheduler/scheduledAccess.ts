// Whether a task's tools may run unattended: each needs its ordinary grant
// and a Scheduled grant no faster than the task's interval. The scheduler's
// own tools can never run in a schedule.
import { agentServices, type AgentToolEntry, type ModelConnection } from "../assistant/agentServices";

export function scheduledAccessProblem(
  task: { toolNames: readonly string[]; intervalHours: number },
  tools: readonly AgentToolEntry[],
  connection: ModelConnection | null,
): string | null {
  const services = agentServices();
  for (const name of task.toolNames) {
    const tool = tools.find((entry) => entry.name === name);
    if (!tool || tool.id.startsWith("scheduler.")) return `Tool is unavailable for scheduled execution: ${name}.`;
    if (!services.hasToolGrant(tool.id, tool.access, connection)) {
      return `Enable ${tool.label} (${tool.access}) in AI Settings → Permissions.`;
    }
    const hours = services.scheduledGrant(tool.id, connection);
    if (hours === null) return `Enable Scheduled access for ${tool.label} in AI Settings → Permissions.`;
    if (task.intervalHours < hours) {
      return `${tool.label} is allowed at most every ${hours} hours. Ask the user to change Scheduled access or choose a slower interval.`;
    }
  }
  return null;
}
