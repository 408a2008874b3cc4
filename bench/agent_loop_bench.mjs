#!/usr/bin/env node
// The agent loop's own cost in the real window: one agent request of 60
// rounds (each round's function call fails at once, not granted) against 60
// bare `zantro_ai_tool_step` calls of the same replies, both against the same
// fake model API on 127.0.0.1, alternating, medians and their ratio. Each
// round of a request sends the whole history so far (the model keeps no
// state between steps), so the request is also set against 60 bare steps
// that carry the same growing history: that ratio is the loop's own cost.
//   xvfb-run -a -s "-screen 0 1920x1080x24" node bench/agent_loop_bench.mjs [rounds]
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { makeDataHome, removeDataHome, startProgram } from "../tests/e2e/webdriver.js";
import { RESPONSES, messageItem, responsesReply, startModelApiFake } from "../tests/fakes/model_api_fake.js";

const rounds = Number(process.argv[2] ?? 5);
const steps = 60;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const fake = await startModelApiFake();
const dataHome = makeDataHome();
const endpoints = join(dataHome, "endpoints.json");
writeFileSync(endpoints, JSON.stringify({ openai: fake.baseUrl }));
mkdirSync(join(dataHome, "config"));
const session = await startProgram({ dataHome, env: { ZANTRO_ENDPOINTS_FILE: endpoints, XDG_CONFIG_HOME: join(dataHome, "config") } });
await session.waitFor("return document.readyState === 'complete' && !!window.__ZANTRO_AUTOMATION__");

const callReply = (n) =>
  responsesReply([{ type: "function_call", id: `fc_${n}`, call_id: `call_${n}`, name: "file_box_list", arguments: "{}", status: "completed" }]);
const replies = () => [...Array.from({ length: steps - 1 }, (_, n) => callReply(n)), responsesReply([messageItem("Done.")])];

async function agentRequest() {
  fake.route(RESPONSES, { bodies: replies() });
  const out = await session.executeAsync(
    `const done = arguments[0]; const start = performance.now();
     window.__ZANTRO_AUTOMATION__.runAgentRequest({ model: "gpt-bench", apiKey: "sk-bench", prompt: "bench" }).then(
       (r) => done({ ms: performance.now() - start, items: r.items }), (e) => done({ err: String(e && e.message || e) }));`,
  );
  if (out.err) throw new Error(out.err);
  lastItems = out.items;
  return out.ms;
}
let lastItems = 0;

// The same steps as a request makes them: each one carries every item before
// it, the model's function call and the refusal the loop hands back.
async function historySteps() {
  fake.route(RESPONSES, { bodies: replies() });
  const out = await session.executeAsync(
    `const [steps, refusal, done] = arguments; const start = performance.now();
     (async () => {
       const input = [{ role: "user", content: "bench" }];
       for (let i = 0; i < steps; i++) {
         const reply = await window.__ZANTRO_SHELL__.invoke("zantro_ai_tool_step", { provider: "openai", model: "gpt-bench", apiKey: "sk-bench",
           input, allowedTools: [] });
         input.push(...reply.output);
         for (const item of reply.output) {
           if (item.type === "function_call") input.push({ type: "function_call_output", call_id: item.call_id, output: refusal });
         }
       }
       return input.length;
     })().then((items) => done({ ms: performance.now() - start, items }), (e) => done({ err: String(e) }));`,
    [steps, JSON.stringify({ ok: false, error: "This tool is not allowed for the current request." })],
  );
  if (out.err) throw new Error(out.err);
  historyItems = out.items;
  return out.ms;
}
let historyItems = 0;

async function bareSteps() {
  fake.route(RESPONSES, { bodies: replies() });
  const out = await session.executeAsync(
    `const [steps, done] = arguments; const start = performance.now();
     (async () => {
       for (let i = 0; i < steps; i++) {
         await window.__ZANTRO_SHELL__.invoke("zantro_ai_tool_step", { provider: "openai", model: "gpt-bench", apiKey: "sk-bench",
           input: [{ role: "user", content: "bench" }], allowedTools: [] });
       }
     })().then(() => done({ ms: performance.now() - start }), (e) => done({ err: String(e) }));`,
    [steps],
  );
  if (out.err) throw new Error(out.err);
  return out.ms;
}

await agentRequest();
await bareSteps();
await historySteps();
const loop = [];
const bare = [];
const carried = [];
for (let i = 0; i < rounds; i++) {
  loop.push(await agentRequest());
  bare.push(await bareSteps());
  carried.push(await historySteps());
}
await session.close();
await fake.close();
removeDataHome(dataHome);
console.log(`agent request, ${steps} rounds  ${median(loop).toFixed(1)} ms`);
console.log(`${steps} bare tool steps        ${median(bare).toFixed(1)} ms`);
console.log(`ratio ${(median(loop) / median(bare)).toFixed(2)}x`);
console.log(`${steps} bare tool steps carrying the growing history  ${median(carried).toFixed(1)} ms`);
console.log(`ratio against the same history ${(median(loop) / median(carried)).toFixed(2)}x`);
console.log(`history items of the last agent request: ${lastItems} (bare steps with history: ${historyItems})`);
