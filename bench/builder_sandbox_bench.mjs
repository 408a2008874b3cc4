// A test run of the builder's example project (the real sandbox module: frame,
// policy, runtime script, report) in Debian's chromium, against a bare
// sandboxed frame that does the same DOM work (type a name, click, check the
// list) and posts one message when done, alternating in one run. Prints
// medians and the ratio.
//   xvfb-run -a node bench/builder_sandbox_bench.mjs [rounds]
import { join } from "node:path";
import { build } from "../web/node_modules/esbuild/lib/main.js";
import { launchBrowser } from "../tests/e2e/bridges.js";

const rounds = Number(process.argv[2] ?? 30);
const root = join(import.meta.dirname, "..");
const { outputFiles } = await build({
  entryPoints: [join(root, "tests", "e2e", "fixtures", "builder_sandbox_harness.ts")],
  bundle: true,
  write: false,
  format: "iife",
  nodePaths: [join(root, "web", "node_modules")],
  define: { "process.env.NODE_ENV": '"production"' },
  logLevel: "silent",
});

const bare = `<!doctype html><html><head><meta http-equiv="Content-Security-Policy" content="default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'"></head>
<body><main><h1>Collection Notes</h1><input id="collection"><button id="add" type="button">Add note</button><ul id="notes"></ul></main><script>
const input = document.getElementById("collection"); const notes = document.getElementById("notes");
document.getElementById("add").addEventListener("click", () => { const item = document.createElement("li"); item.textContent = input.value.trim(); notes.appendChild(item); input.value = ""; });
input.value = "Example Collection"; document.getElementById("add").click();
parent.postMessage({ done: document.querySelectorAll("#notes li").length === 1 }, "*");
</script></body></html>`;

const browser = await launchBrowser();
const page = await browser.newPage();
await page.route("http://127.0.0.1:9/**", (route) => route.fulfill({ contentType: "text/html", body: "<!doctype html><body></body>" }));
await page.goto("http://127.0.0.1:9/host.html");
await page.addScriptTag({ content: outputFiles[0].text });

const sandboxRun = () =>
  page.evaluate(async () => {
    const begin = performance.now();
    const report = await window.harness.runTests({});
    if (!report.passed) throw new Error(JSON.stringify(report));
    return performance.now() - begin;
  });
const bareRun = () =>
  page.evaluate(
    (html) =>
      new Promise((resolve, reject) => {
        const begin = performance.now();
        const frame = document.createElement("iframe");
        frame.setAttribute("sandbox", "allow-scripts");
        const onMessage = (event) => {
          if (event.source !== frame.contentWindow) return;
          window.removeEventListener("message", onMessage);
          frame.remove();
          if (event.data.done) resolve(performance.now() - begin);
          else reject(new Error("bare frame failed"));
        };
        window.addEventListener("message", onMessage);
        frame.srcdoc = html;
        document.body.appendChild(frame);
      }),
    bare,
  );

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const sandbox = [];
const plain = [];
await sandboxRun();
await bareRun();
for (let round = 0; round < rounds; round += 1) {
  sandbox.push(await sandboxRun());
  plain.push(await bareRun());
}
await browser.close();
console.log(`example project test run in the builder sandbox: median ${median(sandbox).toFixed(1)} ms`);
console.log(`bare sandboxed frame doing the same DOM work: median ${median(plain).toFixed(1)} ms`);
console.log(`ratio ${(median(sandbox) / median(plain)).toFixed(2)}`);
