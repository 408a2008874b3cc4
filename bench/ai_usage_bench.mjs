#!/usr/bin/env node
// The usage log's append cost: 200 `recordAiUsage` calls onto a log of 5,000
// records, then the flush that stores them (as at the end of an agent
// request; older versions rewrote the whole stored array per call) against 200 bare
// `localStorage.setItem` calls of the same 5,000-record text, in the same run
// and on the same storage; also against serializing the log and storing it
// each time, since a fresh log must be serialized to be stored at all (happy-dom's in-memory localStorage; the page
// module is bundled with esbuild from web/).
//   node bench/ai_usage_bench.mjs [rounds]
import { build } from "../web/node_modules/esbuild/lib/main.js";
import { Window } from "../web/node_modules/happy-dom/lib/index.js";
import { mkdirSync, rmSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";

const rounds = Number(process.argv[2] ?? 7);
const appends = 200;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const here = new URL("..", import.meta.url).pathname;
// Bundled inside web/ so that the bundle finds React in web/node_modules.
const out = join(here, "web/node_modules/.cache/ai-usage-bench");
mkdirSync(out, { recursive: true });
const bundle = join(out, "usage.mjs");
await build({
  entryPoints: [join(here, "web/src/zantro/assistant/zantroAiUsage.ts")],
  bundle: true,
  format: "esm",
  platform: "neutral",
  outfile: bundle,
  external: ["react"],
  logLevel: "error",
});
const window = new Window();
globalThis.window = window;
const usage = await import(pathToFileURL(bundle).href);

const base = { provider: "openai", model: "gpt-5", task: "interactive", kind: "model", name: "Agent response" };
const tokens = { inputTokens: 1200, outputTokens: 300, cachedTokens: 0, reasoningTokens: 0, totalTokens: 1500 };
const seed = Array.from({ length: 5000 }, (_, index) => ({
  ...base,
  id: crypto.randomUUID(),
  time: 1_760_000_000_000 + index,
  durationMs: 900,
  success: true,
  usage: tokens,
}));
const seedText = JSON.stringify(seed);

const logged = [];
const bare = [];
const serialized = [];
for (let round = 0; round < rounds; round += 1) {
  window.localStorage.setItem(usage.aiUsageKey, seedText);
  usage.forgetAiUsage();
  usage.usageRecords();
  let start = performance.now();
  for (let index = 0; index < appends; index += 1) await usage.recordAiUsage(base, async () => tokens, (result) => result);
  usage.flushAiUsage?.();
  logged.push(performance.now() - start);

  start = performance.now();
  for (let index = 0; index < appends; index += 1) window.localStorage.setItem(usage.aiUsageKey, seedText);
  bare.push(performance.now() - start);

  start = performance.now();
  for (let index = 0; index < appends; index += 1) window.localStorage.setItem(usage.aiUsageKey, JSON.stringify(seed));
  serialized.push(performance.now() - start);
}
rmSync(out, { recursive: true, force: true });
const [a, b, c] = [median(logged), median(bare), median(serialized)];
console.log(`recordAiUsage x${appends} on 5,000 records: median ${a.toFixed(1)} ms`);
console.log(`bare localStorage.setItem x${appends} of the log's text: median ${b.toFixed(1)} ms (ratio ${(a / b).toFixed(1)})`);
console.log(`JSON.stringify + setItem x${appends} of the log: median ${c.toFixed(1)} ms (ratio ${(a / c).toFixed(2)})`);
await window.happyDOM.close();
