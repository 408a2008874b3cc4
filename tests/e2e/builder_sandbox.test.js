// The builder's sandbox in Debian's chromium: the real sandbox module running
// project files under its policy, with a loopback server that counts every
// request a sandboxed page manages to make.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { join } from "node:path";
import { build } from "../../web/node_modules/esbuild/lib/main.js";
import { launchBrowser } from "./bridges.js";

const web = join(import.meta.dirname, "..", "..", "web");
let browser;
let bundle;
let server;
let port;
const hits = [];

before(async () => {
  browser = await launchBrowser();
  const result = await build({
    entryPoints: [join(import.meta.dirname, "fixtures", "builder_sandbox_harness.ts")],
    bundle: true,
    write: false,
    format: "iife",
    nodePaths: [join(web, "node_modules")],
    define: { "process.env.NODE_ENV": '"production"' },
    logLevel: "silent",
  });
  bundle = result.outputFiles[0].text;
  server = createServer((request, response) => {
    hits.push(request.url);
    response.end("ok");
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  port = server.address().port;
});
after(async () => {
  await browser?.close();
  server?.close();
});

async function host() {
  const page = await browser.newPage();
  // A loopback address is a secure context (random UUIDs and digests).
  await page.route("http://127.0.0.1:9/**", (route) => route.fulfill({ contentType: "text/html", body: "<!doctype html><body></body>" }));
  await page.goto("http://127.0.0.1:9/host.html");
  await page.evaluate(() => localStorage.setItem("host-secret", "kept"));
  await page.addScriptTag({ content: bundle });
  return page;
}

const run = (page, files, capabilities = []) => page.evaluate(([f, c]) => window.harness.runTests(f, c), [files, capabilities]);

test("the example project passes its test; console errors are logs, uncaught errors fail the run", async () => {
  const page = await host();
  const example = await run(page, {});
  assert.equal(example.passed, true, JSON.stringify(example));
  assert.deepEqual(example.tests, [{ name: "Adds a collection note", passed: true }]);

  const exampleMain = await page.evaluate(() => window.harness.example.files["main.js"]);
  const logged = await run(page, { "main.js": `${exampleMain}\nconsole.error("careful", {a: 1}); console.info(new Error("boom"));` });
  assert.equal(logged.passed, true, JSON.stringify(logged));
  assert.deepEqual(logged.logs, [
    { level: "error", message: 'careful {"a":1}' },
    { level: "info", message: "boom" },
  ]);

  const thrown = await run(page, { "main.js": `${exampleMain}\nsetTimeout(() => { throw new Error("late failure"); }, 0);` });
  assert.equal(thrown.passed, false);
  assert.equal(thrown.tests[0].passed, true);
  assert.ok(thrown.errors.some((error) => error.includes("late failure")), JSON.stringify(thrown.errors));

  const none = await run(page, { "tests.js": "// nothing registered" });
  assert.equal(none.passed, false);
  assert.deepEqual(none.errors, ["No tests registered. Use zantro.test(name, callback) in tests.js."]);
  await page.close();
});

test("the sandbox reaches no network, no host storage and no host document", async () => {
  const page = await host();
  const base = `http://127.0.0.1:${port}`;
  const probe = await run(page, {
    "panel.html": `<p>probe</p><img src="${base}/markup-image.png">`,
    "main.js": `
      window.outcomes = {};
      fetch("${base}/fetch").then(() => { outcomes.fetch = "reached"; }, () => { outcomes.fetch = "blocked"; });
      const image = new Image(); image.src = "${base}/script-image.png";
      try { new WebSocket("ws://127.0.0.1:${port}/socket"); outcomes.socket = "opened"; } catch { outcomes.socket = "blocked"; }
      try { localStorage.getItem("host-secret"); outcomes.storage = "read"; } catch { outcomes.storage = "blocked"; }
      try { outcomes.parent = String(window.parent.document.title); } catch { outcomes.parent = "blocked"; }
      outcomes.shell = typeof window.__ZANTRO_SHELL__;
      try { window.zantro = null; } catch {}
      outcomes.frozen = typeof window.zantro.call;`,
    "tests.js": `zantro.test("outcomes", async () => {
      await new Promise((resolve) => setTimeout(resolve, 400));
      console.log(JSON.stringify(outcomes));
    });`,
  });
  const outcomes = JSON.parse(probe.logs.find((entry) => entry.message.startsWith("{")).message);
  assert.deepEqual(outcomes, { fetch: "blocked", socket: outcomes.socket, storage: "blocked", parent: "blocked", shell: "undefined", frozen: "function" });
  assert.ok(probe.errors.some((error) => error.startsWith("Blocked by sandbox policy: ")), JSON.stringify(probe.errors));
  await new Promise((resolve) => setTimeout(resolve, 300));
  assert.deepEqual(hits, [], "nothing reached the loopback server");
  assert.equal(await page.evaluate(() => localStorage.getItem("host-secret")), "kept");
  await page.close();
});

test("tests are limited to 2 seconds each and the sandbox to 8", async () => {
  const page = await host();
  const slow = await run(page, { "tests.js": 'zantro.test("never settles", () => new Promise(() => {}));' });
  assert.deepEqual(slow.tests, [{ name: "never settles", passed: false, error: "Test timed out" }]);
  const long = await run(page, {
    "tests.js": Array.from({ length: 5 }, (_, i) => `zantro.test("slow ${i}", () => new Promise(() => {}));`).join("\n"),
  });
  assert.equal(long.passed, false);
  assert.ok(long.errors.includes("Sandbox timed out after 8 seconds."), JSON.stringify(long.errors));
  await page.close();
});

test("capability calls: declared, granted, bounded and never billable in tests", async () => {
  const page = await host();
  const calls = (body) => ({
    "tests.js": `zantro.test("calls", async () => {
      const out = [];
      const settle = (promise) => promise.then((value) => "ok:" + JSON.stringify(value), (error) => "error:" + error.message);
      ${body}
      console.log(JSON.stringify(out));
    });`,
  });
  const outcome = async (body, capabilities) => JSON.parse((await run(page, calls(body), capabilities)).logs.at(-1).message);

  await page.evaluate(() => window.harness.connect(false));
  assert.deepEqual(await outcome('out.push(await settle(zantro.call("currency_quotes", {fiat: "eur"})));', ["currency_quotes"]), [
    "error:Enable AI Builder Write for the current model in Tool Gateway.",
  ]);
  await page.evaluate(() => window.harness.connect(true));
  assert.deepEqual(
    await outcome(
      `out.push(await settle(zantro.call("currency_quotes", {fiat: "eur"})));
       out.push(await settle(zantro.call("market_nft_events", {})));
       out.push(await settle(zantro.call("elevenlabs_generate", {})));
       out.push(await settle(zantro.call("zantro_bridge_status", {})));`,
      ["currency_quotes", "elevenlabs_generate", "zantro_bridge_status"],
    ),
    [
      'ok:{"quoted":{"fiat":"eur"}}',
      "error:Capability not declared by this project.",
      "error:Billable media generation is disabled during sandbox tests.",
      "error:SDK response exceeds 100 KB.",
    ],
  );
  assert.deepEqual(await page.evaluate(() => window.harness.executed().map((call) => call.name)), ["currency_quotes", "zantro_bridge_status"]);

  const many = await outcome(
    `const first = [];
     for (let i = 0; i < 5; i += 1) first.push(settle(zantro.call("currency_quotes", {i})));
     out.push(...(await Promise.all(first)).map((text) => text.slice(0, 8)));
     for (let i = 0; i < 27; i += 1) out.push((await settle(zantro.call("currency_quotes", {i}))).slice(0, 8));`,
    ["currency_quotes"],
  );
  assert.deepEqual(many.slice(0, 5), ["ok:{\"quo", "ok:{\"quo", "ok:{\"quo", "ok:{\"quo", "error:To"]);
  assert.equal(many.filter((text) => text.startsWith("ok:")).length, 30);
  assert.equal(many.at(-1), "error:SD");
  await page.close();
});

test("a preview frame has only allow-scripts and a title naming the mode", async () => {
  const page = await host();
  const preview = await page.evaluate(async () => {
    const session = window.harness.preview({});
    return { title: session.title, sandbox: session.sandbox, report: await session.done };
  });
  assert.equal(preview.title, "Collection Notes — Preview");
  assert.equal(preview.sandbox, "allow-scripts");
  assert.equal(preview.report.mode, "preview");
  assert.equal(preview.report.passed, false);
  assert.deepEqual(preview.report.tests, []);
  await page.close();
});
