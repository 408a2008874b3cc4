// The plug-in manager through the real program: the folder commands, the
// embedded Zantro AI package reviewed, installed, mirrored, disabled and
// removed, refusals of a changed copy and an oversized file, and a stored
// record altered in IndexedDB.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { makeDataHome, removeDataHome, startProgram } from "./webdriver.js";
import { releasedPackage } from "./released_packages.js";

const ROOT = join(import.meta.dirname, "..", "..");

const FRAME = "return !!document.querySelector('main.zantro-shell') && !document.querySelector('.zantro-startup')";
const menuButton = (menu) => `//button[contains(@class,'zantro-menu-button') and .='${menu}']`;
const entry = (label) => `//div[@role='menu']//button[span[@class='zantro-menu-label' and .='${label}']]`;
const button = (label) => `//div[contains(@class,'zantro-plugin-manager')]//button[.='${label}']`;
const manager = "return document.querySelector('.zantro-plugin-manager')?.textContent ?? ''";
const released = releasedPackage("zantro-ai");

// Hands bytes to the manager's file picker as the user's choice would.
async function pick(session, bytes) {
  await session.execute(
    `const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
     const transfer = new DataTransfer();
     transfer.items.add(new File([bytes], "chosen.zantroplugin"));
     const input = document.querySelector('[data-testid=plugin-file]');
     input.files = transfer.files;
     input.dispatchEvent(new Event("change", { bubbles: true }));`,
    [Buffer.from(bytes).toString("base64")],
  );
}

async function openPlugins(session) {
  await session.click(menuButton("Settings"));
  await session.click(entry("Plugins"));
  await session.waitFor(`return (${manager.slice(7)}).includes('plugins installed') || (${manager.slice(7)}).includes('Zantro AI')`);
}

const waitText = (session, text) => session.waitFor(`return (${manager.slice(7)}).includes(arguments[0])`, { args: [text] });

// The fake inscription service, which is calvane's service in the catalog.
async function startInscribeFake() {
  const child = spawn(join(ROOT, "build", "fakes", "zantro-fake-inscribe"), [], { stdio: ["pipe", "pipe", "inherit"] });
  const line = await new Promise((resolveLine, reject) => {
    createInterface({ input: child.stdout }).once("line", resolveLine);
    child.once("error", reject);
  });
  const bases = JSON.parse(line);
  const requests = async () => (await fetch(`${bases.inscriptions}/__fake/requests`)).json();
  return { bases, requests, stop: () => child.kill("SIGTERM") };
}

test("folder command, saves and a proxied service request through the real dispatcher", async (t) => {
  const dataHome = makeDataHome();
  t.after(() => removeDataHome(dataHome));
  const fake = await startInscribeFake();
  t.after(() => fake.stop());
  const endpoints = join(dataHome, "endpoints.json");
  writeFileSync(endpoints, JSON.stringify(fake.bases));
  const session = await startProgram({ dataHome, env: { ZANTRO_ENDPOINTS_FILE: endpoints } });
  try {
    await session.waitFor(FRAME);
    const plugins = join(dataHome, "com.vorlix.zantro", "Plugins");
    assert.deepEqual(await session.invoke("zantro_plugin_folder", { open: false }), { ok: plugins });
    const saved = await session.invoke("zantro_plugin_save_file", { kind: "Built", id: "b1", content: "UEs=" });
    assert.deepEqual(saved, { ok: { path: join(plugins, "Built", "b1.zantroplugin"), folder: join(plugins, "Built") } });
    assert.equal(readFileSync(join(plugins, "Built", "b1.zantroplugin"), "latin1"), "PK");
    assert.deepEqual(await session.invoke("zantro_plugin_save_file", { kind: "built", id: "b1", content: "UEs=" }), {
      err: "Invalid plugin archive name.",
    });

    // calvane's service is reached at the inscription service's path; other
    // plug-ins and endpoints are refused before anything is sent.
    const body = Buffer.from('{"destination":"bc1p","feeRate":1,"items":[]}').toString("base64");
    const plan = { pluginId: "calvane", endpoint: "plan", body, contentType: "application/json", sessionId: "x" };
    const reply = await session.invoke("zantro_plugin_request", plan);
    assert.equal(reply.ok.status, 200);
    assert.deepEqual(await session.invoke("zantro_plugin_request", { ...plan, pluginId: "zantro-ai" }), {
      err: "Unsupported plugin service operation.",
    });
    assert.deepEqual(await session.invoke("zantro_plugin_request", { ...plan, endpoint: "Plan" }), {
      err: "Unsupported plugin service operation.",
    });
    const received = await fake.requests();
    assert.equal(received.length, 1);
    assert.equal(received[0].target, "/api/inscribe/plan");
    assert.deepEqual(await session.invoke("zantro_plugin_explorer", { pluginId: "zantro-ai", txid: "a".repeat(64) }), {
      err: "Explorer unavailable.",
    });
  } finally {
    await session.close();
  }
});

test("the Zantro AI package: refusals, install, mirror, disable across a restart, altered record, remove", async (t) => {
  const dataHome = makeDataHome();
  t.after(() => removeDataHome(dataHome));
  const mirror = join(dataHome, "com.vorlix.zantro", "Plugins", "Installed", "zantro-ai.zantroplugin");
  let session = await startProgram({ dataHome });
  try {
    await session.waitFor(FRAME);
    await openPlugins(session);
    await waitText(session, "No plugins installed.");

    const changed = Buffer.from(released);
    changed[changed.length - 5] ^= 1;
    await pick(session, changed);
    await waitText(session, "This plugin file is not a trusted Zantro release or has been modified.");
    await pick(session, Buffer.alloc(4_194_305));
    await waitText(session, "Plugin file exceeds 4 MB.");

    await pick(session, released);
    await waitText(session, "Zantro AI · 1.0.0");
    await session.click(button("Install"));
    await waitText(session, "Plugin installed.");
    assert.ok(Buffer.from(readFileSync(mirror)).equals(released));
    // With the AI package on, the agent wallets package brings its Tools entry.
    await session.click("//button[@aria-label='Close Plugins']");
    await session.click(menuButton("Tools"));
    await session.waitFor("return (document.querySelector('[role=menu]')?.textContent ?? '').includes('AI Wallet')");
    await session.click(menuButton("Tools"));
    await openPlugins(session);
    await session.click(button("Disable"));
    await waitText(session, "1.0.0 · Disabled");
  } finally {
    await session.close();
  }

  rmSync(mirror);
  session = await startProgram({ dataHome });
  try {
    await session.waitFor(FRAME);
    await openPlugins(session);
    await waitText(session, "1.0.0 · Disabled");
    // The database is the source of truth: the deleted mirror is written again.
    await session.waitFor("return true");
    assert.ok(existsSync(mirror));
    await session.click(button("Enable"));
    await waitText(session, "Plugin enabled.");

    // Alter the stored bytes behind the page's back.
    const altered = await session.executeAsync(
      `const done = arguments[arguments.length - 1];
       const open = indexedDB.open("vorlix-zantro-plugins", 1);
       open.onsuccess = () => {
         const tx = open.result.transaction("packages", "readwrite");
         const store = tx.objectStore("packages");
         const get = store.get("zantro-ai");
         get.onsuccess = () => { const record = get.result; record.bytes[20] ^= 1; store.put(record); };
         tx.oncomplete = () => { open.result.close(); done("ok"); };
         tx.onerror = () => done(String(tx.error));
       };
       open.onerror = () => done(String(open.error));`,
    );
    assert.equal(altered, "ok");
  } finally {
    await session.close();
  }

  session = await startProgram({ dataHome });
  try {
    await session.waitFor(FRAME);
    await openPlugins(session);
    await waitText(session, "Blocked zantro-ai: This plugin file is not a trusted Zantro release or has been modified.");
    await waitText(session, "No plugins installed.");
    // Install the real package again over the blocked record, then remove it.
    await pick(session, released);
    await waitText(session, "Review installation");
    await session.click(button("Install"));
    await waitText(session, "1.0.0 · Enabled");
  } finally {
    await session.close();
  }

  session = await startProgram({ dataHome, env: { ZANTRO_TEST_DIALOG_ANSWERS: JSON.stringify(["Remove"]) } });
  try {
    await session.waitFor(FRAME);
    await openPlugins(session);
    await waitText(session, "1.0.0 · Enabled");
    await session.click(button("Remove"));
    await waitText(session, "No plugins installed.");
    assert.ok(existsSync(mirror));
  } finally {
    await session.close();
  }
});
