// 1,000 sequential host-protocol round trips ("recovery-load" on the private
// channel, through the real panel module and plug-in bridge) from a sandboxed
// frame in Debian's chromium, against 1,000 bare postMessage echoes between a
// sandboxed frame and its parent in the same browser. Prints medians and the
// ratio.
//   node bench/plugin_host_bench.mjs [rounds]
import { join } from "node:path";
import { build } from "../web/node_modules/esbuild/lib/main.js";
import { launchBrowser } from "../tests/e2e/bridges.js";

const rounds = Number(process.argv[2] ?? 5);
const trips = 1000;
const root = join(import.meta.dirname, "..");
const { outputFiles } = await build({
  entryPoints: [join(root, "tests", "e2e", "fixtures", "plugin_host_harness.tsx")],
  bundle: true,
  write: false,
  format: "iife",
  jsx: "automatic",
  nodePaths: [join(root, "web", "node_modules")],
  define: { "process.env.NODE_ENV": '"production"' },
  logLevel: "silent",
});

// Reports the elapsed milliseconds to the parent as a relayed message.
const framed = (body) => `<!doctype html><html><head>
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; script-src 'unsafe-inline'"></head><body><script>
${body}
</script></body></html>`;

const protocolFrame = framed(`
let channel = null; let next = 1; const pending = new Map();
const hello = setInterval(() => parent.postMessage({ type: "zantro-plugin-hello" }, "*"), 100);
parent.postMessage({ type: "zantro-plugin-hello" }, "*");
const call = (action, args) => new Promise((resolve) => { const id = next++; pending.set(id, resolve);
  parent.postMessage({ type: "zantro-plugin-request", channel, id, action, args }, "*"); });
addEventListener("message", async (event) => {
  const data = event.data;
  if (data.type === "zantro-plugin-reply" && data.channel === channel) { pending.get(data.id)?.(data); pending.delete(data.id); return; }
  if (data.type !== "zantro-plugin-init" || channel) return;
  channel = data.channel; clearInterval(hello);
  const start = performance.now();
  for (let i = 0; i < ${trips}; i++) await call("recovery-load", { key: "vorlix:zantro:bitcoin-inscribe:job:v1" });
  parent.postMessage({ type: "test-relay", data: { type: "bench", ms: performance.now() - start } }, "*");
});`);

const echoFrame = framed(`
let left = ${trips}; let start = 0;
addEventListener("message", () => {
  if (--left > 0) { parent.postMessage("ping", "*"); return; }
  parent.postMessage({ type: "echo-done", ms: performance.now() - start }, "*");
});
start = performance.now(); parent.postMessage("ping", "*");`);

const browser = await launchBrowser();
const median = (values) => values.sort((a, b) => a - b)[values.length >> 1];
const protocol = [];
const echo = [];
try {
  for (let round = 0; round < rounds; round++) {
    const page = await browser.newPage();
    await page.route("http://127.0.0.1:9/**", (route) => route.fulfill({ contentType: "text/html", body: "<!doctype html><body></body>" }));
    await page.goto("http://127.0.0.1:9/host.html");
    await page.addScriptTag({ content: outputFiles[0].text });
    await page.evaluate((html) => window.harness.start(html), protocolFrame);
    await page.waitForFunction(() => window.harness.relayed().some((m) => m.type === "bench"), null, { timeout: 120_000 });
    protocol.push(await page.evaluate(() => window.harness.relayed().find((m) => m.type === "bench").ms));

    const bare = await page.evaluate(
      (html) =>
        new Promise((resolve) => {
          const frame = document.createElement("iframe");
          frame.sandbox = "allow-scripts";
          addEventListener("message", (event) => {
            if (event.source !== frame.contentWindow) return;
            if (event.data === "ping") frame.contentWindow.postMessage("pong", "*");
            else if (event.data?.type === "echo-done") resolve(event.data.ms);
          });
          frame.srcdoc = html;
          document.body.append(frame);
        }),
      echoFrame,
    );
    echo.push(bare);
    await page.close();
  }
} finally {
  await browser.close();
}
const a = median(protocol);
const b = median(echo);
console.log(`host protocol, ${trips} round trips: median ${a.toFixed(1)} ms (${protocol.map((v) => v.toFixed(0)).join(", ")})`);
console.log(`bare postMessage echo, ${trips} round trips: median ${b.toFixed(1)} ms (${echo.map((v) => v.toFixed(0)).join(", ")})`);
console.log(`ratio: ${(a / b).toFixed(2)}`);
