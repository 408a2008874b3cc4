#!/usr/bin/env node
// Project bundle save and open through the real window, with 1,000 media
// records of 100 KB (half random bytes, half text), against `zip -6` of the
// same member files and `unzip` of the written bundle in the same run, and
// against the same durability done bare (build/bench/store_baseline: one
// connection and one commit per record, as the stores do by design).
//   xvfb-run -a -s "-screen 0 1920x1080x24" node bench/bundle_bench.mjs [rounds]
//
// Save: from the click on File > Save As... (the dialog answered by the test
// variable) until the bundle file exists; the shell writes a sibling and
// renames it, so the file appears whole. Open: from the click on File >
// Open... until the project installed from the bundle is current (a marker
// folder made just before is gone). Both are polled every 10 ms.
import { spawnSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { setTimeout as delay } from "node:timers/promises";
import { makeDataHome, removeDataHome, startProgram } from "../tests/e2e/webdriver.js";

const STORE_BASELINE = join(import.meta.dirname, "..", "build", "bench", "store_baseline");
const RECORDS = 1000;
const RECORD_BYTES = 100 * 1024;
const rounds = Number(process.argv[2] ?? 3);
const FRAME = "return !!document.querySelector('main.zantro-shell') && !document.querySelector('.zantro-startup')";

const scratch = mkdtempSync(join(tmpdir(), "zantro-bundle-bench-"));
const bundles = Array.from({ length: rounds }, (_, round) => join(scratch, `vorlix-zantro${String(round + 1).padStart(2, "0")}.qelt`));

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function chooseMenu(session, menu, entry) {
  await session.click(`//button[contains(@class,'zantro-menu-button') and .='${menu}']`);
  await session.click(`//div[@role='menu']//button[span[@class='zantro-menu-label' and .='${entry}']]`);
}

async function until(check, timeout = 600_000) {
  const end = Date.now() + timeout;
  while (!(await check())) {
    if (Date.now() > end) throw new Error("timed out");
    await delay(10);
  }
}

function timed(command, args, options) {
  const start = performance.now();
  const result = spawnSync(command, args, { stdio: "ignore", ...options });
  if (result.status !== 0) throw new Error(`${command} failed`);
  return performance.now() - start;
}

const writerHome = makeDataHome();
const readerHome = makeDataHome();
try {
  const saves = [];
  let fillMs = 0;
  let session = await startProgram({ dataHome: writerHome, env: { ZANTRO_TEST_DIALOG_ANSWERS: JSON.stringify(bundles) } });
  try {
    await session.waitFor(FRAME);
    const fillStart = performance.now();
    // In batches, so that no script outlasts the driver's request time-out
    // on a busy machine.
    for (let first = 0; first < RECORDS; first += 100) {
      const filled = await session.executeAsync(
        `const [first, count, size, done] = arguments;
         const hooks = window.__ZANTRO_AUTOMATION__;
         const words = "ordinal inscription satoshi collection floor trait rarity ";
         (async () => {
           for (let index = first; index < first + count; index += 1) {
             const bytes = new Uint8Array(size);
             if (index % 2 === 0) {
               for (let at = 0; at < size; at += 65536) crypto.getRandomValues(bytes.subarray(at, Math.min(at + 65536, size)));
             } else {
               const text = new TextEncoder().encode((index + " " + words).repeat(Math.ceil(size / words.length)));
               bytes.set(text.subarray(0, size));
             }
             await hooks.writeMediaRecord({ key: "bench:" + String(index).padStart(4, "0"), mime: "application/octet-stream",
               version: "1", updatedAt: index, blob: new Blob([bytes]) });
           }
           return true;
         })().then(done, (e) => done(String(e)));`,
        [first, Math.min(100, RECORDS - first), RECORD_BYTES],
      );
      if (filled !== true) throw new Error(`filling the media failed: ${filled}`);
    }
    fillMs = performance.now() - fillStart;
    for (const bundle of bundles) {
      const start = performance.now();
      await chooseMenu(session, "File", "Save As...");
      await until(() => existsSync(bundle));
      saves.push(performance.now() - start);
    }
  } finally {
    await session.close();
  }

  const opens = [];
  session = await startProgram({ dataHome: readerHome, env: { ZANTRO_TEST_DIALOG_ANSWERS: JSON.stringify(bundles) } });
  try {
    await session.waitFor(FRAME);
    for (let round = 0; round < rounds; round += 1) {
      await session.execute("window.__ZANTRO_AUTOMATION__.createExplorerFolder({ sourceId: 'x', name: 'Marker' }); return null");
      const start = performance.now();
      await chooseMenu(session, "File", "Open...");
      await until(async () =>
        session.execute("return !window.__ZANTRO_AUTOMATION__.getProjectState().explorer.folders.some((f) => f.name === 'Marker')"),
      );
      opens.push(performance.now() - start);
      if (await session.execute("return document.querySelector('.zantro-dialog-layer') !== null")) throw new Error("open failed");
    }
  } finally {
    await session.close();
  }

  const members = join(scratch, "members");
  mkdirSync(members);
  timed("unzip", ["-q", bundles[0], "-d", members]);
  const zips = [];
  const unzips = [];
  for (let round = 0; round < rounds; round += 1) {
    const packed = join(scratch, `packed${round}.zip`);
    zips.push(timed("zip", ["-q", "-6", "-r", packed, "zantro-state.json", "assets", "manifest.json"], { cwd: members }));
    const target = join(scratch, `unpacked${round}`);
    unzips.push(timed("unzip", ["-q", bundles[0], "-d", target]));
    rmSync(target, { recursive: true, force: true });
  }

  // The same durability, bare: one SQLite connection and one commit per
  // record (what bundle staging does by design), and one connection per
  // record read (what the export does), by a bare program.
  const storeFloor = (mode, database) => {
    const run = spawnSync(STORE_BASELINE, [mode, database, String(RECORDS), String(RECORD_BYTES)], { encoding: "utf8" });
    if (run.status !== 0) throw new Error(`store_baseline ${mode} failed: ${run.stderr}`);
    return JSON.parse(run.stdout).ms;
  };
  const puts = [];
  const gets = [];
  for (let round = 0; round < rounds; round += 1) {
    const database = join(scratch, `floor${round}.sqlite3`);
    puts.push(storeFloor("put", database));
    gets.push(storeFloor("get", database));
  }
  const saveFloor = median(gets) + median(zips);
  const openFloor = median(unzips) + median(puts);

  const mib = (statSync(bundles[0]).size / 1024 / 1024).toFixed(1);
  console.log(`${RECORDS} records of ${RECORD_BYTES / 1024} KB, bundle ${mib} MiB, ${rounds} rounds (medians)`);
  console.log(`save through the window ${median(saves).toFixed(0)} ms   zip -6 ${median(zips).toFixed(0)} ms   ratio ${(median(saves) / median(zips)).toFixed(2)}`);
  console.log(`open through the window ${median(opens).toFixed(0)} ms   unzip ${median(unzips).toFixed(0)} ms   ratio ${(median(opens) / median(unzips)).toFixed(2)}`);
  console.log(`same durability, bare: ${RECORDS} one-connection reads ${median(gets).toFixed(0)} ms, ${RECORDS} one-connection commits ${median(puts).toFixed(0)} ms`);
  console.log(`save against reads + zip -6 ${saveFloor.toFixed(0)} ms   ratio ${(median(saves) / saveFloor).toFixed(2)}`);
  console.log(`open against unzip + commits ${openFloor.toFixed(0)} ms   ratio ${(median(opens) / openFloor).toFixed(2)}`);
  // Opening stages every record with its own store write, so the same
  // records written one by one through the media store are the floor.
  console.log(`for reference: writing the ${RECORDS} records one by one through the media store took ${fillMs.toFixed(0)} ms`);
  console.log(`save rounds ${saves.map((v) => v.toFixed(0)).join(" ")}; open rounds ${opens.map((v) => v.toFixed(0)).join(" ")}`);
} finally {
  removeDataHome(writerHome);
  removeDataHome(readerHome);
  rmSync(scratch, { recursive: true, force: true });
}
