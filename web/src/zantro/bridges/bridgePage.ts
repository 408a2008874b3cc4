// What every loopback bridge page shares: the session fields read from the
// address fragment (which the page then hides), the token check, the status
// line and the post of the import record to its own server. Runs in the
// user's Chrome on http://127.0.0.1:<port>/, never inside the desktop program.

/** The fragment's fields, split at ":"; the address bar then shows "/" only. */
export function takeSessionFields(): string[] {
  const fields = window.location.hash.replace(/^#/, "").split(":");
  // The token must not stay in the address bar or the history entry.
  window.history.replaceState(null, "", "/");
  return fields;
}

/** The whole fragment, for bridges whose fragment is the token alone. */
export function takeSessionToken(): string {
  const token = window.location.hash.replace(/^#/, "");
  window.history.replaceState(null, "", "/");
  return token;
}

const lowerCaseToken = /^[a-f0-9-]{36}$/;
const anyCaseToken = /^[a-fA-F0-9-]{36}$/;

export function isSessionToken(token: string, options: { anyCase?: boolean } = {}): boolean {
  return (options.anyCase ? anyCaseToken : lowerCaseToken).test(token);
}

export function pageElement<T extends HTMLElement>(id: string): T {
  const element = document.getElementById(id);
  if (!element) throw new Error(`The bridge page has no #${id}.`);
  return element as T;
}

export function setStatus(text: string): void {
  pageElement("status").textContent = text;
}

export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (error && typeof error === "object" && typeof (error as { message?: unknown }).message === "string") {
    return (error as { message: string }).message;
  }
  return String(error);
}

/** Posts the record to "/import" of the page's own origin; answers the status. */
export async function postImport(token: string, record: unknown, options: { noCache: boolean }): Promise<number> {
  const init: RequestInit = {
    method: "POST",
    headers: { "Content-Type": "application/json", "X-Vorlix-Token": token },
    body: JSON.stringify(record),
  };
  if (options.noCache) init.cache = "no-store";
  const response = await fetch("/import", init);
  return response.status;
}

export function isSuccessStatus(status: number): boolean {
  return status >= 200 && status < 300;
}
