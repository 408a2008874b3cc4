#!/usr/bin/env node
// Model calls through the real window against curl in the same run, both to
// the same fake model API on 127.0.0.1:
//   - a tool step of 512 input items (about 10 MiB) answered by a 4 MiB reply,
//     against `curl --data-binary` of the very body the program sent;
//   - a guidance prompt, against curl's round trip of the same request.
// curl's figure is its own time_total (no process start-up).
//   xvfb-run -a -s "-screen 0 1920x1080x24" node bench/ai_bench.mjs [rounds]
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { makeDataHome, removeDataHome, startProgram } from "../tests/e2e/webdriver.js";
import { RESPONSES, messageItem, responsesReply, startModelApiFake } from "../tests/fakes/model_api_fake.js";

const rounds = Number(process.argv[2] ?? 7);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const fake = await startModelApiFake();
const dataHome = makeDataHome();
const endpoints = join(dataHome, "endpoints.json");
writeFileSync(endpoints, JSON.stringify({ openai: fake.baseUrl, anthropic: fake.baseUrl }));
mkdirSync(join(dataHome, "config"));
const session = await startProgram({ dataHome, env: { ZANTRO_ENDPOINTS_FILE: endpoints, XDG_CONFIG_HOME: join(dataHome, "config") } });
await session.waitFor("return document.readyState === 'complete'");

const bigReply = responsesReply([messageItem("a".repeat(4 * 1024 * 1024 - 400))]);
const smallReply = responsesReply([messageItem("Open File > Import from Wallet.")]);

async function pageCall(name, args, kind) {
  return session.executeAsync(
    `const [name, args, kind, done] = arguments;
     if (kind === "step") {
       // 512 items of about 20 KB: just under the 10 MiB input limit.
       const text = "x".repeat(20_400);
       args.input = Array.from({ length: 512 }, (_, i) => ({ role: "user", content: [{ type: "input_text", text: i + text }] }));
     }
     const start = performance.now();
     window.__ZANTRO_SHELL__.invoke(name, args).then(
       (ok) => done({ ms: performance.now() - start, size: JSON.stringify(ok).length }),
       (err) => done({ err: String(err) }));`,
    [name, args, kind],
  );
}

// Asynchronous: the fake answers from this process's event loop.
async function curlMs(bodyFile, headers) {
  const args = ["-s", "--max-time", "60", "-o", "/dev/null", "-w", "%{time_total}", "--data-binary", `@${bodyFile}`, `${fake.baseUrl}${RESPONSES}`];
  for (const [k, v] of Object.entries(headers)) args.push("-H", `${k}: ${v}`);
  const { stdout } = await promisify(execFile)("curl", args, { encoding: "utf8" });
  return Number(stdout) * 1000;
}

const results = [];
for (const [label, name, args, reply, kind] of [
  ["tool step 512 items / 4 MiB reply", "zantro_ai_tool_step", { provider: "openai", model: "gpt-bench", apiKey: "sk-bench", allowedTools: [] }, bigReply, "step"],
  ["guidance prompt", "zantro_ai_prompt", { provider: "openai", model: "gpt-bench", apiKey: "sk-bench", prompt: "How do I import?" }, smallReply, "prompt"],
]) {
  fake.route(RESPONSES, { body: reply });
  const first = await pageCall(name, args, kind);
  if (first.err) throw new Error(first.err);
  const sent = fake.requests.at(-1);
  const bodyFile = join(dataHome, "body.json");
  writeFileSync(bodyFile, sent.body);
  const headers = { "content-type": "application/json", authorization: "Bearer sk-bench" };
  const ours = [];
  const theirs = [];
  for (let i = 0; i < rounds; i++) {
    ours.push((await pageCall(name, args, kind)).ms);
    theirs.push(await curlMs(bodyFile, headers));
    fake.requests.length = 0;
  }
  results.push([label, sent.body.length, median(ours), median(theirs)]);
}
await session.close();
await fake.close();
removeDataHome(dataHome);

for (const [label, bytes, ours, theirs] of results) {
  console.log(`${label.padEnd(34)} body ${(bytes / 1048576).toFixed(2)} MiB  page ${ours.toFixed(1)} ms  curl ${theirs.toFixed(1)} ms  ratio ${(ours / theirs).toFixed(2)}x`);
}
