// The website policy as the browser applies it to one request. An origin is
// the URL's scheme, host and port exactly as the back end normalized the
// policy's sites, so sites compare with URL.origin directly.
import { lookup } from "node:dns/promises";
import { isIP } from "node:net";

const LOOKUP_CACHE_MS = 30_000;
const lookups = new Map();

function ipv4Local(address) {
  const [a, b] = address.split(".").map(Number);
  return (
    a === 0 || a === 10 || a === 127 ||
    (a === 169 && b === 254) ||
    (a === 172 && b >= 16 && b <= 31) ||
    (a === 192 && b === 168) ||
    (a === 100 && b >= 64 && b <= 127)
  );
}

function ipv6Local(address) {
  const lower = address.toLowerCase();
  if (lower === "::1" || lower === "::") return true;
  const mapped = lower.match(/^::ffff:(\d+\.\d+\.\d+\.\d+)$/);
  if (mapped) return ipv4Local(mapped[1]);
  if (/^::ffff:[0-9a-f]{1,4}:[0-9a-f]{1,4}$/.test(lower)) return true; // mapped, hex form: treat as local
  return /^f[cd]/.test(lower) || /^fe[89ab]/.test(lower);
}

export function isLocalAddress(address) {
  const kind = isIP(address);
  if (kind === 4) return ipv4Local(address);
  if (kind === 6) return ipv6Local(address);
  return false;
}

// True when the host is, or resolves to, a loopback, private or link-local
// address. A name that does not resolve is treated as local: the browser
// could not reach it anyway, and a later answer must not change the verdict.
export async function isLocalHost(hostname) {
  const host = hostname.replace(/^\[|\]$/g, "");
  if (isIP(host)) return isLocalAddress(host);
  if (host === "localhost" || host.endsWith(".localhost")) return true;
  const cached = lookups.get(host);
  if (cached && cached.until > Date.now()) return cached.local;
  let local;
  try {
    const addresses = await lookup(host, { all: true, verbatim: true });
    local = addresses.length === 0 || addresses.some((entry) => isLocalAddress(entry.address));
  } catch {
    local = true;
  }
  lookups.set(host, { local, until: Date.now() + LOOKUP_CACHE_MS });
  return local;
}

export async function checkRequest(url, method, policy, { readOnlyContext = false, isNavigation = false } = {}) {
  const deny = { allowed: false, readOnly: true };
  let parsed;
  try {
    parsed = new URL(url);
  } catch {
    return deny;
  }
  if (parsed.protocol !== "http:" && parsed.protocol !== "https:") return deny;
  const site = (policy?.sites ?? []).find((entry) => entry.url === parsed.origin);
  const listed = Boolean(site?.permission);
  let readOnly;
  if (policy?.freeAccess) {
    readOnly = policy.freeReadOnly !== false;
  } else {
    if (!listed) return deny;
    readOnly = site.readOnly !== false;
  }
  // Free access never reaches this machine or the local network.
  if (!listed && (await isLocalHost(parsed.hostname))) return deny;
  const reading = method === "GET" || method === "HEAD";
  if ((readOnly || readOnlyContext) && !reading) return deny;
  // A read-only document never loads where scripts run.
  if (isNavigation && readOnly && !readOnlyContext) return deny;
  return { allowed: true, readOnly };
}

export function sitePolicy(policy) {
  return {
    freeAccess: Boolean(policy?.freeAccess),
    freeReadOnly: policy?.freeReadOnly !== false,
    sites: (policy?.sites ?? []).filter((site) => site.permission).map((site) => ({ url: site.url, readOnly: site.readOnly })),
  };
}
