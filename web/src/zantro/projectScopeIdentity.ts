// A random identity of the open project. Panels prefix their data-scope keys
// with it, so grants made for one project never leak into the next one
// installed over it.
import { readStored, writeStored } from "./browserStorage";

export const projectScopeIdentityKey = "vorlix:zantro:project-scope-identity:v1";

const uuidPattern = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

// Used when storage cannot keep the identity: stable for this page session.
let sessionIdentity: string | null = null;

export function getProjectScopeIdentity(): string {
  const stored = readStored(projectScopeIdentityKey);
  if (stored !== null && uuidPattern.test(stored)) return stored;
  if (sessionIdentity === null) {
    sessionIdentity = crypto.randomUUID();
    writeStored(projectScopeIdentityKey, sessionIdentity);
  }
  return sessionIdentity;
}

export function renewProjectScopeIdentity(): string {
  sessionIdentity = crypto.randomUUID();
  writeStored(projectScopeIdentityKey, sessionIdentity);
  return sessionIdentity;
}
