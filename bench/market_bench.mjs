#!/usr/bin/env node
// OpenSea reads through the real program against the fake OpenSea API, in one
// run:
//   1. 500 opensea_collection_stats calls from the page, one after another,
//      against 500 bare GETs of the same replies by curl (one curl process,
//      "Connection: close" so that each GET opens its own connection, as each
//      command does);
//   2. one manual market sync over 1,000 saved collection targets (each one
//      fetched and stored) against 1,000 direct opensea_collection_stats
//      calls from the page, and against the same durability done bare: 1,000
//      GETs (curl, one connection each) plus 1,000 one-connection commits
//      (build/bench/store_baseline), and against the same commits each made
//      after the sync's own pause between two writes.
//   xvfb-run -a -s "-screen 0 1920x1080x24" node bench/market_bench.mjs
import { spawn, spawnSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { createInterface } from "node:readline";
import { makeDataHome, removeDataHome, startProgram } from "../tests/e2e/webdriver.js";

const ROOT = resolve(import.meta.dirname, "..");
const FAKE = join(ROOT, "build", "fakes", "zantro-fake-opensea");
const STORE_BASELINE = join(ROOT, "build", "bench", "store_baseline");
const KEY = "bench-key-12345678";
const CALLS = 500;
const TARGETS = 1000;

const fake = spawn(FAKE, [], { stdio: ["pipe", "pipe", "inherit"] });
const base = await new Promise((done) => createInterface({ input: fake.stdout }).once("line", done));
const dataHome = makeDataHome();
const endpoints = join(dataHome, "endpoints.json");
writeFileSync(endpoints, JSON.stringify({ opensea: base }));
const session = await startProgram({
  dataHome,
  env: { ZANTRO_ENDPOINTS_FILE: endpoints, XDG_CONFIG_HOME: join(dataHome, "config") },
});

try {
  await session.waitFor("return window.__ZANTRO_AUTOMATION__ !== undefined && document.querySelector('.zantro-shell') !== null");
  await session.invoke("opensea_save_key", { key: KEY });
  // The sync of 1,000 targets is one script: on a busy machine it can take
  // longer than WebDriver's default 30 s for a script.
  await session.request("POST", session.s("/timeouts"), { script: 900_000 });

  // Page-side loop of `count` stats calls; answers the elapsed milliseconds.
  const pageCalls = (count) =>
    session.executeAsync(
      `const [count, done] = arguments;
       (async () => {
         const shell = window.__ZANTRO_SHELL__;
         const start = performance.now();
         for (let i = 0; i < count; i += 1) await shell.invoke("opensea_collection_stats", { slug: "bench-" + i });
         done(performance.now() - start);
       })().catch((error) => done("failed: " + error));`,
      [count],
    );

  // Past the start-up animation and the first tick of the sync schedule.
  await session.waitFor("return document.querySelector('.zantro-startup') === null");
  await pageCalls(200); // warm-up
  const ours = await pageCalls(CALLS);

  const config = Array.from({ length: CALLS }, (_, i) => `url = "${base}/api/v2/collections/bench-${i}/stats"\noutput = "/dev/null"`).join("\n");
  const curlStart = performance.now();
  const curl = spawnSync(
    "curl",
    ["-s", "-H", `x-api-key: ${KEY}`, "-H", "accept: application/json", "-H", "Connection: close", "--config", "-"],
    { input: config },
  );
  const bare = performance.now() - curlStart;
  if (curl.status !== 0) throw new Error(`curl failed: ${curl.stderr}`);

  // 1,000 saved targets, then one manual run over them.
  const results = {};
  for (let i = 0; i < TARGETS; i += 1) {
    results[`collection:target-${i}`] = { provider: "opensea", fetchedAt: 1, result: { total: {} } };
  }
  await session.invoke("market_store_write", { data: { results, links: {} } });
  // A fresh page copy of the store (the open reads the targets). The mark
  // tells the new page from the old one, which still answers the wait below
  // until the reload has replaced it.
  await session.execute("window.__marketBenchOldPage = true; location.reload()");
  await session.waitFor(
    "return window.__marketBenchOldPage === undefined && window.__ZANTRO_AUTOMATION__ !== undefined && document.querySelector('.zantro-shell') !== null",
  );
  const sync = await session.executeAsync(
    `const done = arguments[0];
     const start = performance.now();
     window.__ZANTRO_AUTOMATION__.requestMarketSync(true)
       .then((summary) => done({ ms: performance.now() - start, summary }), (error) => done({ error: String(error) }));`,
  );
  if (!sync.summary) throw new Error(`sync failed: ${JSON.stringify(sync)}`);
  const direct = await pageCalls(TARGETS);

  // The same durability, bare: each target fetched on its own connection
  // (curl) and its answer committed on its own SQLite connection (a bare
  // program), which is what the sync does by design.
  const targetConfig = Array.from({ length: TARGETS }, (_, i) => `url = "${base}/api/v2/collections/target-${i}/stats"\noutput = "/dev/null"`).join("\n");
  const targetCurlStart = performance.now();
  const targetCurl = spawnSync(
    "curl",
    ["-s", "-H", `x-api-key: ${KEY}`, "-H", "accept: application/json", "-H", "Connection: close", "--config", "-"],
    { input: targetConfig },
  );
  const targetGets = performance.now() - targetCurlStart;
  if (targetCurl.status !== 0) throw new Error(`curl failed: ${targetCurl.stderr}`);
  const reply = spawnSync("curl", ["-s", "-H", `x-api-key: ${KEY}`, `${base}/api/v2/collections/target-0/stats`]);
  const floorDatabase = join(dataHome, "floor.sqlite3");
  const commits = spawnSync(STORE_BASELINE, ["put", floorDatabase, String(TARGETS), String(reply.stdout.length)], { encoding: "utf8" });
  if (commits.status !== 0) throw new Error(`store_baseline failed: ${commits.stderr}`);
  const commitMs = JSON.parse(commits.stdout).ms;
  // The same commits with the sync's pause between two writes before each (one
  // target less one bare commit): after such a pause the disk and the CPUs
  // have idled, and a commit's syncs take longer than back to back.
  const PAUSED = 300;
  const pauseMs = Math.max(0, (sync.ms - commitMs) / TARGETS);
  const paused = spawnSync(STORE_BASELINE, ["put", join(dataHome, "floor-paused.sqlite3"), String(PAUSED), String(reply.stdout.length), String(Math.round(pauseMs * 1000))], { encoding: "utf8" });
  if (paused.status !== 0) throw new Error(`store_baseline failed: ${paused.stderr}`);
  const pausedCommitMs = (JSON.parse(paused.stdout).ms / PAUSED) * TARGETS;

  const row = (label, ms, count) => `${label.padEnd(58)} ${ms.toFixed(1).padStart(9)} ms  ${(ms / count).toFixed(3)} ms each`;
  console.log(row(`${CALLS} opensea_collection_stats from the page`, ours, CALLS));
  console.log(row(`${CALLS} bare GETs (curl, one connection each)`, bare, CALLS));
  console.log(`ratio: ${(ours / bare).toFixed(2)}`);
  console.log(row(`manual sync over ${TARGETS} targets (${sync.summary})`, sync.ms, TARGETS));
  console.log(row(`${TARGETS} direct opensea_collection_stats from the page`, direct, TARGETS));
  console.log(`ratio: ${(sync.ms / direct).toFixed(2)}`);
  console.log(row(`${TARGETS} bare GETs of the targets (curl, one connection each)`, targetGets, TARGETS));
  console.log(row(`${TARGETS} bare one-connection commits of ${reply.stdout.length} bytes`, commitMs, TARGETS));
  console.log(`sync against the same durability bare (GETs + commits): ratio ${(sync.ms / (targetGets + commitMs)).toFixed(2)}`);
  console.log(row(`${TARGETS} commits, each after the sync's pause (${pauseMs.toFixed(2)} ms; ${PAUSED} timed)`, pausedCommitMs, TARGETS));
  console.log(`sync against GETs + commits after the same pause: ratio ${(sync.ms / (targetGets + pausedCommitMs)).toFixed(2)}`);
} finally {
  await session.close();
  fake.kill("SIGTERM");
  removeDataHome(dataHome);
}
