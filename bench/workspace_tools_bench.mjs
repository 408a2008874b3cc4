#!/usr/bin/env node
// The assistant's workspace tools against the bare work they wrap, in one
// run: `counter_floor_total` on a 5,000-item document (half manual BTC floors,
// half cached ETH floors) against `scopedFloorTotal` of the same document,
// and the first `zantro_help_read` search (load, parse and search of the three
// guide pages) against three bare fetches of the same pages from a loopback
// server. The page modules are bundled with esbuild and run under happy-dom.
//   node bench/workspace_tools_bench.mjs [rounds]
import { build } from "../web/node_modules/esbuild/lib/main.js";
import { Window } from "../web/node_modules/happy-dom/lib/index.js";
import { mkdirSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { pathToFileURL } from "node:url";

const rounds = Number(process.argv[2] ?? 15);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const here = new URL("..", import.meta.url).pathname;

const out = join(here, "web/node_modules/.cache/workspace-tools-bench");
mkdirSync(out, { recursive: true });
const bundle = join(out, "entry.mjs");
await build({
  entryPoints: [join(here, "bench/workspace_tools_entry.ts")],
  bundle: true,
  format: "esm",
  platform: "neutral",
  outfile: bundle,
  external: ["react", "react-dom", "react/jsx-runtime"],
  loader: { ".css": "empty", ".png": "empty", ".svg": "empty", ".webp": "empty" },
  logLevel: "error",
});

const guide = join(here, "web/public/zantro-guide");
const server = createServer((req, res) => {
  try {
    const body = readFileSync(join(guide, req.url.replace("/zantro-guide/", "")));
    res.writeHead(200, { "content-type": "text/html" }).end(body);
  } catch {
    res.writeHead(404).end();
  }
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const base = `http://127.0.0.1:${server.address().port}`;

const window = new Window({ url: base });
globalThis.window = window;
globalThis.DOMParser = window.DOMParser;
const nodeFetch = globalThis.fetch;
globalThis.fetch = (url, init) => nodeFetch(new URL(url, base), init);
const entry = await import(pathToFileURL(bundle).href);

async function time(operation) {
  const start = performance.now();
  await operation();
  return performance.now() - start;
}

const series = { floorTool: [], bareFloor: [], help: [], fetches: [] };
const first = await entry.floorTool();
console.log(`floor total: ${first.covered}/${first.assets} covered, totals ${JSON.stringify(first.totals)}`);
for (let round = 0; round < rounds; round += 1) {
  series.floorTool.push(await time(entry.floorTool));
  series.bareFloor.push(await time(entry.bareFloor));
  series.help.push(await time(entry.firstHelpSearch));
  series.fetches.push(await time(entry.bareGuideFetches));
}
const [tool, bare, help, fetches] = [series.floorTool, series.bareFloor, series.help, series.fetches].map(median);
console.log(`counter_floor_total, 5,000 items: median ${tool.toFixed(2)} ms`);
console.log(`bare scopedFloorTotal, same document: median ${bare.toFixed(2)} ms (ratio ${(tool / bare).toFixed(2)})`);
console.log(`first zantro_help_read search: median ${help.toFixed(2)} ms`);
console.log(`three bare guide page fetches: median ${fetches.toFixed(2)} ms (ratio ${(help / fetches).toFixed(2)})`);
server.close();
rmSync(out, { recursive: true, force: true });
await window.happyDOM.close();
