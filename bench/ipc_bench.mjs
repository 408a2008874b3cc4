#!/usr/bin/env node
// Page-to-back-end round trips through the real window, against a bare
// WebKit reply channel in the same program and run (automation only).
//   xvfb-run -a -s "-screen 0 1920x1080x24" node bench/ipc_bench.mjs [calls]
import { makeDataHome, removeDataHome, startProgram } from "../tests/e2e/webdriver.js";

const calls = Number(process.argv[2] ?? 300);
const dataHome = makeDataHome();
const session = await startProgram({ dataHome });
await session.waitFor("return !!document.querySelector('main.zantro-shell')");

const MB = 1024 * 1024;
async function measure(kind, size) {
  return session.executeAsync(
    `const [kind, size, calls, done] = arguments;
     const bare = () => window.webkit.messageHandlers.zantroBare.postMessage(size);
     const echo = () => window.__ZANTRO_SHELL__.invoke("plugin:zantro-test|echo", { size });
     const command = () => window.__ZANTRO_SHELL__.invoke("zantro_inscribe_cancel_wallet", {});
     const call = kind === "bare" ? bare : kind === "echo" ? echo : command;
     (async () => {
       for (let i = 0; i < 20; i++) await call();
       // The page's clock is coarse (1 ms), so the mean over many calls.
       const start = performance.now();
       for (let i = 0; i < calls; i++) {
         const r = await call();
         if (kind !== "command" && r.length !== size) throw new Error("bad reply");
       }
       done((performance.now() - start) / calls);
     })().catch((e) => done(String(e)));`,
    [kind, size, size >= MB ? Math.min(calls, 60) : calls * 10],
  );
}

// Rounds alternate between the two channels so that a busy moment of the
// machine weighs on both; the medians of the rounds are compared.
const ROUNDS = 5;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const rows = [];
for (const [label, size] of [["small", 16], ["1 MB", MB]]) {
  const bare = [];
  const ours = [];
  for (let round = 0; round < ROUNDS; round++) {
    bare.push(await measure("bare", size));
    ours.push(await measure("echo", size));
  }
  rows.push([label, median(bare), median(ours)]);
}
const command = await measure("command", 0);
await session.close();
removeDataHome(dataHome);

for (const [label, bare, ours] of rows) {
  console.log(`${label.padEnd(6)} bare ${bare.toFixed(3)} ms  bridge ${ours.toFixed(3)} ms  ratio ${(ours / bare).toFixed(2)}x`);
}
console.log(`command zantro_inscribe_cancel_wallet through the dispatcher: ${command.toFixed(3)} ms`);
