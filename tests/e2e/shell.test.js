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
  // The X server's own list of windows (xwininfo from x11-utils), on the
  // program's own display.
  const tree = spawnSync("xwininfo", ["-root", "-tree"], {
    encoding: "utf8",
    env: { ...process.env, DISPLAY: session.screen.display },
  });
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

test("no frame's page script can post to the shell, whatever key it holds", async () => {
  // The shell's message handler lives only in the bridge's own script world.
  assert.equal(await session.execute("return typeof window.webkit.messageHandlers.zantro"), "undefined");
  // A sandboxed frame (opaque origin, scripts allowed) tries a guessed key
  // and one shaped like a real one, through any handler it can find.
  const framed = await session.executeAsync(
    `const done = arguments[0];
     const channel = 'probe-' + Math.random();
     window.addEventListener('message', (event) => {
       if (event.data && event.data.channel === channel) done(event.data);
     });
     const frame = document.createElement('iframe');
     frame.setAttribute('sandbox', 'allow-scripts');
     frame.srcdoc = '<script>' +
       'const channel = ' + JSON.stringify(channel) + ';' +
       'const handlers = (window.webkit && window.webkit.messageHandlers) || {};' +
       'const keys = ["guess", "a".repeat(64), "0123456789abcdef".repeat(4)];' +
       'const report = (answers) => parent.postMessage({ channel, hasShell: typeof window.__ZANTRO_SHELL__, ' +
       '  zantro: typeof handlers.zantro, answers }, "*");' +
       'const answers = [];' +
       'const pending = [];' +
       'for (const key of keys) {' +
       '  try {' +
       '    pending.push(handlers.zantro.postMessage([key + "\\\\n" + JSON.stringify({ cmd: "zantro_files_box_folder", args: {} })])' +
       '      .then((r) => answers.push("answer " + r), (e) => answers.push("refused " + e)));' +
       '  } catch (e) { answers.push("no channel"); }' +
       '}' +
       'Promise.allSettled(pending).then(() => report(answers));' +
       '<\/script>';
     document.body.appendChild(frame);`,
  );
  assert.equal(framed.hasShell, "undefined");
  assert.equal(framed.zantro, "undefined");
  assert.deepEqual(framed.answers, ["no channel", "no channel", "no channel"]);
  // The page itself still reaches the back end.
  assert.deepEqual(await session.invoke("no_such_command", {}), { err: "Command no_such_command not found" });
});

test("page script that replaces built-ins never sees the invoke key", async () => {
  const result = await session.executeAsync(
    `const done = arguments[0];
     const seen = [];
     const apply = Reflect.apply;
     const keep = (value) => {
       if (value instanceof String) value = String(value);
       if (typeof value === 'string') seen[seen.length] = value;
       else if (Array.isArray(value)) {
         for (let i = 0; i < value.length; i++) if (typeof value[i] === 'string') seen[seen.length] = value[i];
       }
     };
     let inside = false;
     const originals = [];
     const replace = (owner, name) => {
       const original = owner[name];
       originals[originals.length] = [owner, name, original];
       owner[name] = function (...args) {
         if (!inside) {
           inside = true;
           try {
             keep(this);
             for (let i = 0; i < args.length; i++) keep(args[i]);
           } finally {
             inside = false;
           }
         }
         return apply(original, this, args);
       };
     };
     for (const name of ['concat', 'push', 'slice', 'map', 'join']) replace(Array.prototype, name);
     for (const name of ['concat', 'slice', 'indexOf', 'charCodeAt', 'split']) replace(String.prototype, name);
     replace(JSON, 'stringify'); replace(JSON, 'parse');
     replace(Promise.prototype, 'then');
     for (const name of ['bind', 'call', 'apply']) replace(Function.prototype, name);
     for (const name of ['keys', 'assign', 'freeze', 'defineProperty']) replace(Object, name);
     for (const owner of [Array.prototype, Object.prototype]) {
       Reflect.defineProperty(owner, Symbol.isConcatSpreadable, {
         configurable: true,
         get() {
           if (!inside) keep(this);
           return undefined;
         },
       });
     }
     const restore = () => {
       for (const owner of [Array.prototype, Object.prototype]) Reflect.deleteProperty(owner, Symbol.isConcatSpreadable);
       for (const [owner, name, original] of originals.reverse()) owner[name] = original;
     };
     const shell = window.__ZANTRO_SHELL__;
     Promise.all([
       shell.invoke('plugin:zantro-test|echo', { size: 3 }),
       shell.invoke('plugin:zantro-test|echo', { size: 3, long: 'y'.repeat(40000) }),
       shell.invoke('no_such_command', {}).catch((e) => e),
     ]).then(
       (replies) => { restore(); done({ replies, leaked: seen.filter((t) => /[0-9a-f]{64}/.test(t)).length, seen: seen.length }); },
       (error) => { restore(); done({ error: String(error) }); },
     );`,
  );
  assert.equal(result.error, undefined);
  assert.deepEqual(result.replies, ["xxx", "xxx", "Command no_such_command not found"]);
  assert.ok(result.seen > 0, "the replaced built-ins were called");
  assert.equal(result.leaked, 0);
});

test("the top frame stays on the app; the page's own frames may hold other documents", async () => {
  for (const target of [
    "'https://example.com/'",
    "'about:blank'",
    "URL.createObjectURL(new Blob(['<p>away</p>'], { type: 'text/html' }))",
    "'data:text/html,<p>away</p>'",
    "'about:srcdoc'",
  ]) {
    await session.execute(`window.location.href = ${target}; return null`);
    await new Promise((r) => setTimeout(r, 500));
    await session.waitFor("return document.readyState === 'complete'");
    assert.equal(await session.url(), "app://localhost/index.html", target);
    assert.deepEqual(await session.invoke("no_such_command", {}), { err: "Command no_such_command not found" });
  }
  const frames = await session.executeAsync(
    `const done = arguments[0];
     const loaded = {};
     const add = (name, set) => {
       const frame = document.createElement('iframe');
       frame.onload = () => {
         loaded[name] = frame.contentDocument ? frame.contentDocument.body.textContent : 'opaque';
         if (Object.keys(loaded).length === 3) done(loaded);
       };
       set(frame);
       document.body.appendChild(frame);
     };
     add('srcdoc', (f) => { f.srcdoc = '<p>inline</p>'; });
     add('blob', (f) => { f.src = URL.createObjectURL(new Blob(['<p>made</p>'], { type: 'text/html' })); });
     add('sandboxed', (f) => { f.setAttribute('sandbox', ''); f.srcdoc = '<p>closed</p>'; });`,
  );
  assert.deepEqual(frames, { srcdoc: "inline", blob: "made", sandboxed: "opaque" });
});

test("test commands answer wrong arguments with an argument error", async () => {
  assert.deepEqual(await session.invoke("plugin:zantro-test|echo", { size: "x" }), {
    err: 'invalid args `size` for command `echo`: invalid type: string "x", expected u64',
  });
  assert.deepEqual(await session.invoke("plugin:zantro-test|echo", []), {
    err: "invalid args for command `echo`: invalid type: sequence, expected a map",
  });
  assert.deepEqual(await session.invoke("plugin:zantro-test|emit", { event: 5 }), {
    err: "invalid args `event` for command `emit`: invalid type: integer `5`, expected a string",
  });
  assert.deepEqual(await session.invoke("plugin:zantro-test|echo", { size: 2 }), { ok: "xx" });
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

test("events of several megabytes reach a listener whole and in the order they were sent", async () => {
  const received = await session.executeAsync(
    `const done = arguments[0];
     const text = "é€🐸".repeat(300000);
     const got = [];
     const emit = (payload) => window.__ZANTRO_SHELL__.invoke('plugin:zantro-test|emit', { event: 'zantro-test-large', payload });
     window.__ZANTRO_SHELL__.listen('zantro-test-large', (payload) => {
       got.push(payload.n === 2 ? payload : { n: payload.n, whole: payload.text === text });
       if (got.length === 3) done(got);
     }).then(async () => {
       // One after another: the order under test is the back end's. A call
       // whose long text travels beside its message is handled once that text
       // is in, so calls sent at once need not reach the back end in order.
       await emit({ n: 1, text });
       await emit({ n: 2 });
       await emit({ n: 3, text });
     });`,
  );
  assert.deepEqual(received, [{ n: 1, whole: true }, { n: 2 }, { n: 3, whole: true }]);
});

test("the start-up diagnostic box shows failures of page scripts", async () => {
  // Runs the trigger and waits for the box to show the expected failure.
  const boxText = async (trigger, expected) => {
    await session.execute(`${trigger}; return null`);
    return session.waitFor(
      "const box = document.getElementById('zantro-startup-error'); return box && new RegExp(arguments[0]).test(box.textContent) && box.textContent",
      { args: [expected.source] },
    );
  };
  // A resize observer that resizes what it observes has the engine report its
  // loop as an error event; that notice is no failure, and no box shows.
  await session.execute(
    `window.addEventListener('error', (event) => {
       if (/^ResizeObserver loop/.test(event.message)) window.__resizeLoopReported = true;
     });
     const element = document.createElement('div');
     element.style.width = '10px';
     document.body.appendChild(element);
     let rounds = 0;
     const observer = new ResizeObserver(() => {
       rounds += 1;
       if (rounds < 4) element.style.width = 10 + rounds * 10 + 'px';
       else { observer.disconnect(); element.remove(); }
     });
     observer.observe(element);
     return null;`,
  );
  // The diagnostic's listener was added first, so it has seen the report too.
  await session.waitFor("return window.__resizeLoopReported === true");
  assert.equal(await session.execute("return document.getElementById('zantro-startup-error')?.textContent ?? null"), null);
  // An unknown script path is answered with index.html, which fails to parse.
  const broken = await boxText(
    "const s = document.createElement('script'); s.src = '/assets/missing.js'; document.head.appendChild(s);",
    /^Zantro startup error\n\nSyntaxError/,
  );
  assert.match(broken, /^Zantro startup error\n\nSyntaxError/);
  const rejected = await boxText("Promise.reject(new Error('boom in page'))", /^Zantro startup error\n\nError: boom in page/);
  assert.match(rejected, /^Zantro startup error\n\nError: boom in page/);
  const style = await session.execute(
    "const s = getComputedStyle(document.getElementById('zantro-startup-error')); return [s.position, s.zIndex, s.top, s.fontSize];",
  );
  assert.deepEqual(style, ["fixed", "2147483647", "12px", "14px"]);
});
