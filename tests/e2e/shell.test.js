// The real program under WebKitWebDriver: the embedded page, the bridge and
// its key, the navigation lock, storage across runs, events.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { makeDataHome, removeDataHome, startProgram } from "./webdriver.js";

let dataHome;
let session;

before(async () => {
  dataHome = makeDataHome();
  session = await startProgram({ dataHome });
  await session.waitFor("return document.readyState === 'complete'");
});

after(async () => {
  await session?.close();
  removeDataHome(dataHome);
});

test("the window shows the embedded index.html", async () => {
  assert.equal(await session.url(), "app://localhost/index.html");
  assert.equal(await session.title(), "zantro-desktop");
  assert.ok(await session.execute("return !!document.getElementById('root')"));
  const rect = await session.windowRect();
  assert.equal(rect.width, 1440);
  assert.equal(rect.height, 900);
});

test("the window carries the product's title", () => {
  // The X server's own list of windows (xwininfo from x11-utils).
  const tree = spawnSync("xwininfo", ["-root", "-tree"], { encoding: "utf8" });
  assert.equal(tree.status, 0, tree.stderr);
  assert.match(tree.stdout, /"Vorlix Zantro Dravenko"/);
});

test("the window cannot be made smaller than 1000 x 650", async () => {
  const rect = await session.setWindowRect({ width: 600, height: 400 });
  assert.ok(rect.width >= 1000 && rect.height >= 650, JSON.stringify(rect));
  await session.setWindowRect({ width: 1440, height: 900 });
});

test("the bridge reaches the back end and keeps its key private", async () => {
  const reply = await session.invoke("no_such_command", {});
  assert.deepEqual(reply, { err: "Command no_such_command not found" });
  const exposed = await session.execute(
    "return JSON.stringify(Object.getOwnPropertyNames(window.__ZANTRO_SHELL__)) + String(window.__ZANTRO_SHELL__.invoke)",
  );
  assert.ok(!/[0-9a-f]{64}/.test(exposed), "key must not be readable");
});

test("a message without the invoke key, or from an iframe, is refused", async () => {
  const direct = await session.executeAsync(
    `const done = arguments[0];
     window.webkit.messageHandlers.zantro.postMessage('nokey\\n{"cmd":"plugin:zantro-test|emit","args":{}}')
       .then((r) => done({ ok: r }), (e) => done({ err: String(e) }));`,
  );
  assert.ok(direct.err, JSON.stringify(direct));
  const framed = await session.executeAsync(
    `const done = arguments[0];
     const frame = document.createElement('iframe');
     frame.srcdoc = '<p>x</p>';
     frame.onload = () => {
       const w = frame.contentWindow;
       const hasShell = typeof w.__ZANTRO_SHELL__ !== 'undefined';
       try {
         w.webkit.messageHandlers.zantro.postMessage('{"cmd":"x"}')
           .then((r) => done({ hasShell, ok: r }), (e) => done({ hasShell, err: String(e) }));
       } catch (e) {
         done({ hasShell, err: 'no channel: ' + e });
       }
     };
     document.body.appendChild(frame);`,
  );
  assert.equal(framed.hasShell, false);
  assert.ok(framed.err, JSON.stringify(framed));
});

test("navigation to an outside address is refused", async () => {
  await session.execute("window.location.href = 'https://example.com/'; return null");
  await new Promise((r) => setTimeout(r, 500));
  assert.equal(await session.url(), "app://localhost/index.html");
});

test("an event sent by the back end reaches a page listener", async () => {
  const received = await session.executeAsync(
    `const done = arguments[0];
     window.__ZANTRO_SHELL__.listen('zantro-test-event', (payload) => done(payload))
       .then(() => window.__ZANTRO_SHELL__.invoke('plugin:zantro-test|emit',
         { event: 'zantro-test-event', payload: { n: 7, text: 'é' } }));`,
  );
  assert.deepEqual(received, { n: 7, text: "é" });
});

test("the start-up diagnostic box shows failures of page scripts", async () => {
  const boxText = (trigger) =>
    session.executeAsync(
      `const done = arguments[0];
       ${trigger}
       setTimeout(() => {
         const box = document.getElementById('zantro-startup-error');
         done(box ? box.textContent : null);
       }, 700);`,
    );
  // An unknown script path is answered with index.html, which fails to parse.
  const broken = await boxText(
    "const s = document.createElement('script'); s.src = '/assets/missing.js'; document.head.appendChild(s);",
  );
  assert.match(broken, /^Zantro startup error\n\nSyntaxError/);
  const rejected = await boxText("Promise.reject(new Error('boom in page'));");
  assert.match(rejected, /^Zantro startup error\n\nError: boom in page/);
  const style = await session.execute(
    "const s = getComputedStyle(document.getElementById('zantro-startup-error')); return [s.position, s.zIndex, s.top, s.fontSize];",
  );
  assert.deepEqual(style, ["fixed", "2147483647", "12px", "14px"]);
});
