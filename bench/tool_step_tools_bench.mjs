#!/usr/bin/env node
// A tool step naming 64 tools (every catalogue tool once, then repeats from
// the start) against the same step naming none, each through the real window
// to the fake model API on 127.0.0.1, alternating, in the same run. The
// difference is building and sending about 27,000 characters of definitions.
// Each sample is the mean of twenty steps in a row; medians of the samples.
//   xvfb-run -a -s "-screen 0 1920x1080x24" node bench/tool_step_tools_bench.mjs [rounds]
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { makeDataHome, removeDataHome, startProgram } from "../tests/e2e/webdriver.js";
import { RESPONSES, messageItem, responsesReply, startModelApiFake } from "../tests/fakes/model_api_fake.js";

const rounds = Number(process.argv[2] ?? 51);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// The catalogue's names, from the golden definitions the catalogue tests hold.
const fixtures = join(import.meta.dirname, "..", "tests", "ai", "fixtures");
const catalogue = readdirSync(fixtures)
  .filter((name) => name.endsWith(".jsonl"))
  .flatMap((name) => readFileSync(join(fixtures, name), "utf8").split("\n").filter(Boolean).map((line) => JSON.parse(line).name));
const names = Array.from({ length: 64 }, (_, i) => catalogue[i % catalogue.length]);

const fake = await startModelApiFake();
fake.route(RESPONSES, { body: responsesReply([messageItem("OK")]) });
const dataHome = makeDataHome();
const endpoints = join(dataHome, "endpoints.json");
writeFileSync(endpoints, JSON.stringify({ openai: fake.baseUrl }));
mkdirSync(join(dataHome, "config"));
const session = await startProgram({ dataHome, env: { ZANTRO_ENDPOINTS_FILE: endpoints, XDG_CONFIG_HOME: join(dataHome, "config") } });
await session.waitFor("return document.readyState === 'complete'");

const step = (allowedTools) =>
  session.executeAsync(
    `const [allowedTools, done] = arguments;
     const args = { provider: "openai", model: "gpt-bench", apiKey: "sk-bench", input: [{ role: "user", content: "hello" }], allowedTools };
     // Twenty steps per sample: the page's clock is coarse.
     (async () => {
       const start = performance.now();
       for (let i = 0; i < 20; i++) await window.__ZANTRO_SHELL__.invoke("zantro_ai_tool_step", args);
       return (performance.now() - start) / 20;
     })().then((ms) => done({ ms }), (err) => done({ err: String(err) }));`,
    [allowedTools],
  );

const first = await step(names);
if (first.err) throw new Error(first.err);
const sentBytes = fake.requests.at(-1).body.length;
const withTools = [];
const without = [];
for (let i = 0; i < rounds; i++) {
  withTools.push((await step(names)).ms);
  without.push((await step([])).ms);
  fake.requests.length = 0;
}
await session.close();
await fake.close();
removeDataHome(dataHome);

console.log(`catalogue ${catalogue.length} tools; request with 64 names ${(sentBytes / 1024).toFixed(1)} KiB`);
console.log(`64 tools ${median(withTools).toFixed(2)} ms  no tools ${median(without).toFixed(2)} ms  ratio ${(median(withTools) / median(without)).toFixed(2)}x`);
