// The one grant check every tool executor calls, and the grant change the
// Permissions page makes. A grant enables one tool at its own access only: a
// write grant never implies the read grant of the same id.
import { activeConnection, type ModelConnection } from "./aiSettingsStore";
import { connectToolGrantCheck } from "../chains/bridgeTools";
import { registerMarketToolPermission } from "../market-research/marketResearchTools";
import { connectModelFirst, grantText, permissionProfileFor, type ToolAccess } from "./permissionProfiles";

export const toolPermissionsChangedEvent = "zantro:tool-permissions-changed";

export function announcePermissionChange(): void {
  window.dispatchEvent(new Event(toolPermissionsChangedEvent));
}

/** True only while the connection is the active object and its profile holds this grant. */
export function hasToolGrant(
  toolId: string,
  access: ToolAccess,
  connection: ModelConnection | null = activeConnection(),
): boolean {
  return permissionProfileFor(connection)?.tools.has(grantText(toolId, access)) ?? false;
}

/** The same check under the name the loop and executors use. */
export const toolPermitted = hasToolGrant;

/**
 * Hands this check to the tool families that were built to take it (the
 * bridge tools, market research). Until this runs they grant nothing.
 */
export function connectToolFamilyGrants(): void {
  const check = (toolId: string, access: ToolAccess, connection: unknown) =>
    hasToolGrant(toolId, access, connection as ModelConnection | null);
  connectToolGrantCheck(check);
  registerMarketToolPermission(check);
}

export function setToolGrant(toolId: string, access: ToolAccess, granted: boolean): void {
  const profile = permissionProfileFor(activeConnection());
  if (!profile) throw new Error(connectModelFirst);
  const grant = grantText(toolId, access);
  if (granted) profile.tools.add(grant);
  else profile.tools.delete(grant);
  announcePermissionChange();
}
