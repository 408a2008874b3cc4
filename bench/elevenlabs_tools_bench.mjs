#!/usr/bin/env node
// elevenlabs_read through the assistant's executor (grant checks before and
// after, argument checks, one command) against the bare zantro_elevenlabs_read
// call from the page, in the real window against the fake ElevenLabs on
// 127.0.0.1, alternating in the same run. Each sample is the mean of 20 calls.
//   xvfb-run -a -s "-screen 0 1920x1080x24" node bench/elevenlabs_tools_bench.mjs [rounds]
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { makeDataHome, removeDataHome, startProgram } from "../tests/e2e/webdriver.js";
import { startElevenLabsFake } from "../tests/fakes/elevenlabs_fake.js";
import { RESPONSES, messageItem, responsesReply, startModelApiFake } from "../tests/fakes/model_api_fake.js";

const rounds = Number(process.argv[2] ?? 15);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const model = await startModelApiFake();
model.route(RESPONSES, { body: responsesReply([messageItem("OK")]) });
const voice = await startElevenLabsFake();
const dataHome = makeDataHome();
const endpoints = join(dataHome, "endpoints.json");
writeFileSync(endpoints, JSON.stringify({ openai: model.baseUrl, elevenlabs: voice.base }));
mkdirSync(join(dataHome, "config"));
const env = { ZANTRO_ENDPOINTS_FILE: endpoints, XDG_CONFIG_HOME: join(dataHome, "config"), XDG_CACHE_HOME: join(dataHome, "cache") };
const ready = "return !!document.querySelector('main.zantro-shell') && !document.querySelector('.zantro-startup')";

let session = await startProgram({ dataHome, env });
await session.waitFor(ready);
for (const [name, args] of [
  ["zantro_ai_save_connection", { provider: "openai", model: "gpt-bench", apiKey: "sk-bench" }],
  ["zantro_elevenlabs_save", { apiKey: "xi-bench", policy: { enabled: ["text-to-speech"], maxRequestsPerDay: 20, maxTextCharacters: 5000 } }],
]) {
  const reply = await session.invoke(name, args);
  if (reply.err) throw new Error(`${name}: ${reply.err}`);
}
await session.execute(
  "localStorage.setItem('vorlix:zantro:permission-profiles:v1', JSON.stringify({ [JSON.stringify(['openai', 'gpt-bench', null])]: { tools: ['media.elevenlabs.read:read'], scheduled: [] } }))",
);
await session.close();
session = await startProgram({ dataHome, env });
await session.waitFor(ready);

const sample = async (viaTool) => {
  const reply = await session.executeAsync(
    `const [viaTool, done] = arguments;
     (async () => {
       const start = performance.now();
       for (let i = 0; i < 20; i++) {
         if (viaTool) await window.__ZANTRO_AUTOMATION__.runAgentTool("elevenlabs_read", { resource: "voices" });
         else await window.__ZANTRO_SHELL__.invoke("zantro_elevenlabs_read", { resource: "voices" });
       }
       return (performance.now() - start) / 20;
     })().then((ms) => done({ ms }), (error) => done({ err: String(error?.message ?? error) }));`,
    [viaTool],
  );
  if (reply.err) throw new Error(reply.err);
  return reply.ms;
};

const tool = [];
const bare = [];
for (let i = 0; i < rounds; i++) {
  tool.push(await sample(true));
  bare.push(await sample(false));
  voice.requests.length = 0;
}
await session.close();
await model.close();
voice.stop();
removeDataHome(dataHome);
console.log(`elevenlabs_read through the executor ${median(tool).toFixed(2)} ms  bare command ${median(bare).toFixed(2)} ms  ratio ${(median(tool) / median(bare)).toFixed(2)}x`);
