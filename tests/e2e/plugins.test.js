// The shell's own plug-ins through the real program: the permission check,
// the file-system scope with dialog-picked paths (for this run only), and
// File Box import and export limited to what the user picked.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { makeDataHome, removeDataHome, startProgram } from "./webdriver.js";

const FRAME = "return !!document.querySelector('main.zantro-shell')";
const b64 = (text) => Buffer.from(text).toString("base64");

async function open(dataHome, answers = []) {
  const session = await startProgram({
    dataHome,
    env: { ZANTRO_TEST_DIALOG_ANSWERS: JSON.stringify(answers) },
  });
  await session.waitFor(FRAME);
  return session;
}

test("allowed shell commands run; others are refused by the permission check", async (t) => {
  const dataHome = makeDataHome();
  t.after(() => removeDataHome(dataHome));
  const session = await open(dataHome);
  try {
    assert.deepEqual(await session.invoke("plugin:app|version"), { ok: "1.3.2" });
    assert.deepEqual(await session.invoke("plugin:app|name"), { ok: "Vorlix Zantro Dravenko" });
    for (const name of ["plugin:window|close", "plugin:fs|remove", "plugin:window|set_title"]) {
      assert.deepEqual(await session.invoke(name, {}), { err: `Command ${name} not allowed by ACL` });
    }
    assert.deepEqual(await session.invoke("plugin:dialog|ask", {}), { err: "Command plugin:dialog|ask not found" });
    assert.deepEqual(await session.invoke("plugin:nothing|here", {}), { err: "Command plugin:nothing|here not found" });
  } finally {
    await session.close();
  }
});

test("the file scope: app data yes, WebKit's data and escapes no, picked paths for one run", async (t) => {
  const dataHome = makeDataHome();
  const outside = mkdtempSync(join(tmpdir(), "zantro-outside-"));
  t.after(() => {
    removeDataHome(dataHome);
    rmSync(outside, { recursive: true, force: true });
  });
  const appData = join(dataHome, "com.vorlix.zantro");
  const picked = join(outside, "bundle");
  writeFileSync(join(outside, "secret.txt"), "not yours");

  let session = await open(dataHome, [picked]);
  try {
    const inside = join(appData, "notes.json");
    assert.deepEqual(await session.invoke("plugin:fs|write_file", { path: inside, data: b64("{}") }), { ok: null });
    assert.deepEqual(await session.invoke("plugin:fs|read_file", { path: inside }), { ok: b64("{}") });

    for (const path of [
      join(appData, "localstorage", "app_localhost_0.localstorage"),
      join(appData, "storage", "x"),
      `${appData}/Files/../../../escape.txt`,
      join(outside, "secret.txt"),
    ]) {
      const reply = await session.invoke("plugin:fs|read_file", { path });
      assert.deepEqual(reply, { err: `forbidden path: ${path}` });
    }

    // A save dialog answer (with its filter's extension added) may be written.
    const chosen = await session.invoke("plugin:dialog|save", {
      options: { title: "Save Vorlix Zantro Project", filters: [{ name: "Vorlix Zantro", extensions: ["qelt"] }] },
    });
    assert.deepEqual(chosen, { ok: `${picked}.qelt` });
    assert.deepEqual(await session.invoke("plugin:fs|write_file", { path: `${picked}.qelt`, data: b64("zip") }), {
      ok: null,
    });
    assert.equal(readFileSync(`${picked}.qelt`, "utf8"), "zip");
  } finally {
    await session.close();
  }

  session = await open(dataHome);
  try {
    const reply = await session.invoke("plugin:fs|read_file", { path: `${picked}.qelt` });
    assert.deepEqual(reply, { err: `forbidden path: ${picked}.qelt` });
  } finally {
    await session.close();
  }
});

test("File Box import and export work only with picked folders", async (t) => {
  const dataHome = makeDataHome();
  const outside = mkdtempSync(join(tmpdir(), "zantro-outside-"));
  t.after(() => {
    removeDataHome(dataHome);
    rmSync(outside, { recursive: true, force: true });
  });
  const source = join(outside, "drops");
  mkdirSync(join(source, "nested"), { recursive: true });
  writeFileSync(join(source, "a.txt"), "alpha");
  writeFileSync(join(source, "nested", "b.txt"), "beta");
  const target = join(outside, "exports");
  mkdirSync(target);
  const unpicked = join(outside, "other");
  mkdirSync(unpicked);
  writeFileSync(join(unpicked, "c.txt"), "gamma");

  const session = await open(dataHome, [source, target]);
  try {
    // Options of the wrong type are refused before any dialog shows, so the
    // scripted answers stay for the calls below.
    for (const directory of ["yes", 1]) {
      const refused = await session.invoke("plugin:dialog|open", { options: { directory } });
      assert.match(refused.err ?? "", /^invalid args `options` for command `open`: invalid type: /);
    }
    const pick = { options: { directory: true } };
    assert.deepEqual(await session.invoke("plugin:dialog|open", pick), { ok: source });
    assert.deepEqual(await session.invoke("plugin:dialog|open", pick), { ok: target });

    const imported = await session.invoke("zantro_files_box_import", { path: "", sources: [source] });
    assert.ok("ok" in imported, imported.err);
    const files = join(dataHome, "com.vorlix.zantro", "Files");
    assert.equal(readFileSync(join(files, "drops", "nested", "b.txt"), "utf8"), "beta");

    const refused = await session.invoke("zantro_files_box_import", { path: "", sources: [unpicked] });
    assert.ok(!existsSync(join(files, "other")), JSON.stringify(refused));

    const exported = await session.invoke("zantro_files_box_export", { paths: ["drops/a.txt"], destination: target });
    assert.ok("ok" in exported, exported.err);
    assert.equal(readFileSync(join(target, "a.txt"), "utf8"), "alpha");
    const notPicked = await session.invoke("zantro_files_box_export", { paths: ["drops/a.txt"], destination: unpicked });
    assert.ok(notPicked.err, JSON.stringify(notPicked));
    assert.ok(!existsSync(join(unpicked, "a.txt")));
  } finally {
    await session.close();
  }
});
