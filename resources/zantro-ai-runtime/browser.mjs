// The isolated AI Browser: Debian's chromium, headless, driven through
// playwright-core with a fresh temporary profile and its sandbox kept. Every
// request a page makes (navigations, each redirect hop, sub-resources,
// popups, fetches) is checked against the website policy before it leaves:
// http(s) only; loopback, private and link-local addresses only for listed
// origins; read-only origins get no JavaScript, only GET and HEAD, and no
// form controls. Downloads, uploads, script evaluation and service workers
// are never available.
import { chromium } from "playwright-core";
import { randomUUID } from "node:crypto";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { sitePolicy, checkRequest } from "./policy.mjs";

const CHROMIUM = process.env.ZANTRO_AI_CHROMIUM || "/usr/bin/chromium";
const NAVIGATION_TIMEOUT_MS = 20_000;
const ACTION_TIMEOUT_MS = 8_000;
const MAX_REDIRECT_HOPS = 10;
const MAX_SNAPSHOT_CHARS = 60_000;
const VIEWPORT = { width: 1280, height: 800 };
const KEYS = new Set(["Enter", "Tab", "Escape", "ArrowDown", "ArrowUp", "Space", "Backspace"]);

let browser = null;
// The browser's home: its caches and settings live here and go with it.
let homeFolder = null;
let contexts = { readWrite: null, readOnly: null };
let currentPolicy = { version: 1, freeAccess: false, freeReadOnly: true, sites: [] };
let nextPageNumber = 1;
// pageId -> { page, readOnly, snapshotId }
const tabs = new Map();

class BrowserError extends Error {}

async function ensureBrowser() {
  if (browser?.isConnected()) return browser;
  homeFolder ??= mkdtempSync(join(tmpdir(), "zantro-ai-browser-"));
  browser = await chromium.launch({
    executablePath: CHROMIUM,
    env: { ...process.env, HOME: homeFolder, XDG_CONFIG_HOME: homeFolder, XDG_CACHE_HOME: homeFolder },
    headless: true,
    // Playwright would otherwise pass --no-sandbox.
    chromiumSandbox: true,
    handleSIGINT: false,
    handleSIGTERM: false,
    handleSIGHUP: false,
  });
  browser.on("disconnected", () => {
    browser = null;
    contexts = { readWrite: null, readOnly: null };
    tabs.clear();
  });
  return browser;
}

async function contextFor(readOnly) {
  const key = readOnly ? "readOnly" : "readWrite";
  if (contexts[key]) return contexts[key];
  const b = await ensureBrowser();
  const context = await b.newContext({
    javaScriptEnabled: !readOnly,
    acceptDownloads: false,
    serviceWorkers: "block",
    viewport: VIEWPORT,
  });
  context.setDefaultTimeout(ACTION_TIMEOUT_MS);
  context.setDefaultNavigationTimeout(NAVIGATION_TIMEOUT_MS);
  await context.route("**/*", (route) => guardRoute(route, readOnly));
  if (typeof context.routeWebSocket === "function") {
    await context.routeWebSocket(/.*/, async (ws) => {
      const verdict = await checkRequest(ws.url().replace(/^ws/, "http"), "GET", currentPolicy, { readOnlyContext: readOnly });
      if (verdict.allowed && !readOnly && !verdict.readOnly) ws.connectToServer();
      else ws.close({ code: 1008, reason: "Blocked by AI Browser permissions" });
    });
  }
  context.on("page", (page) => adoptPopup(page, readOnly));
  contexts[key] = context;
  return context;
}

// Redirects the browser would follow itself never come back through the
// route handler, so every hop is fetched here without following it and its
// target checked like any other request. A page's own navigation that
// redirects is aborted and started again at the checked target (see
// gotoFollowing), so the document keeps its real address.
const pendingRedirects = new WeakMap();

async function guardRoute(route, readOnlyContext) {
  const request = route.request();
  let url = request.url();
  let method = request.method();
  const isNavigation = request.isNavigationRequest();
  let frame = null;
  try {
    frame = request.frame();
  } catch {}
  const topLevel = isNavigation && frame !== null && frame.parentFrame() === null;
  try {
    for (let hop = 0; hop <= MAX_REDIRECT_HOPS; hop++) {
      const verdict = await checkRequest(url, method, currentPolicy, { readOnlyContext, isNavigation });
      if (!verdict.allowed) return await route.abort("blockedbyclient");
      const response = await route.fetch({ url, method, maxRedirects: 0, timeout: NAVIGATION_TIMEOUT_MS });
      const status = response.status();
      const location = response.headers()["location"];
      if (status >= 300 && status < 400 && location) {
        const next = new URL(location, url).href;
        if (topLevel) {
          const target = await checkRequest(next, "GET", currentPolicy, { readOnlyContext, isNavigation });
          if (!target.allowed) return await route.abort("blockedbyclient");
          pendingRedirects.set(frame.page(), next);
          return await route.abort("aborted");
        }
        url = next;
        if (status === 303 || ((status === 301 || status === 302) && method === "POST")) method = "GET";
        continue;
      }
      return await route.fulfill({ response });
    }
    return await route.abort("blockedbyclient");
  } catch {
    return route.abort("failed").catch(() => {});
  }
}

// Navigates and follows the redirects the route handler stopped at.
async function gotoFollowing(page, url) {
  let target = url;
  for (let hop = 0; hop <= MAX_REDIRECT_HOPS; hop++) {
    pendingRedirects.delete(page);
    try {
      await page.goto(target, { waitUntil: "load", timeout: NAVIGATION_TIMEOUT_MS });
      return { completed: true };
    } catch (error) {
      const next = pendingRedirects.get(page);
      pendingRedirects.delete(page);
      if (!next) return { completed: false, error };
      target = next;
    }
  }
  return { completed: false, error: new Error("Too many redirects.") };
}

function adoptPopup(page, readOnly) {
  for (const entry of tabs.values()) if (entry.page === page) return;
  const pageId = String(nextPageNumber++);
  tabs.set(pageId, { page, readOnly, snapshotId: null });
  page.on("close", () => tabs.delete(pageId));
}

function tabEntry(pageId) {
  const entry = tabs.get(String(pageId ?? ""));
  if (!entry) throw new BrowserError("Unknown pageId. Read the tabs first.");
  return entry;
}

async function describe(pageId) {
  const { page, readOnly } = tabs.get(pageId);
  let title = "";
  try {
    title = await page.title();
  } catch {}
  return { pageId, title, url: page.url(), readOnly };
}

function assertNavigable(url) {
  let parsed;
  try {
    parsed = new URL(url);
  } catch {
    throw new BrowserError("Provide a complete http(s) website address.");
  }
  if (parsed.protocol !== "http:" && parsed.protocol !== "https:") {
    throw new BrowserError("Only http(s) websites can be opened.");
  }
  return parsed.href;
}

async function navigateTab(pageId, url) {
  const target = assertNavigable(url);
  const verdict = await checkRequest(target, "GET", currentPolicy);
  if (!verdict.allowed) {
    throw new BrowserError("This website is not permitted by the AI Browser website permissions.");
  }
  let entry = tabs.get(pageId);
  if (entry && entry.readOnly !== verdict.readOnly) {
    // Read-only pages live in a context without JavaScript: the tab moves.
    await entry.page.close().catch(() => {});
    entry = null;
  }
  if (!entry) {
    const context = await contextFor(verdict.readOnly);
    const page = await context.newPage();
    entry = { page, readOnly: verdict.readOnly, snapshotId: null };
    // The context's page event has already adopted it under another id.
    for (const [id, other] of tabs) if (other.page === page) tabs.delete(id);
    tabs.set(pageId, entry);
    page.on("close", () => {
      if (tabs.get(pageId)?.page === page) tabs.delete(pageId);
    });
  }
  entry.snapshotId = null;
  const outcome = await gotoFollowing(entry.page, target);
  const navigationCompleted = outcome.completed;
  let message;
  if (!navigationCompleted) {
    message = /ERR_BLOCKED_BY_CLIENT/.test(String(outcome.error?.message))
      ? "The navigation was blocked by the AI Browser website permissions."
      : "Navigation did not complete.";
  }
  return { ...(await describe(pageId)), navigationCompleted, ...(message ? { message } : {}) };
}

async function snapshot(pageId) {
  const entry = tabEntry(pageId);
  let text = await entry.page.locator("body").ariaSnapshot({ timeout: ACTION_TIMEOUT_MS }).catch(() => "");
  let truncated = false;
  if (text.length > MAX_SNAPSHOT_CHARS) {
    text = text.slice(0, MAX_SNAPSHOT_CHARS);
    truncated = true;
  }
  entry.snapshotId = randomUUID();
  return { ...(await describe(String(pageId))), snapshotId: entry.snapshotId, snapshot: text, truncated };
}

function locate(entry, target) {
  if (!target || typeof target !== "object") throw new BrowserError("Provide a target from the latest snapshot.");
  if (typeof target.role === "string" && typeof target.name === "string") {
    return entry.page.getByRole(target.role, { name: target.name, exact: true });
  }
  if (typeof target.label === "string") return entry.page.getByLabel(target.label, { exact: true });
  throw new BrowserError("Provide target {role, name} or {label}.");
}

async function single(locator) {
  const count = await locator.count();
  if (count === 0) throw new BrowserError("No element matches the target exactly. Read a new snapshot.");
  if (count > 1) throw new BrowserError("Several elements match the target. Read a new snapshot and be more exact.");
  return locator.first();
}

async function interactWithElement(action, params) {
  const pageId = String(params.pageId ?? "");
  const entry = tabEntry(pageId);
  if (!entry.snapshotId || params.snapshotId !== entry.snapshotId) {
    throw new BrowserError("The snapshot is stale. Read a new snapshot before interacting.");
  }
  if (entry.readOnly && !(action === "click" && params.target?.role === "link")) {
    throw new BrowserError("This website is read only: only links can be followed.");
  }
  const element = await single(locate(entry, params.target));
  if (action === "click") await element.click();
  else if (action === "fill") await element.fill(String(params.value ?? ""));
  else if (action === "press") {
    if (!KEYS.has(params.value)) throw new BrowserError("Unsupported key.");
    await element.press(params.value === "Space" ? " " : params.value);
  } else if (action === "select") await element.selectOption(String(params.value ?? ""));
  else if (action === "check") await element.setChecked(params.value === true);
  await entry.page.waitForLoadState("load", { timeout: ACTION_TIMEOUT_MS }).catch(() => {});
  const redirected = pendingRedirects.get(entry.page);
  if (redirected) await gotoFollowing(entry.page, redirected);
  // The page may have changed: the snapshot no longer describes it.
  entry.snapshotId = null;
  return { ...(await describe(pageId)), done: action };
}

async function interact(input) {
  const params = input && typeof input === "object" ? input : {};
  switch (params.action) {
    case "open": {
      const pageId = String(nextPageNumber++);
      return navigateTab(pageId, params.value);
    }
    case "navigate":
      tabEntry(params.pageId);
      return navigateTab(String(params.pageId), params.value);
    case "reload": {
      const entry = tabEntry(params.pageId);
      return navigateTab(String(params.pageId), entry.page.url());
    }
    case "click":
    case "fill":
    case "press":
    case "select":
    case "check":
      return interactWithElement(params.action, params);
    case "close": {
      const entry = tabEntry(params.pageId);
      tabs.delete(String(params.pageId));
      await entry.page.close().catch(() => {});
      return { closed: String(params.pageId) };
    }
    case "close_all":
      return { closed: await closePages() };
    default:
      throw new BrowserError("Unknown browser action.");
  }
}

async function closePages() {
  const ids = [...tabs.keys()];
  const pages = [...tabs.values()].map((entry) => entry.page);
  tabs.clear();
  await Promise.all(pages.map((page) => page.close().catch(() => {})));
  return ids.length;
}

async function tabList() {
  const list = [];
  for (const pageId of tabs.keys()) list.push(await describe(pageId));
  return list;
}

export async function browserAction(action, input, policy) {
  if (policy && typeof policy === "object") currentPolicy = policy;
  try {
    if (action === "browser.read") {
      const what = input?.action;
      if (what === "status") {
        return { running: Boolean(browser?.isConnected()), openTabs: tabs.size, policy: sitePolicy(currentPolicy) };
      }
      if (what === "tabs") return { tabs: await tabList() };
      if (what === "snapshot") return snapshot(input.pageId);
      throw new BrowserError("Unknown browser read action.");
    }
    if (action === "browser.interact") return await interact(input);
    if (action === "browser.screenshot") {
      const pageId = String(input?.pageId ?? "");
      const entry = tabEntry(pageId);
      const png = await entry.page.screenshot({ type: "png", timeout: NAVIGATION_TIMEOUT_MS });
      return { pageId, dataUrl: "data:image/png;base64," + png.toString("base64") };
    }
  } catch (error) {
    if (error instanceof BrowserError) throw error;
    const text = String(error?.message ?? "");
    if (/Executable doesn't exist|Failed to launch/.test(text)) {
      throw new Error("Chromium could not start for the AI Browser.");
    }
    throw new Error("AI Browser action failed: " + text.split("\n")[0].slice(0, 200));
  }
  throw new Error("Unknown tool operation.");
}

// A new policy closes every page: nothing opened under the old one survives.
export async function applyPolicy(policy) {
  if (policy && typeof policy === "object") currentPolicy = policy;
  await closePages();
}

export async function closeBrowser() {
  const b = browser;
  browser = null;
  tabs.clear();
  if (b) await b.close().catch(() => {});
  if (homeFolder) rmSync(homeFolder, { recursive: true, force: true });
  homeFolder = null;
}
