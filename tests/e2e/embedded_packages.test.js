// The embedded plug-in packages through the real program: the program serves
// each under /assets/ named by id, version and hash (and nothing under the
// old /plugins/ path); the bytes it serves install in Settings › Plugins,
// which checks each digest and licence against the trusted releases, and the
// dialog closes with its "Close Plugins" button.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { releasedPackage, releasedPackageName, releasedVersion } from "./released_packages.js";
import { makeDataHome, removeDataHome, startProgram } from "./webdriver.js";
import { menuButton, menuEntry, workspaceReady } from "./zantro_ai_setup.js";
import { manager, managerText, pickPluginFile } from "./plugin_frames_walk.js";

const packages = [
  ["zantro-ai", "Zantro AI"],
  ["tessuro", "Tessuro"],
  ["calvane", "Calvane"],
];

/** What the page gets for a path of its own origin: status, type and the body as base64. */
function served(session, path) {
  return session.executeAsync(
    `fetch(arguments[0]).then(async (response) => {
       const bytes = new Uint8Array(await response.arrayBuffer());
       let text = "";
       for (let i = 0; i < bytes.length; i += 8192) text += String.fromCharCode(...bytes.subarray(i, i + 8192));
       arguments[1]([response.status, response.headers.get("content-type"), btoa(text)]);
     }, (error) => arguments[1](String(error)))`,
    [path],
  );
}

test("embedded packages are served under /assets/ and install from those bytes", async (t) => {
  const dataHome = makeDataHome();
  t.after(() => removeDataHome(dataHome));
  const session = await startProgram({ dataHome });
  t.after(() => session.close());
  await session.waitFor(workspaceReady);

  const bytesOf = {};
  for (const [id] of packages) {
    const name = releasedPackageName(id);
    assert.ok(name.startsWith(`${id}-${releasedVersion(id)}-`), name);
    const [status, type, body] = await served(session, `/assets/${name}`);
    assert.deepEqual([status, type], [200, "application/zip"], name);
    bytesOf[id] = Buffer.from(body, "base64");
    assert.ok(bytesOf[id].equals(releasedPackage(id)), `${name} is served as built`);
    // The old place is only the page's fallback now.
    const [, oldType] = await served(session, `/plugins/${id}.zantroplugin`);
    assert.equal(oldType, "text/html");
  }

  await session.click(menuButton("Settings"));
  await session.click(menuEntry("Plugins"));
  for (const [id, name] of packages) {
    await pickPluginFile(session, bytesOf[id], `${id}.zantroplugin`);
    await session.waitFor(managerText(`${name} · ${releasedVersion(id)}`));
    await session.click(`${manager}//button[.='Install']`);
    await session.waitFor(`return (${managerText("Plugin installed.").slice(7)}) && !(${managerText("Review installation").slice(7)})`);
    const mirror = join(dataHome, "com.vorlix.zantro", "Plugins", "Installed", `${id}.zantroplugin`);
    assert.ok(readFileSync(mirror).equals(bytesOf[id]), `${id} mirrored`);
  }
  await session.click("//button[@aria-label='Close Plugins']");
  await session.waitFor("return !document.querySelector('.zantro-plugin-manager')");
});
