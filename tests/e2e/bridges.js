// Helpers for the browser tests of the bridge pages: a bridge session started
// by its real start command (through the bridge harness, with a recording
// Chrome first on PATH), and Debian's chromium driven by playwright-core with
// fake wallet providers injected before the page's own script runs.
import { spawn } from "node:child_process";
import { chmodSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { request } from "node:http";
import { createConnection } from "node:net";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { createInterface } from "node:readline";
import { setTimeout as delay } from "node:timers/promises";
import { chromium } from "playwright-core";
import { DEADLINE_MS } from "./webdriver.js";

const ROOT = resolve(import.meta.dirname, "..", "..");
export const HARNESS = join(ROOT, "build", "tests", "wallet_import", "zantro-bridge-harness");
export const CHROMIUM = "/usr/bin/chromium";

// Every page playwright opens is a browser window of its own, and for each
// one chromium starts the address bar's pop-up pages (two more renderers, 1 to
// 2 s of a core), which no test shows. They are switched off with features
// of chromium's; a second --disable-features would replace playwright's own
// list rather than add to it, so the two lists are given as one.
const UNUSED_FEATURES = ["WebUIOmniboxPopup", "WebUIOmniboxAimPopup"];
function playwrightDisabledFeatures() {
  try {
    const require = createRequire(import.meta.url);
    const folder = dirname(require.resolve("playwright-core/package.json"));
    const { chromiumSwitches } = require(join(folder, "lib", "server", "chromium", "chromiumSwitches.js"));
    return chromiumSwitches().find((arg) => arg.startsWith("--disable-features=")) ?? null;
  } catch {
    return null;
  }
}

/** Chromium for the pages; as root it cannot keep its sandbox (the product never drops it). */
export async function launchBrowser() {
  const args = process.getuid?.() === 0 ? ["--no-sandbox"] : [];
  const disabled = playwrightDisabledFeatures();
  // Without playwright's list (a version that keeps it elsewhere) its
  // defaults stay as they are and the pop-ups run.
  if (!disabled) return chromium.launch({ executablePath: CHROMIUM, args, timeout: DEADLINE_MS });
  return chromium.launch({
    executablePath: CHROMIUM,
    args: [...args, `${disabled},${UNUSED_FEATURES.join(",")}`],
    ignoreDefaultArgs: [disabled],
    timeout: DEADLINE_MS,
  });
}

/**
 * A recording "google-chrome" that writes the address it was given to a file.
 * After `refuse(text)` it behaves like a Chrome that cannot start (as root
 * without its sandbox): it writes the text to its error output and exits
 * with status 1, until `accept()`. With `headless`, a headless run (an
 * inscription preview, which runs as the preview account when we are root)
 * is handed to that browser instead, so the fake does not shadow it on PATH.
 */
export function makeFakeChrome({ headless } = {}) {
  const folder = mkdtempSync(join(tmpdir(), "zantro-fake-chrome-"));
  const log = join(folder, "urls.txt");
  const refusal = join(folder, "refusal.txt");
  const program = join(folder, "google-chrome");
  const handOver = headless ? `case "$1" in --headless*) exec '${headless}' "$@";; esac\n` : "";
  writeFileSync(
    program,
    `#!/bin/sh\n${handOver}printf '%s\\n' "$@" >> '${log}'\nif [ -f '${refusal}' ]; then cat '${refusal}' >&2; exit 1; fi\n`,
  );
  chmodSync(program, 0o755);
  if (headless) chmodSync(folder, 0o755);
  return {
    folder,
    refuse(text) {
      writeFileSync(refusal, `${text}\n`);
    },
    accept() {
      rmSync(refusal, { force: true });
    },
    async urls(count = 1, timeoutMs = DEADLINE_MS) {
      const until = Date.now() + timeoutMs;
      while (Date.now() < until) {
        const lines = existsSync(log) ? readFileSync(log, "utf8").split("\n").filter(Boolean) : [];
        if (lines.length >= count) return lines;
        await delay(20);
      }
      throw new Error(`Chrome was not started ${count} time(s)`);
    },
    remove() {
      rmSync(folder, { recursive: true, force: true });
    },
  };
}

/** The n-th bridge address (1-based) the recording Chrome was given. */
export async function bridgeUrl(chrome, n) {
  for (let lines = n; ; lines += 1) {
    const urls = (await chrome.urls(lines)).filter((line) => line.startsWith("http://127.0.0.1:"));
    if (urls.length >= n) return urls[n - 1];
  }
}

/** Posts a wallet record to a loopback bridge the way its own page does; resolves with the status code. */
export function postToBridge(url, record) {
  const { port, hash } = new URL(url);
  const token = hash.slice(1).split(":")[0];
  const body = JSON.stringify(record);
  return new Promise((resolvePost, reject) => {
    const post = request(
      {
        host: "127.0.0.1",
        port,
        path: "/import",
        method: "POST",
        headers: {
          Host: `127.0.0.1:${port}`,
          Origin: `http://127.0.0.1:${port}`,
          "X-Vorlix-Token": token,
          "Content-Type": "application/json",
          "Content-Length": Buffer.byteLength(body),
        },
      },
      (response) => {
        response.resume();
        response.on("end", () => resolvePost(response.statusCode));
      },
    );
    post.on("error", reject);
    post.end(body);
  });
}

/**
 * Runs one command in the bridge harness with `chrome` first on PATH. The
 * harness lives until its input closes, and a test that fails before it
 * closes a session must not keep the file's process (and so the whole run)
 * waiting for a bridge's deadline: the child and its pipes do not hold the
 * process open, and when the process ends the harness sees its input close
 * and ends too.
 */
export function spawnHarness(command, args, chrome) {
  const child = spawn(HARNESS, [command, JSON.stringify(args)], {
    env: { ...process.env, PATH: `${chrome.folder}:${process.env.PATH}` },
    stdio: ["pipe", "pipe", "inherit"],
  });
  child.unref();
  child.stdin.unref();
  child.stdout.unref();
  return child;
}

/** Starts one bridge with its start command; resolves once Chrome got its URL. */
export async function startBridge(command, args = {}) {
  const chrome = makeFakeChrome();
  const child = spawnHarness(command, args, chrome);
  const lines = [];
  const waiters = new Set();
  createInterface({ input: child.stdout }).on("line", (line) => {
    lines.push(JSON.parse(line));
    for (const wake of waiters) wake();
  });
  async function next(predicate, timeoutMs = DEADLINE_MS) {
    const until = Date.now() + timeoutMs;
    while (Date.now() < until) {
      const found = lines.find(predicate);
      if (found) return found;
      await new Promise((wake) => {
        waiters.add(wake);
        setTimeout(wake, 100);
      }).finally(() => waiters.clear());
    }
    throw new Error("the bridge harness did not answer in time");
  }
  const first = await next((line) => "reply" in line || "error" in line);
  if ("error" in first) {
    child.kill();
    chrome.remove();
    throw new Error(first.error);
  }
  const [url] = await chrome.urls();
  const port = Number(new URL(url).port);
  return {
    url,
    port,
    status: first.reply,
    events: () => lines.filter((line) => "event" in line),
    nextEvent: () => next((line) => "event" in line),
    close() {
      child.stdin.end();
      child.kill();
      chrome.remove();
    },
  };
}

/** True once the port refuses connections (waits a few seconds at most). */
export async function portRefuses(port, timeoutMs = DEADLINE_MS) {
  const until = Date.now() + timeoutMs;
  while (Date.now() < until) {
    const refused = await new Promise((done) => {
      const socket = createConnection({ host: "127.0.0.1", port });
      socket.once("connect", () => {
        socket.destroy();
        done(false);
      });
      socket.once("error", () => done(true));
    });
    if (refused) return true;
    await delay(50);
  }
  return false;
}

/**
 * A page with `wallet` (a function run in the page before any page script,
 * with `walletArgs`) injected, that records console errors and policy
 * violations. `expose` maps names to Node functions the page may call
 * (a wallet that signs with a key held by the test).
 */
export async function openBridgePage(browser, url, wallet, walletArgs, expose = {}) {
  const context = await browser.newContext();
  for (const [name, fn] of Object.entries(expose)) await context.exposeFunction(name, fn);
  const page = await context.newPage();
  const problems = [];
  page.on("console", (message) => {
    // The bridges serve no icon; the browser's own request for one is not
    // the page's doing.
    if (message.location().url?.endsWith("/favicon.ico")) return;
    if (message.type() === "error") problems.push(message.text());
  });
  page.on("pageerror", (error) => problems.push(String(error)));
  await page.addInitScript(() => {
    document.addEventListener("securitypolicyviolation", (event) => {
      console.error(`policy violation: ${event.violatedDirective} ${event.blockedURI}`);
    });
  });
  if (wallet) await page.addInitScript(wallet, walletArgs);
  try {
    await page.goto(url);
    await page.waitForFunction(() => document.readyState === "complete");
  } catch (error) {
    await context.close();
    throw error;
  }
  return { page, problems, close: () => context.close() };
}

/**
 * Clicks import and waits for the page's outcome, then returns the status
 * line. Every bridge page turns its button off while it works and on again
 * once it has failed (some also once they are done), so an enabled button is
 * an outcome; a success that keeps the button off is the status matching
 * `settled`. Lines the page shows while it waits ("Connecting to Xverse...",
 * "Approve address access in TronLink.") are never taken for an outcome, so
 * `settled` names the success itself, not any sentence.
 */
export async function statusAfterClick(page, settled) {
  await page.click("#import");
  await page.waitForFunction(
    (pattern) => {
      const text = document.getElementById("status").textContent ?? "";
      if (!document.getElementById("import").disabled) return true;
      return !text.endsWith("...") && new RegExp(pattern).test(text);
    },
    settled.source,
    { timeout: DEADLINE_MS },
  );
  return page.textContent("#status");
}
