// Steps the plug-in walks share: picking a package file in the plug-in
// manager, a loopback server that counts every request that reaches it, and
// a desktop opener that records what it is asked to open. A sandboxed frame
// that tries to leave (its own location, the top window, a new window) must
// reach neither of them.
import { chmodSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";

export const ROOT = join(import.meta.dirname, "..", "..");
export const manager = "//div[contains(@class,'zantro-plugin-manager')]";
export const managerText = (text) =>
  `return (document.querySelector('.zantro-plugin-manager')?.textContent ?? '').includes(${JSON.stringify(text)})`;

/** Hands bytes to the plug-in manager's file picker as the user's choice would. */
export async function pickPluginFile(session, bytes, name = "chosen.zantroplugin") {
  await session.waitFor("return !!document.querySelector('[data-testid=plugin-file]')");
  await session.execute(
    `const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
     const transfer = new DataTransfer();
     transfer.items.add(new File([bytes], arguments[1]));
     const input = document.querySelector('[data-testid=plugin-file]');
     input.files = transfer.files;
     input.dispatchEvent(new Event("change", { bubbles: true }));`,
    [Buffer.from(bytes).toString("base64"), name],
  );
}

export { releasedPackage } from "./released_packages.js";

/** A loopback server counting requests and a PATH folder whose xdg-open only records. */
export async function startWatchers() {
  const hits = [];
  const server = createServer((request, response) => {
    hits.push(request.url);
    response.end("<!doctype html><title>outside</title>");
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const folder = mkdtempSync(join(tmpdir(), "zantro-opener-"));
  const opened = join(folder, "opened.log");
  writeFileSync(join(folder, "xdg-open"), `#!/bin/sh\nprintf '%s\\n' "$@" >> '${opened}'\n`);
  chmodSync(join(folder, "xdg-open"), 0o755);
  return {
    base: `http://127.0.0.1:${server.address().port}`,
    hits,
    env: { PATH: `${folder}:${process.env.PATH}` },
    opened: () => (existsSync(opened) ? readFileSync(opened, "utf8").split("\n").filter(Boolean) : []),
    close() {
      server.close();
      rmSync(folder, { recursive: true, force: true });
    },
  };
}

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

/**
 * Inside the frame the XPath finds: tries a new window, the top window's
 * location and then the frame's own location, all towards the loopback
 * server. Answers what the frame saw of its attempts and whether its own
 * document was still the same one afterwards.
 */
export async function tryToLeave(session, frameXpath, base) {
  const frame = await session.find(frameXpath);
  await session.request("POST", session.s("/frame"), { id: { [ELEMENT]: frame } });
  let outcome;
  try {
    outcome = await session.execute(
      `const base = arguments[0];
       const outcome = {};
       window.__zantroStay = "kept";
       try { outcome.popup = window.open(base + "/window-open") === null ? "null" : "window"; } catch (error) { outcome.popup = error.name; }
       try { window.top.location.href = base + "/top"; outcome.top = "assigned"; } catch (error) { outcome.top = error.name; }
       try { window.parent.location.assign(base + "/parent"); outcome.parent = "assigned"; } catch (error) { outcome.parent = error.name; }
       try { const link = document.createElement("a"); link.href = base + "/link"; link.target = "_top"; document.body.append(link); link.click(); outcome.link = "clicked"; } catch (error) { outcome.link = error.name; }
       return outcome;`,
      [base],
    );
    await session.execute("location.href = arguments[0] + '/self'; return null", [base]);
    await new Promise((resolve) => setTimeout(resolve, 1500));
    outcome.stayed = await session.execute("return window.__zantroStay === 'kept' && location.href === 'about:srcdoc'");
  } finally {
    await session.request("POST", session.s("/frame/parent"), {});
  }
  outcome.topUrl = await session.url();
  return outcome;
}
