// The AI Browser policy as the page edits it, and the pure rules of the
// panel: the add form's address check and the docked summary.

export interface BrowserSite {
  url: string;
  permission: boolean;
  readOnly: boolean;
}

export interface BrowserPolicy {
  version: 1;
  freeAccess: boolean;
  freeReadOnly: boolean;
  sites: BrowserSite[];
}

export const defaultBrowserPolicy: BrowserPolicy = { version: 1, freeAccess: false, freeReadOnly: true, sites: [] };
export const maxBrowserSites = 100;
/** The maker's website: the default of "Open website" and the add form's placeholder. */
export const makerWebsite = "https://vorlix.com/";

export const credentialsOrScheme = "Enter an HTTP(S) website without credentials.";
export const alreadyListed = "This website is already listed.";

/**
 * The site the add form appends: the typed address's origin (https when no
 * scheme is given). Throws the URL parser's error, or an Error with one of
 * the two sentences above.
 */
export function siteToAdd(text: string, sites: readonly BrowserSite[]): BrowserSite {
  const address = text.includes("://") ? text : `https://${text}`;
  const url = new URL(address);
  if ((url.protocol !== "http:" && url.protocol !== "https:") || url.username !== "" || url.password !== "") {
    throw new Error(credentialsOrScheme);
  }
  if (sites.some((site) => site.url === url.origin)) throw new Error(alreadyListed);
  return { url: url.origin, permission: true, readOnly: true };
}

/** The docked panel's access line. */
export function accessSummary(policy: BrowserPolicy): string {
  if (policy.freeAccess) return policy.freeReadOnly ? "Read only" : "Read/write";
  const permitted = policy.sites.filter((site) => site.permission);
  if (permitted.length === 0) return "No access";
  const readOnly = permitted.filter((site) => site.readOnly).length;
  if (readOnly === permitted.length) return "Read only";
  return readOnly > 0 ? "Mixed access" : "Read/write";
}
