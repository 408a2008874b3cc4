#!/usr/bin/env node
// The AI runtime worker's MCP exchange on its own, without the back end:
// this process writes the worker's request lines itself (as the runtime slot
// does) and times, in alternating rounds of 20 in the same run,
//   - mcp.call of the stdio fake's echo tool through worker.mjs,
//   - the same call through a minimal relay (bench/mcp_relay_worker.mjs: one
//     kept SDK client, no checks at all), the floor of any worker in between,
//   - mcp.read servers through worker.mjs (the worker line without an
//     exchange),
//   - the same echo call from a bare SDK client in this process.
// It also reads each process's CPU time from /proc, to tell the worker's own
// work from the wake-ups and cold caches an extra process turn brings.
//   build/node22/bin/node bench/mcp_worker_bench.mjs [calls]
import { spawn } from "node:child_process";
import { randomUUID } from "node:crypto";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const calls = Number(process.argv[2] ?? 1000);
const roundCalls = 20;
const here = path.dirname(fileURLToPath(import.meta.url));
const runtime = path.join(here, "../resources/zantro-ai-runtime");
const serverScript = path.join(here, "../tests/fakes/mcp/stdio_server.mjs");
const node = process.execPath;

const server = {
  allowedTools: ["echo"],
  args: [serverScript, "--record", "/dev/null"],
  command: node,
  enabled: true,
  env: { BENCH: "1" },
  id: "echo",
  name: "echo",
  token: null,
  transport: "stdio",
  url: "",
};
// Keys in ascending order, as the back end writes them.
const configText = JSON.stringify({ servers: [server] });
const policyText = JSON.stringify({ allowedDomains: [], blockedDomains: [] });

// CPU time (user + system) of one process, in ms; the clock ticks are 10 ms,
// so only sums over many calls mean anything.
function cpuMs(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, "utf8").replace(/^.*\) /s, "").split(" ");
  return (Number(fields[11]) + Number(fields[12])) * 10;
}
const childrenOf = (pid) =>
  readFileSync(`/proc/${pid}/task/${pid}/children`, "utf8").trim().split(/\s+/).filter(Boolean).map(Number);

// A worker process spoken to by request lines, one reply line each.
function startWorker(script) {
  const child = spawn(node, [script], { cwd: path.dirname(script), stdio: ["pipe", "pipe", "inherit"] });
  let pending = "";
  let waiting = null;
  child.stdout.setEncoding("utf8");
  child.stdout.on("data", (chunk) => {
    pending += chunk;
    const end = pending.indexOf("\n");
    if (end === -1 || !waiting) return;
    const line = pending.slice(0, end);
    pending = pending.slice(end + 1);
    const resolve = waiting;
    waiting = null;
    resolve(line);
  });
  const ask = (action, input) =>
    new Promise((resolve) => {
      waiting = resolve;
      const id = randomUUID();
      child.stdin.write(`{"action":"${action}","config":${configText},"id":"${id}","input":${JSON.stringify(input)},"policy":${policyText}}\n`);
    });
  return { child, ask, server: () => childrenOf(child.pid)[0] };
}

const callInput = (i) => ({ serverId: "echo", name: "echo", arguments: { text: `call ${i}` } });
const readInput = { action: "servers", serverId: null, cursor: null };

const worker = startWorker(path.join(runtime, "worker.mjs"));
const relay = startWorker(path.join(here, "mcp_relay_worker.mjs"));
for (const side of [worker, relay]) {
  const reply = await side.ask("mcp.call", callInput(-1));
  if (!reply.includes('"ok":true')) throw new Error(`warm-up failed: ${reply}`);
}

const require = createRequire(path.join(runtime, "package.json"));
const load = (name) => import(pathToFileURL(require.resolve(`@modelcontextprotocol/sdk/${name}`)).href);
const { Client } = await load("client/index.js");
const { StdioClientTransport } = await load("client/stdio.js");
const bare = new Client({ name: "bench", version: "1.0.0" });
await bare.connect(new StdioClientTransport({ command: node, args: server.args, stderr: "ignore" }));
await bare.callTool({ name: "echo", arguments: { text: "warm" } });
const bareServer = childrenOf(process.pid).find((pid) => pid !== worker.child.pid && pid !== relay.child.pid);

const sides = {
  worker: { run: (i) => worker.ask("mcp.call", callInput(i)), pids: [worker.child.pid, worker.server()] },
  relay: { run: (i) => relay.ask("mcp.call", callInput(i)), pids: [relay.child.pid, relay.server()] },
  read: { run: () => worker.ask("mcp.read", readInput), pids: [worker.child.pid] },
  bare: { run: (i) => bare.callTool({ name: "echo", arguments: { text: `call ${i}` } }), pids: [process.pid, bareServer] },
};
const names = Object.keys(sides);
for (const side of Object.values(sides)) Object.assign(side, { ms: 0, cpu: side.pids.map(() => 0), ratios: [] });

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
for (let done = 0, round = 0; done < calls; done += roundCalls, round += 1) {
  // Which side goes first turns with each round.
  const order = names.map((_, k) => names[(k + round) % names.length]);
  const roundMs = {};
  for (const name of order) {
    const side = sides[name];
    const before = side.pids.map(cpuMs);
    const start = performance.now();
    for (let i = done; i < done + roundCalls; i += 1) await side.run(i);
    roundMs[name] = performance.now() - start;
    side.ms += roundMs[name];
    side.pids.forEach((pid, k) => (side.cpu[k] += cpuMs(pid) - before[k]));
  }
  for (const name of names) sides[name].ratios.push(roundMs[name] / roundMs.bare);
}

const n = Math.ceil(calls / roundCalls) * roundCalls;
const perCall = (name) => sides[name].ms / n;
const cpu = (name, k) => (sides[name].cpu[k] / n).toFixed(3);
console.log(`${n} calls each, rounds of ${roundCalls}, node ${process.version}`);
console.log(`worker mcp.call: ${perCall("worker").toFixed(3)} ms per call (CPU: worker ${cpu("worker", 0)}, its server ${cpu("worker", 1)})`);
console.log(`relay mcp.call:  ${perCall("relay").toFixed(3)} ms per call (CPU: relay ${cpu("relay", 0)}, its server ${cpu("relay", 1)})`);
console.log(`worker mcp.read: ${perCall("read").toFixed(3)} ms per call (CPU: worker ${cpu("read", 0)})`);
console.log(`bare SDK client: ${perCall("bare").toFixed(3)} ms per call (CPU: this process ${cpu("bare", 0)}, its server ${cpu("bare", 1)})`);
for (const name of ["worker", "relay"]) {
  console.log(`${name} / bare: ${(sides[name].ms / sides.bare.ms).toFixed(2)} (median of rounds ${median(sides[name].ratios).toFixed(2)})`);
}

await bare.close();
worker.child.stdin.end();
relay.child.stdin.end();
