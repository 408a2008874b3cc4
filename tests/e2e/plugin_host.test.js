// The plug-in host protocol in Debian's chromium: the real panel module
// bundled with a fixture calvane page that relays every message it receives.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { build } from "../../web/node_modules/esbuild/lib/main.js";
import { launchBrowser } from "./bridges.js";
import { DEADLINE_MS } from "./webdriver.js";

const web = join(import.meta.dirname, "..", "..", "web");
let browser;
let bundle;

before(async () => {
  browser = await launchBrowser();
  const result = await build({
    entryPoints: [join(import.meta.dirname, "fixtures", "plugin_host_harness.tsx")],
    bundle: true,
    write: false,
    format: "iife",
    jsx: "automatic",
    nodePaths: [join(web, "node_modules")],
    define: { "process.env.NODE_ENV": '"production"' },
    logLevel: "silent",
  });
  bundle = result.outputFiles[0].text;
});
after(async () => browser?.close());

async function host() {
  const page = await browser.newPage();
  // A loopback address is a secure context (digests and random UUIDs); the
  // page is served by the route, nothing listens there.
  await page.route("http://127.0.0.1:9/**", (route) =>
    route.fulfill({
      contentType: "text/html",
      body: "<!doctype html><html data-theme='light' style='--accent: #123456; font-family: serif'><body></body></html>",
    }),
  );
  await page.goto("http://127.0.0.1:9/host.html");
  await page.addScriptTag({ content: bundle });
  await page.evaluate(() => window.harness.start());
  await page.waitForFunction(() => window.harness.relayed().some((m) => m.type === "zantro-plugin-init"));
  const channel = await page.evaluate(() => window.harness.relayed().find((m) => m.type === "zantro-plugin-init").channel);
  const replies = () => page.evaluate(() => window.harness.relayed().filter((m) => m.type === "zantro-plugin-reply"));
  const send = (message) => page.evaluate((m) => window.harness.send(m), message);
  const request = (id, action, args = {}) => send({ type: "zantro-plugin-request", channel, id, action, args });
  const calls = () => page.evaluate(() => window.harness.calls().filter((c) => c.name !== "zantro_plugin_save_file"));
  const settle = (name, nth, ok, value) =>
    page.evaluate(
      ([n, k, o, v]) => {
        const all = window.harness.calls();
        const indexes = all.map((c, i) => (c.name === n ? i : -1)).filter((i) => i >= 0);
        window.harness.settle(indexes[k], o, v);
      },
      [name, nth, ok, value],
    );
  const replyTo = (id, timeout = DEADLINE_MS) => page.waitForFunction((i) => window.harness.relayed().some((m) => m.type === "zantro-plugin-reply" && m.id === i), id, { timeout }).then(
    () => page.evaluate((i) => window.harness.relayed().find((m) => m.type === "zantro-plugin-reply" && m.id === i), id),
  );
  return { page, channel, replies, send, request, calls, settle, replyTo };
}

test("the frame is sandboxed without same-origin access or the shell, and gets init and presentation", async () => {
  const { page, channel } = await host();
  try {
    const frame = await page.evaluate(() => {
      const f = document.querySelector("iframe");
      return { sandbox: f.getAttribute("sandbox"), title: f.title, srcdoc: f.getAttribute("srcdoc"), src: f.getAttribute("src") };
    });
    assert.equal(frame.sandbox, "allow-scripts allow-downloads");
    assert.equal(frame.title, "Fixture calvane");
    assert.equal(frame.src, null);
    assert.match(frame.srcdoc, /<style data-zantro-scrollbars="hidden">[^]*<\/head>/);
    const init = (await page.evaluate(() => window.harness.relayed())).find((m) => m.type === "zantro-plugin-init");
    assert.equal(init.frameOrigin, "null");
    assert.equal(init.frameHasShell, false);
    assert.match(channel, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    const first = await page.evaluate(() => window.harness.relayed());
    const presentation = first.find((m) => m.type === "zantro-tool-presentation");
    assert.equal(presentation.docked, false);
    assert.equal(presentation.theme["--accent"], "#123456");
    assert.equal(presentation.fontFamily, "serif");
    // A theme change of the host page reaches the frame.
    const count = first.filter((m) => m.type === "zantro-tool-presentation").length;
    await page.evaluate(() => document.documentElement.setAttribute("data-theme", "dark"));
    await page.waitForFunction(
      (n) => window.harness.relayed().filter((m) => m.type === "zantro-tool-presentation").length > n,
      count,
    );
  } finally {
    await page.close();
  }
});

test("malformed requests get no reply; eight in flight, one service action, cancel beside it, closeSession on close", async () => {
  const { page, channel, send, request, calls, settle, replyTo, replies } = await host();
  try {
    await send({ type: "zantro-plugin-request", channel: "other", id: 1, action: "recovery-load", args: {} });
    await send({ type: "zantro-plugin-request", channel, id: 1.5, action: "recovery-load", args: {} });
    await send({ type: "zantro-plugin-request", channel, id: 2, action: 7, args: {} });
    // A message from the host page itself is not the frame's.
    await page.evaluate((c) => window.postMessage({ type: "zantro-plugin-request", channel: c, id: 3, action: "recovery-load", args: {} }, "*"), channel);

    await request(10, "request", { endpoint: "plan", body: "{}", contentType: "application/json", pluginId: "evil" });
    await request(11, "wallet", { request: {} });
    assert.equal((await replyTo(11)).error, "A plugin service operation is already running.");
    for (let id = 12; id < 19; id++) await request(id, "cancel-wallet");
    await request(19, "recovery-load", { key: "vorlix:zantro:bitcoin-inscribe:job:v1" });
    assert.equal((await replyTo(19)).error, "Too many plugin requests.");
    const sent = await calls();
    assert.equal(sent.length, 8);
    assert.deepEqual(sent[0], {
      name: "zantro_plugin_request",
      args: { pluginId: "calvane", sessionId: channel.replace(/-/g, ""), endpoint: "plan", body: "{}", contentType: "application/json" },
    });
    assert.deepEqual(sent[1].args, { pluginId: "calvane", sessionId: channel.replace(/-/g, "") });
    for (let k = 0; k < 7; k++) await settle("zantro_plugin_cancel_wallet", k, true, null);
    await replyTo(18);
    await settle("zantro_plugin_request", 0, true, { status: 200, data: { ok: true } });
    assert.deepEqual((await replyTo(10)).value, { status: 200, data: { ok: true } });
    const earlier = (await replies()).map((r) => r.id);
    assert.ok(![1, 1.5, 2, 3].some((id) => earlier.includes(id)));

    // Disabled while the service call runs: the refusal, not the result.
    await request(20, "explorer", { txid: "ab" });
    await page.waitForFunction(() => window.harness.calls().some((c) => c.name === "zantro_plugin_explorer"));
    await page.evaluate(() => window.harness.disable());
    await settle("zantro_plugin_explorer", 0, true, "opened");
    assert.equal((await replyTo(20)).error, "This plugin is disabled or removed.");

    await page.evaluate(() => window.harness.unmount());
    const last = (await calls()).at(-1);
    assert.deepEqual(last, {
      name: "zantro_plugin_cancel_wallet",
      args: { pluginId: "calvane", sessionId: channel.replace(/-/g, ""), closeSession: true },
    });
  } finally {
    await page.close();
  }
});
