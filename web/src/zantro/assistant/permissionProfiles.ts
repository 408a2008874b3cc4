// The grants of each model connection. In memory there is one profile per
// connection object, made from browser storage the first time the object is
// used and changed at once by the Permissions page; storage changes only
// when the user presses Apply. A profile answers only while its connection
// is the active one, so a request that outlives its connection loses every
// grant.
import { activeConnection, activeProvider, keyOfConnection, type ModelConnection } from "./aiSettingsStore";

export const permissionProfilesKey = "vorlix:zantro:permission-profiles:v1";

export type ToolAccess = "read" | "write";

export interface PermissionProfile {
  /** Grant texts "<tool id>:<access>", in insertion order. */
  tools: Set<string>;
  /** Tool id → the fastest allowed recurrence in hours, in insertion order. */
  scheduled: Map<string, number>;
}

export const scheduleIntervals: readonly number[] = [1, 3, 6, 12, 24, 48, 168];

export function intervalLabel(hours: number): string {
  if (hours === 1) return "Hourly";
  if (hours === 24) return "Daily";
  if (hours === 168) return "Weekly";
  return `Every ${hours} hours`;
}

export const connectModelFirst = "Connect a model first.";

// Hand-edited or foreign storage is read defensively: a huge text is ignored
// whole, and only the first entries of each list are looked at.
const maxStoredLength = 100_000;
const maxStoredEntries = 300;
const grantPattern = /^[a-z0-9_.-]{1,100}:(read|write)$/;
const toolIdPattern = /^[a-z0-9_.-]{1,100}$/;

export const grantText = (toolId: string, access: ToolAccess) => `${toolId}:${access}`;

const profiles = new WeakMap<ModelConnection, PermissionProfile>();

function readStoredMap(): Record<string, unknown> | null {
  const text = window.localStorage.getItem(permissionProfilesKey);
  if (text === null || text.length > maxStoredLength) return null;
  const parsed: unknown = JSON.parse(text);
  return typeof parsed === "object" && parsed !== null && !Array.isArray(parsed) ? (parsed as Record<string, unknown>) : null;
}

function loadProfile(key: string): PermissionProfile {
  const profile: PermissionProfile = { tools: new Set(), scheduled: new Map() };
  try {
    const stored = readStoredMap()?.[key] as { tools?: unknown; scheduled?: unknown } | undefined;
    if (!stored || !Array.isArray(stored.tools) || !Array.isArray(stored.scheduled)) return profile;
    for (const grant of stored.tools.slice(0, maxStoredEntries)) {
      if (typeof grant === "string" && grantPattern.test(grant)) profile.tools.add(grant);
    }
    for (const entry of stored.scheduled.slice(0, maxStoredEntries)) {
      if (!Array.isArray(entry)) continue;
      const [toolId, hours] = entry as unknown[];
      if (typeof toolId !== "string" || !toolIdPattern.test(toolId) || toolId.startsWith("scheduler.")) continue;
      if (typeof hours === "number" && scheduleIntervals.includes(hours)) profile.scheduled.set(toolId, hours);
    }
  } catch {
    profile.tools.clear();
    profile.scheduled.clear();
  }
  return profile;
}

/** The in-memory profile of a connection, or null when it is absent or not the active one. */
export function permissionProfileFor(connection: ModelConnection | null = activeConnection()): PermissionProfile | null {
  const provider = activeProvider();
  if (!connection || !provider || connection !== activeConnection()) return null;
  let profile = profiles.get(connection);
  if (!profile) {
    profile = loadProfile(keyOfConnection(provider, connection));
    profiles.set(connection, profile);
  }
  return profile;
}

/** Stores the active connection's profile; keeps the profiles of other connections when storage is readable. */
export function savePermissionProfile(): void {
  const connection = activeConnection();
  const provider = activeProvider();
  const profile = permissionProfileFor(connection);
  if (!connection || !provider || !profile) throw new Error(connectModelFirst);
  let map: Record<string, unknown> = {};
  try {
    map = readStoredMap() ?? {};
  } catch {
    map = {};
  }
  map[keyOfConnection(provider, connection)] = { tools: [...profile.tools], scheduled: [...profile.scheduled] };
  window.localStorage.setItem(permissionProfilesKey, JSON.stringify(map));
}
