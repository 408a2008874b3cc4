// Calvane's packaged page in Debian's chromium, framed as the plug-in host
// frames it, with a stand-in host that hands out a channel and answers the
// recovery actions: the page waits for its channel, talks only on it, and
// refuses to open over a recovery record it cannot read, keeping the record.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { launchBrowser } from "./bridges.js";
import { DEADLINE_MS } from "./webdriver.js";

const panel = readFileSync(join(import.meta.dirname, "..", "..", "web", "plugins", "calvane", "panel.html"), "utf8");
let browser;

before(async () => {
  browser = await launchBrowser();
});
after(async () => browser?.close());

// The host answers the `answerHello`-th hello with one channel (earlier ones
// go unanswered, as when the host is still busy), records every request and
// answers recovery-load with `stored`.
async function hosted(stored, answerHello = 1) {
  const page = await browser.newPage();
  await page.route("http://127.0.0.1:9/**", (route) => route.fulfill({ contentType: "text/html", body: "<!doctype html><body></body>" }));
  await page.goto("http://127.0.0.1:9/host.html");
  await page.evaluate(
    ([html, record, answerHello]) => {
      window.requests = [];
      window.hellos = 0;
      const frame = document.createElement("iframe");
      frame.setAttribute("sandbox", "allow-scripts allow-downloads");
      frame.style.cssText = "width:520px;height:620px";
      const channel = crypto.randomUUID();
      window.addEventListener("message", (event) => {
        if (event.source !== frame.contentWindow) return;
        const data = event.data;
        if (data.type === "zantro-plugin-hello") {
          window.hellos += 1;
          if (window.hellos === answerHello) {
            frame.contentWindow.postMessage({ type: "zantro-plugin-init", channel }, "*");
            frame.contentWindow.postMessage({ type: "zantro-tool-presentation", docked: false, theme: { "--accent": "#123456", "--secret": "x" }, fontFamily: "serif" }, "*");
          }
          return;
        }
        if (data.type !== "zantro-plugin-request") return;
        window.requests.push({ channel: data.channel === channel, action: data.action, args: data.args });
        const value = data.action === "recovery-load" ? record : null;
        frame.contentWindow.postMessage({ type: "zantro-plugin-reply", channel, id: data.id, value }, "*");
      });
      frame.srcdoc = html;
      document.body.appendChild(frame);
    },
    [panel, stored, answerHello],
  );
  const frame = () => page.frames().find((candidate) => candidate !== page.mainFrame());
  await page.waitForFunction(() => window.frames.length === 1);
  return { page, frame };
}

test("the page waits for its channel, loads the recovery record on it and shows the tool", async () => {
  const { page, frame } = await hosted(null, 3);
  await frame().waitForSelector("text=Connect Xverse", { timeout: DEADLINE_MS });
  const seen = await page.evaluate(() => ({ hellos: window.hellos, requests: window.requests }));
  assert.ok(seen.hellos >= 3, `hellos repeat until the channel arrives (${seen.hellos})`);
  assert.deepEqual(seen.requests, [{ channel: true, action: "recovery-load", args: { key: "vorlix:zantro:bitcoin-inscribe:job:v1" } }]);
  const style = await frame().evaluate(() => [document.documentElement.style.getPropertyValue("--accent"), document.documentElement.style.getPropertyValue("--secret"), document.documentElement.style.fontFamily]);
  assert.deepEqual(style, ["#123456", "", "serif"]);
  await page.close();
});

test("an unreadable recovery record stops the page and is kept", async () => {
  const { page, frame } = await hosted("x".repeat(3_000_001));
  const failure = await frame().waitForSelector(".calvane-failure", { timeout: DEADLINE_MS });
  assert.equal(
    await failure.innerText(),
    "Calvane could not open: Cannot load inscription recovery: Recovery data is too large.. Your saved recovery data has been kept.",
  );
  const actions = await page.evaluate(() => window.requests.map((request) => request.action));
  assert.deepEqual(actions, ["recovery-load"]);
  await page.close();

  const broken = await hosted(JSON.stringify({ id: "not a job" }));
  const shape = await broken.frame().waitForSelector(".calvane-failure", { timeout: DEADLINE_MS });
  assert.match(await shape.innerText(), /^Calvane could not open: Cannot load inscription recovery: Invalid saved inscription job\./);
  await broken.page.close();
});
