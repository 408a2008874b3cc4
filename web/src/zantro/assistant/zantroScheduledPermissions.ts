// Scheduled grants: the fastest recurrence at which a tool may run in a
// scheduled task. They sit beside the Read and Write grants in the same
// profile and are stored by the same Apply.
import { activeConnection, type ModelConnection } from "./aiSettingsStore";
import { connectModelFirst, permissionProfileFor, scheduleIntervals } from "./permissionProfiles";
import { announcePermissionChange } from "./zantroToolPermissions";

export const schedulerNotSchedulable = "Scheduler management cannot itself be scheduled.";
export const chooseScheduleInterval = "Choose an available schedule interval.";

export function scheduledGrant(toolId: string, connection: ModelConnection | null = activeConnection()): number | null {
  return permissionProfileFor(connection)?.scheduled.get(toolId) ?? null;
}

export function setScheduledGrant(toolId: string, hours: number | null): void {
  const profile = permissionProfileFor(activeConnection());
  if (!profile) throw new Error(connectModelFirst);
  if (toolId.startsWith("scheduler.")) throw new Error(schedulerNotSchedulable);
  if (hours === null) profile.scheduled.delete(toolId);
  else if (!scheduleIntervals.includes(hours)) throw new Error(chooseScheduleInterval);
  else profile.scheduled.set(toolId, hours);
  announcePermissionChange();
}
