// The AI Browser through the real program with the Zantro AI plug-in
// installed: a fake website is added and applied, opened in the isolated
// browser (the fake sees the visit), listed, screenshotted, closed, and the
// browser stopped with no worker or browser process left behind. Then the
// General page of AI Settings turns the Market Floor runbook on.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, readdirSync, writeFileSync, mkdirSync } from "node:fs";
import { join } from "node:path";
import { createRequire } from "node:module";
import { makeDataHome, removeDataHome, startProgram, DEADLINE_MS } from "./webdriver.js";
import { installZantroAi, menuButton, textShown, workspaceReady } from "./zantro_ai_setup.js";

const require = createRequire(import.meta.url);
const { startWebsites } = require("../fakes/ai_runtime_fakes.js");

const panel = "//div[contains(@class,'zantro-ai-package-panel')]";
const button = (name) => `${panel}//button[normalize-space()='${name}']`;
// The panel scrolls inside its frame; its buttons are pressed where they are.
const press = (session, name) =>
  session.execute("document.evaluate(arguments[0], document, null, 9).singleNodeValue.click()", [button(name)]);
const status = (text) =>
  `return document.querySelector('.zantro-ai-package-panel [role=status]')?.textContent === ${JSON.stringify(text)}`;

// Processes by pid with their parent, command line and state, from /proc.
function processes() {
  const list = [];
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      const after = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      const cmdline = readFileSync(`/proc/${name}/cmdline`, "utf8").replaceAll("\0", " ");
      list.push({ pid: Number(name), state: after[0], ppid: Number(after[1]), cmdline });
    } catch {}
  }
  return list;
}
const running = (pid) => processes().some((entry) => entry.pid === pid && entry.state !== "Z");

// The worker of this program and everything below it.
function workerTree(programPid) {
  const all = processes();
  const below = new Set([programPid]);
  for (let grown = true; grown; ) {
    grown = false;
    for (const entry of all) {
      if (!below.has(entry.pid) && below.has(entry.ppid)) {
        below.add(entry.pid);
        grown = true;
      }
    }
  }
  const worker = all.find((entry) => below.has(entry.pid) && entry.cmdline.includes("zantro-ai-runtime/worker.mjs"));
  if (!worker) return [];
  const tree = new Set([worker.pid]);
  for (let grown = true; grown; ) {
    grown = false;
    for (const entry of all) {
      if (!tree.has(entry.pid) && tree.has(entry.ppid)) {
        tree.add(entry.pid);
        grown = true;
      }
    }
  }
  return all.filter((entry) => tree.has(entry.pid) && entry.state !== "Z");
}

test("the AI Browser opens a permitted website and stops cleanly; General turns the runbook on", async () => {
  const dataHome = makeDataHome();
  mkdirSync(join(dataHome, "config"), { recursive: true });
  const sites = await startWebsites();
  const endpoints = join(dataHome, "endpoints.json");
  writeFileSync(endpoints, "{}");
  const env = { ZANTRO_ENDPOINTS_FILE: endpoints, XDG_CONFIG_HOME: join(dataHome, "config") };
  let session;
  try {
    session = await startProgram({ dataHome, env });
    await session.waitFor(workspaceReady);
    await installZantroAi(session);

    await session.click(menuButton("Tools"));
    await session.click("//div[@role='menu']//button[contains(@class,'zantro-menu-item') and normalize-space(.)='✓AI Browser']");
    await session.waitFor(`return !!document.evaluate(${JSON.stringify(`${panel}//h2[.='AI Browser']`)}, document, null, 9).singleNodeValue`);
    await session.waitFor(textShown("No websites listed."));

    await session.type(`${panel}//input[@aria-label='Website to add']`, sites.permitted.origin);
    await press(session, "Add website");
    await press(session, "Apply permissions");
    await session.waitFor(status("Website permissions saved. Existing browser sessions were closed."));
    const stored = JSON.parse(readFileSync(join(dataHome, "com.vorlix.zantro", "AiBrowser", "browser-policy.json"), "utf8"));
    assert.deepEqual(stored.sites, [{ url: sites.permitted.origin, permission: true, readOnly: true }]);

    const openField = `${panel}//label[contains(., 'Open website')]//input`;
    await session.request("POST", session.s(`/element/${await session.find(openField)}/clear`), {});
    await session.type(openField, `${sites.permitted.origin}/`);
    await press(session, "Open browser");
    await session.waitFor(status("Website opened."));
    assert.ok(sites.permitted.paths().includes("GET /"));
    // Read only: the page's script never ran.
    assert.ok(!sites.permitted.paths().includes("GET /script-ran"));

    await press(session, "Refresh tabs");
    await session.waitFor(status("1 open tabs."));
    await press(session, "Show screenshot");
    await session.waitFor(status("Browser screenshot updated."));
    const image = await session.execute("return document.querySelector('img[alt=\"AI Browser screenshot\"]')?.getAttribute('src') ?? ''");
    assert.match(image, /^data:image\/png;base64,/);
    await press(session, "Close tab");
    await session.waitFor(status("Tab closed."));

    const programPid = processes().find((entry) => entry.cmdline.startsWith(join(import.meta.dirname, "..", "..", "build", "vorlix-zantro")) &&
      workerTree(entry.pid).length > 0)?.pid;
    const tree = programPid ? workerTree(programPid) : [];
    assert.ok(tree.length >= 2, "the worker runs with its browser");
    await press(session, "Stop browser");
    await session.waitFor(status("Browser stopped."));
    const end = Date.now() + DEADLINE_MS;
    while (tree.some((entry) => running(entry.pid)) && Date.now() < end) await new Promise((r) => setTimeout(r, 100));
    assert.deepEqual(tree.filter((entry) => running(entry.pid)).map((entry) => entry.cmdline.slice(0, 80)), []);

    // AI Settings → General: Market Floor in Runtime turns the runbook on.
    await session.execute("window.dispatchEvent(new CustomEvent('zantro:open-workspace-panel', { detail: 'tool-gateway' }))");
    await session.waitFor("return document.querySelector('#zantro-ai-general-Runtime') !== null");
    await session.click("//select[@id='zantro-ai-general-Runtime']/optgroup/option[.='Market Floor']");
    await session.waitFor("return JSON.parse(localStorage.getItem('zantro:runtime:market-floor:v1') ?? '{}').enabled === true");
  } finally {
    await session?.close();
    await sites.close();
    removeDataHome(dataHome);
  }
});
