// Hostile input against the real program: a small bundle whose manifest names
// one large member under many keys, hosts that hide a NUL byte behind "%00",
// argument values that are not objects, and an endpoints file handed to a
// program that tests did not start.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { PROGRAM, makeDataHome, removeDataHome, startProgram, DEADLINE_MS, queryStore } from "./webdriver.js";
import { installZantroAi, menuButton, menuEntry, textShown, workspaceReady } from "./zantro_ai_setup.js";

function run(command, args, options = {}) {
  const result = spawnSync(command, args, { encoding: "utf8", ...options });
  assert.equal(result.status, 0, `${command} ${args.join(" ")}: ${result.stderr}`);
  return result.stdout;
}

const sqlite = queryStore;

/** Waits for a browser alert, answers it, and returns its text. */
async function acceptAlert(session, timeout = DEADLINE_MS) {
  const end = Date.now() + timeout;
  for (;;) {
    try {
      const text = await session.request("GET", session.s("/alert/text"));
      await session.request("POST", session.s("/alert/accept"), {});
      return text;
    } catch (error) {
      if (Date.now() > end) throw error;
      await new Promise((r) => setTimeout(r, 100));
    }
  }
}

/**
 * A bundle of about 40 KB: one deflated member of 40 MiB of zeros, named by
 * 26 manifest keys, each with the member's right size and SHA-256.
 */
function repeatedMemberBundle(work) {
  const members = join(work, "members");
  mkdirSync(join(members, "assets"), { recursive: true });
  const size = 40 * 1024 * 1024;
  const zeros = Buffer.alloc(size);
  writeFileSync(join(members, "assets", "000001.bin"), zeros);
  const sha256 = createHash("sha256").update(zeros).digest("hex");
  const assets = {};
  for (let index = 0; index < 26; index += 1) {
    const key = `runtime:copy-${String.fromCharCode(97 + index)}`;
    assets[key] = { key, path: "assets/000001.bin", mime: "application/octet-stream", version: "v1", size, sha256 };
  }
  const state = { schema: "vorlix-zantro", version: 1, sources: [], items: {}, explorer: {}, canvas: {}, drafts: {}, updatedAt: 1 };
  writeFileSync(join(members, "zantro-state.json"), JSON.stringify(state));
  writeFileSync(
    join(members, "manifest.json"),
    JSON.stringify({ schema: "vorlix-zantro-sync", version: 1, exportedAt: 1700000000000, statePath: "zantro-state.json", assets }),
  );
  const bundle = join(work, "repeated.qelt");
  run("zip", ["-q", "-r", "-X", "-9", bundle, "zantro-state.json", "assets", "manifest.json"], { cwd: members });
  rmSync(members, { recursive: true, force: true });
  return bundle;
}

test("a bundle naming one 40 MiB member under 26 keys is refused before anything is staged", async (t) => {
  const work = mkdtempSync(join(tmpdir(), "zantro-hostile-"));
  const dataHome = makeDataHome();
  t.after(() => {
    rmSync(work, { recursive: true, force: true });
    removeDataHome(dataHome);
  });
  const bundle = repeatedMemberBundle(work);
  assert.ok(statSync(bundle).size < 100_000, `the bundle is small: ${statSync(bundle).size} bytes`);

  const session = await startProgram({ dataHome, env: { ZANTRO_TEST_DIALOG_ANSWERS: JSON.stringify([bundle]) } });
  try {
    await session.waitFor(workspaceReady);
    const kept = await session.executeAsync(
      `const hooks = window.__ZANTRO_AUTOMATION__;
       hooks.writeMediaRecord({ key: "kept", mime: "text/plain", version: "v1", updatedAt: 1, blob: new Blob(["kept"]) })
         .then(() => hooks.flushProjectSaves()).then(() => arguments[0](true), (e) => arguments[0](String(e)));`,
    );
    assert.equal(kept, true);
    const documentBefore = sqlite(dataHome, "SELECT document FROM zantro_project_state");

    await session.click(menuButton("File"));
    await session.click(menuEntry("Open..."));
    assert.equal(await acceptAlert(session), "Vorlix Zantro bundles are limited to 1 GiB; this one is larger.");
    assert.equal(sqlite(dataHome, "SELECT count(*) FROM zantro_media_stage"), "0");
    assert.equal(sqlite(dataHome, "SELECT group_concat(key) FROM zantro_media"), "kept");
    assert.equal(sqlite(dataHome, "SELECT document FROM zantro_project_state"), documentBefore);
  } finally {
    await session.close();
  }
});

test("a host that hides a NUL byte behind %00 is refused by MCP settings and the browser policy", async (t) => {
  const dataHome = makeDataHome();
  t.after(() => removeDataHome(dataHome));
  mkdirSync(join(dataHome, "config"), { recursive: true });
  const session = await startProgram({ dataHome, env: { XDG_CONFIG_HOME: join(dataHome, "config") } });
  try {
    await session.waitFor(workspaceReady);
    await installZantroAi(session);

    // AI Settings → General → MCP connections: a token for what reads as a
    // loopback address up to the NUL.
    const section = "//fieldset[legend='MCP connections']";
    const field = (label) => `${section}//label[normalize-space(text())='${label}']/*[self::input or self::textarea or self::select]`;
    await session.execute("window.dispatchEvent(new CustomEvent('zantro:open-workspace-panel', { detail: 'tool-gateway' }))");
    await session.click("//button[@role='tab' and .='General']");
    await session.waitFor(textShown("Connect external tool servers."));
    await session.type(field("Server ID"), "docs");
    await session.type(field("Name"), "Docs");
    await session.type(field("MCP URL"), "http://127.0.0.1%00.évil.example/mcp");
    await session.type(field("Bearer token"), "mcp-token-that-must-stay-here");
    await session.click(`${section}//button[normalize-space()='Save']`);
    await session.waitFor(textShown("Enter a complete MCP URL."));
    const servers = join(dataHome, "com.vorlix.zantro", "McpServers");
    assert.deepEqual(existsSync(servers) ? readdirSync(servers) : [], []);

    // The page's own URL parser already refuses such a site in the AI
    // Browser's form; the back end must hold on its own for any other caller.
    const policy = {
      version: 1,
      freeAccess: false,
      freeReadOnly: true,
      sites: [{ url: "bank.example%00.évil.example", permission: true, readOnly: true }],
    };
    assert.deepEqual(await session.invoke("zantro_ai_browser_save_policy", { policy }), { err: "Enter a complete service URL." });
    assert.equal(existsSync(join(dataHome, "com.vorlix.zantro", "AiBrowser", "browser-policy.json")), false);
  } finally {
    await session.close();
  }
});

test("arguments that are not an object are argument errors, for commands and shell plug-ins", async (t) => {
  const dataHome = makeDataHome();
  t.after(() => removeDataHome(dataHome));
  const session = await startProgram({ dataHome });
  try {
    await session.waitFor(workspaceReady);
    const cases = [
      ["plugin:zantro-test|echo", [], "invalid args for command `echo`: invalid type: sequence, expected a map"],
      ["zantro_media_keys", 42, "invalid args for command `zantro_media_keys`: invalid type: integer `42`, expected a map"],
      ["zantro_files_box_list", "x", 'invalid args for command `zantro_files_box_list`: invalid type: string "x", expected a map'],
      ["plugin:event|emit", 7, "invalid args for command `emit`: invalid type: integer `7`, expected a map"],
    ];
    for (const [command, args, error] of cases) {
      assert.deepEqual(await session.invoke(command, args), { err: error }, command);
    }
    // An object, or no arguments at all, still works.
    assert.deepEqual(await session.invoke("plugin:zantro-test|echo", { size: 3 }), { ok: "xxx" });
    assert.ok(Array.isArray((await session.invoke("zantro_media_keys")).ok));
  } finally {
    await session.close();
  }
});

test("a program not started for tests ignores ZANTRO_ENDPOINTS_FILE and says so", async (t) => {
  const dataHome = makeDataHome();
  t.after(() => removeDataHome(dataHome));
  const endpoints = join(dataHome, "endpoints.json");
  writeFileSync(endpoints, JSON.stringify({ openai: "http://127.0.0.1:9/" }));
  const child = spawn(PROGRAM, [], {
    env: { ...process.env, MESA_SHADER_CACHE_DISABLE: "true", XDG_DATA_HOME: dataHome, ZANTRO_ENDPOINTS_FILE: endpoints },
    stdio: ["ignore", "ignore", "pipe"],
  });
  let errors = "";
  child.stderr.on("data", (chunk) => (errors += chunk));
  const exited = new Promise((resolve) => child.once("exit", resolve));
  try {
    const end = Date.now() + DEADLINE_MS;
    while (!errors.includes("ZANTRO_ENDPOINTS_FILE is ignored without --automation.")) {
      if (Date.now() > end || child.exitCode !== null) assert.fail(`no notice on stderr: ${errors}`);
      await new Promise((r) => setTimeout(r, 100));
    }
  } finally {
    child.kill("SIGTERM");
    await exited;
  }
});
