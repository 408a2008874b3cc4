#!/usr/bin/env node
// Time to the workspace frame, empty and with a 5,000-item project, against a
// bare WebKitGTK window in the same run; and one project change on each.
//   xvfb-run -a -s "-screen 0 1920x1080x24" node bench/workspace_bench.mjs [rounds]
//
// What is measured, on one clock (this process's CLOCK_MONOTONIC):
// - exec: every program, ours and the bare window, is started through the
//   same tiny /bin/sh launcher. It opens a FIFO that we hold open for reading
//   and then execs the program with ZANTRO_STARTUP_PROBE_FD on that FIFO.
//   "exec" is the moment our pending open of the FIFO returns, i.e. a shell
//   start-up before the real exec for both programs alike. For our program
//   the launcher is the binary WebKitWebDriver starts, so the driver's own
//   start-up and the session request before the launch are not counted.
// - first script: the monotonic time the start-up probe writes into the
//   FIFO when the page can first run a script (the same probe in both
//   programs, see bench/startup_bench.py). Our program is measured both under
//   WebDriver (the runs that also wait for the frame) and started directly,
//   so the cost of automation itself shows.
// - frame: the moment `main.zantro-shell` enters the DOM (not the end of the
//   1.3 s start-up animation over it). Right after the WebDriver session
//   exists, a script in the page watches the DOM with a MutationObserver and
//   answers the page's Date.now() when the element appears; that wall-clock
//   time is mapped onto our monotonic clock through our own Date.now(). Both
//   wall clocks tick in whole milliseconds, so a frame time is good to about
//   1 ms. Should the element already be there when the script first runs,
//   the moment is unknown and the run is reported as a lower-bound miss.
// - one change: window.__ZANTRO_AUTOMATION__.createExplorerFolder, i.e. one
//   updateProjectState. The page clock is coarse (1 ms), so calls are timed
//   together: "alone" is the mean of 400 calls back to back while a save is
//   in flight (the document transform, the undo step and the change event;
//   their saves coalesce into one), "from idle" the mean of 30 single calls
//   each made with nothing pending (its save only scheduled for after the
//   frame), "until saved" the same calls timed until a flush settled (the
//   document text built at once from the kept item texts, the hand-over, the
//   IPC round trip and the SQLite write).
// - longest task: one change from idle and its save, left to run on its own
//   (a flush would build the text at once), until the save's reply. A probe
//   timer sets itself again and again (zero delay; nested timers are held to
//   4 ms); the longest gap between two of its turns is the longest the page
//   was held (a task, or a task and the frame drawn after it, plus that 4 ms). Also the longest gap between animation frames,
//   the longest probe gap before the save's hand-over to the back end, and
//   the hand-over with the write (from the bridge's call event to the reply:
//   the text goes in pieces, each posted when the shell has taken an earlier
//   one, so the reply is where the hand-over ends). They start once the
//   start-up overlay has gone. The first run is the first save after
//   start-up (no item text kept yet); the rest are changes on a warm page.
import { spawn, spawnSync } from "node:child_process";
import { chmodSync, closeSync, constants, copyFileSync, mkdirSync, mkdtempSync, openSync, rmSync, writeFileSync } from "node:fs";
import { open } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { PROGRAM, startProgram } from "../tests/e2e/webdriver.js";

const ROOT = resolve(import.meta.dirname, "..");
const BARE = join(ROOT, "build", "bench", "bare_window");
const ITEMS = 5000;
const rounds = Number(process.argv[2] ?? 5);

const scratch = mkdtempSync(join(tmpdir(), "zantro-workspace-bench-"));
const launcher = join(scratch, "launch.sh");
writeFileSync(
  launcher,
  '#!/bin/sh\nexec 9>"$ZANTRO_BENCH_PROBE_FIFO"\nZANTRO_STARTUP_PROBE_FD=9 exec "$ZANTRO_BENCH_TARGET" "$@"\n',
);
chmodSync(launcher, 0o755);

const mono = () => Number(process.hrtime.bigint()) / 1e6;

// ---------------------------------------------------------------- document

// A small deterministic generator, so every run opens the same document.
function random(seed) {
  let s = seed >>> 0;
  return () => {
    s ^= s << 13;
    s >>>= 0;
    s ^= s >>> 17;
    s ^= s << 5;
    s >>>= 0;
    return s / 2 ** 32;
  };
}

function hex(next, digits) {
  let out = "";
  while (out.length < digits) out += Math.floor(next() * 2 ** 32).toString(16).padStart(8, "0");
  return out.slice(0, digits);
}

// A collector's project: three wallets, inscriptions on Bitcoin, NFTs on
// Ethereum and Solana, traits with frequencies, thumbnail references,
// folders holding some items and a canvas with cards.
function bigDocument() {
  const next = random(20261216);
  const now = 1_765_000_000_000;
  const sources = [
    { id: "src-btc", label: "Ordinals vault", address: `bc1p${hex(next, 58)}`, enabled: true, color: "#f7931a", createdAt: now - 9e9 },
    { id: "src-eth", label: "Main EVM", address: `0x${hex(next, 40)}`, enabled: true, color: "#627eea", createdAt: now - 8e9 },
    { id: "src-sol", label: "Phantom", address: hex(next, 44), enabled: true, color: "#14f195", createdAt: now - 7e9 },
  ];
  const collections = Array.from({ length: 40 }, (_, i) => ({ key: `collection-${i}`, name: `Collection ${i} ${hex(next, 6)}` }));
  const traitTypes = ["Background", "Body", "Eyes", "Mouth", "Headwear", "Accessory"];
  const mimes = ["image/png", "image/webp", "image/svg+xml", "text/html", "image/gif"];
  const items = {};
  const ids = [];
  for (let i = 0; i < ITEMS; i++) {
    const kind = next();
    const collection = collections[Math.floor(next() * collections.length)];
    const traits = traitTypes.slice(0, 3 + Math.floor(next() * 3)).map((type) => ({
      type,
      value: `${type} ${Math.floor(next() * 24)}`,
      frequency: { count: 1 + Math.floor(next() * 400), total: 10_000 },
    }));
    const thumb = { key: `thumb-${hex(next, 32)}`, mime: "image/webp", version: "1" };
    const base = {
      explorerVisible: true,
      collection: collection.key,
      collectionName: collection.name,
      traits,
      vorlixSupported: false,
      vorlixKind: null,
      serial: null,
      slotCount: null,
      spec: null,
      composition: null,
      surfacePairs: [],
      rawThumbnail: thumb,
      compositionThumbnail: null,
      syncedAt: now - Math.floor(next() * 1e9),
    };
    let item;
    if (kind < 0.6) {
      const txid = hex(next, 64);
      const id = `${txid}i${Math.floor(next() * 4)}`;
      const name = `${collection.name} #${i}`;
      item = {
        ...base, id, chain: "bitcoin", sourceId: "src-btc", label: name, name,
        number: 70_000_000 + i, mime: mimes[Math.floor(next() * mimes.length)],
        utxo: `${txid}:0`, satpoint: `${txid}:0:0`, offset: 0, postage: next() < 0.5 ? 546 : 10_000,
      };
    } else if (kind < 0.9) {
      const token = Math.floor(next() * 10_000);
      const id = `ethereum:1:0x${hex(next, 40)}:${token}`;
      const name = `${collection.name} #${token}`;
      item = {
        ...base, id, chain: "ethereum", sourceId: "src-eth", label: name, name,
        tokenStandard: "ERC721", metadataUri: `ipfs://bafy${hex(next, 52)}/${token}.json`,
        number: null, mime: "image/png", utxo: null, satpoint: null, offset: null, postage: null,
      };
    } else {
      const id = hex(next, 44);
      const name = `${collection.name} #${i}`;
      item = {
        ...base, id, chain: "solana", sourceId: "src-sol", label: name, name,
        tokenStandard: "NonFungible", metadataUri: `https://arweave.net/${hex(next, 43)}`,
        number: null, mime: "image/png", utxo: null, satpoint: null, offset: null, postage: null,
      };
    }
    items[item.id] = item;
    ids.push(item.id);
  }
  const folders = Array.from({ length: 12 }, (_, i) => ({
    id: `folder-${hex(next, 12)}`,
    sourceId: sources[i % 3].id,
    name: `Folder ${i}`,
    parentPath: "folders",
    createdAt: now - i * 1000,
  }));
  const folderItems = Object.fromEntries(folders.map((f, i) => [f.id, ids.slice(i * 50, i * 50 + 50)]));
  const cards = ids.slice(0, 60).map((itemId, i) => ({
    id: `card-${i}`, itemId, objectType: "ordinal", x: (i % 10) * 220, y: Math.floor(i / 10) * 260, z: i + 1, scale: 1,
  }));
  return {
    schema: "vorlix-zantro",
    version: 1,
    sources,
    items,
    explorer: { folders, folderItems },
    canvas: { activeCanvasId: "canvas-1", canvases: [{ id: "canvas-1", name: "Canvas 1", topZ: 61, cards }] },
    drafts: {},
    notes: Object.fromEntries(ids.slice(0, 100).map((id, i) => [id, `Bought at block ${820_000 + i}.`])),
    updatedAt: now,
  };
}

// The store's own table statement, then the document as text.
function writeSeedDatabase() {
  const documentPath = join(scratch, "document.json");
  const text = JSON.stringify(bigDocument());
  writeFileSync(documentPath, text);
  const database = join(scratch, "seed.sqlite3");
  const result = spawnSync(
    "sqlite3",
    [
      database,
      "CREATE TABLE IF NOT EXISTS zantro_project_state (id INTEGER PRIMARY KEY CHECK (id = 1), " +
        "document TEXT NOT NULL CHECK (json_valid(document)));" +
        `INSERT INTO zantro_project_state (id, document) VALUES (1, CAST(readfile('${documentPath}') AS TEXT));`,
    ],
    { encoding: "utf8" },
  );
  if (result.status !== 0) throw new Error(`sqlite3: ${result.stderr}`);
  return { database, bytes: Buffer.byteLength(text) };
}

function dataHome(seed) {
  const home = mkdtempSync(join(scratch, "data-"));
  if (seed) {
    mkdirSync(join(home, "com.vorlix.zantro"), { recursive: true });
    copyFileSync(seed, join(home, "com.vorlix.zantro", "zantro.sqlite3"));
  }
  return home;
}

// ---------------------------------------------------------------- runs

// Opens the launcher's FIFO for reading; answers when the launcher opened it
// (exec) and, later, the probe's first-script time, both in monotonic ms.
function watchProbe() {
  const fifo = join(mkdtempSync(join(scratch, "probe-")), "probe");
  const made = spawnSync("mkfifo", [fifo]);
  if (made.status !== 0) throw new Error("mkfifo failed");
  const opened = open(fifo, "r").then((handle) => ({ handle, exec: mono() }));
  const firstScript = opened.then(async ({ handle }) => {
    let text = "";
    const buffer = Buffer.alloc(64);
    while (!text.includes("\n")) {
      const { bytesRead } = await handle.read(buffer, 0, buffer.length, null);
      if (bytesRead === 0) break;
      text += buffer.toString("utf8", 0, bytesRead);
    }
    await handle.close();
    if (!text.includes("\n")) throw new Error("the probe closed without a time");
    return Number(text.trim()) / 1000;
  });
  // After a failed start nobody opens the FIFO, and our pending open would
  // keep this process alive: open and close it as a writer ourselves.
  const release = () => {
    try {
      closeSync(openSync(fifo, constants.O_WRONLY | constants.O_NONBLOCK));
    } catch {}
  };
  return { fifo, exec: opened.then((o) => o.exec), firstScript, release };
}

// Our program or the bare window started directly: exec to first script.
async function directRun(target, seed) {
  const home = dataHome(seed);
  const probe = watchProbe();
  const child = spawn(launcher, [], {
    env: { ...process.env, XDG_DATA_HOME: home, ZANTRO_BENCH_PROBE_FIFO: probe.fifo, ZANTRO_BENCH_TARGET: target },
    stdio: "ignore",
    detached: true,
  });
  const exited = new Promise((r) => child.once("exit", r));
  const exec = await probe.exec;
  const firstScript = await probe.firstScript;
  process.kill(-child.pid, "SIGTERM");
  await exited;
  rmSync(home, { recursive: true, force: true });
  return { firstScript: firstScript - exec };
}

const FRAME_WATCH = `
  const done = arguments[arguments.length - 1];
  const present = () => !!document.querySelector("main.zantro-shell");
  if (present()) { done({ already: true, at: Date.now() }); return; }
  const observer = new MutationObserver(() => {
    if (!present()) return;
    const at = Date.now();
    observer.disconnect();
    done({ already: false, at });
  });
  observer.observe(document, { childList: true, subtree: true });`;

const CHANGE_TIMING = `
  const [alone, single, done] = arguments;
  const api = window.__ZANTRO_AUTOMATION__;
  const create = (name) => api.createExplorerFolder({ sourceId: "bench-source", name });
  const tick = () => new Promise((r) => setTimeout(r, 0));
  (async () => {
    await api.flushProjectSaves();
    for (let i = 0; i < 5; i++) { create("Warm-up " + i); await api.flushProjectSaves(); }
    let fromIdle = 0;
    let untilSaved = 0;
    for (let i = 0; i < single; i++) {
      await api.flushProjectSaves();
      await tick();
      const start = performance.now();
      create("Single " + i);
      fromIdle += performance.now() - start;
      await api.flushProjectSaves();
      untilSaved += performance.now() - start;
    }
    create("Kick-off");  // its save is in flight while the batch runs
    const start = performance.now();
    for (let i = 0; i < alone; i++) create("Batch " + i);
    const batch = performance.now() - start;
    await api.flushProjectSaves();
    done({ alone: batch / alone, fromIdle: fromIdle / single, untilSaved: untilSaved / single,
           items: Object.keys(api.getProjectState().items).length });
  })().catch((e) => done({ error: String(e) }));`;

const LONGEST_TASK = `
  const [done] = arguments;
  const api = window.__ZANTRO_AUTOMATION__;
  const twoFrames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  (async () => {
    await api.flushProjectSaves();
    {
      await twoFrames();
      let saveId = 0;
      let callAt = 0;
      let handover = 0;
      let settled;
      const saved = new Promise((r) => (settled = r));
      const onCall = (event) => {
        const detail = String(event.detail);
        if (saveId || !detail.includes('"cmd":"zantro_project_store_save"')) return;
        saveId = Number(detail.slice(0, detail.indexOf(" ")));
        callAt = performance.now();
      };
      const onReplyTo = (event) => {
        if (!saveId || event.detail !== saveId) return;
        handover = performance.now() - callAt;
        settled();
      };
      window.addEventListener("zantro-bridge-call", onCall);
      window.addEventListener("zantro-bridge-reply-to", onReplyTo);
      let running = true;
      let last = performance.now();
      let longest = 0;
      let beforeHandover = 0;
      const probe = () => {
        const now = performance.now();
        const gap = now - last;
        last = now;
        longest = Math.max(longest, gap);
        if (!callAt) beforeHandover = Math.max(beforeHandover, gap);
        if (running) setTimeout(probe, 0);
      };
      let lastFrame = 0;
      let frameGap = 0;
      const frame = (now) => {
        if (lastFrame) frameGap = Math.max(frameGap, now - lastFrame);
        lastFrame = now;
        if (running) requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
      await twoFrames();
      last = performance.now();
      setTimeout(probe, 0);
      const start = performance.now();
      api.createExplorerFolder({ sourceId: "bench-source", name: "Probe " + performance.now() });
      await saved;
      const untilSaved = performance.now() - start;
      await new Promise((r) => requestAnimationFrame(r));
      running = false;
      window.removeEventListener("zantro-bridge-call", onCall);
      window.removeEventListener("zantro-bridge-reply-to", onReplyTo);
      await api.flushProjectSaves();
      done({ longest, beforeHandover, frameGap, handover, untilSaved });
    }
  })().catch((e) => done({ error: String(e) }));`;

// Our program under WebDriver: exec to first script and to the frame; then,
// when asked, the change timings.
async function workspaceRun(seed, withChanges) {
  const home = dataHome(seed);
  const probe = watchProbe();
  // Our wall clock against our monotonic clock, to place the page's time.
  const wallToMono = Date.now() - mono();
  const session = await startProgram({
    dataHome: home,
    program: launcher,
    env: { ZANTRO_BENCH_PROBE_FIFO: probe.fifo, ZANTRO_BENCH_TARGET: PROGRAM },
  }).catch((error) => {
    probe.release();
    throw error;
  });
  try {
    const seen = await session.executeAsync(FRAME_WATCH);
    const exec = await probe.exec;
    const firstScript = await probe.firstScript;
    const frame = seen.at - wallToMono;
    const run = { firstScript: firstScript - exec, frame: frame - exec, late: seen.already };
    if (withChanges) {
      // Under a heavy load frames can come seconds apart; the measured scripts wait for several.
      await session.request("POST", session.s("/timeouts"), { script: 300_000 });
      // From idle: the start-up overlay (1.3 s, animated, over the frame) has gone.
      await session.executeAsync(`
        const done = arguments[arguments.length - 1];
        const check = () => (document.querySelector(".zantro-startup") ? setTimeout(check, 50) : requestAnimationFrame(() => done(null)));
        check();`);
      // Each change its own script: a slow frame must not run into the script time-out.
      run.longest = [];
      for (let i = 0; i < 6; i++) {
        const one = await session.executeAsync(LONGEST_TASK);
        if (one.error) throw new Error(one.error);
        run.longest.push(one);
      }
      const changes = await session.executeAsync(CHANGE_TIMING, [400, 30]);
      if (changes.error) throw new Error(changes.error);
      run.changes = changes;
    }
    return run;
  } finally {
    await session.close();
    rmSync(home, { recursive: true, force: true });
  }
}

// ---------------------------------------------------------------- report

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

try {
  const seed = writeSeedDatabase();
  console.log(`${ITEMS}-item document: ${(seed.bytes / 1024 / 1024).toFixed(1)} MiB; ${rounds} rounds`);
  // One unrecorded round warms the file cache for everything.
  await directRun(BARE, null);
  await workspaceRun(null, false);
  await workspaceRun(seed.database, false);

  const results = { bare: [], direct: [], empty: [], big: [] };
  for (let round = 0; round < rounds; round++) {
    results.bare.push(await directRun(BARE, null));
    results.direct.push(await directRun(PROGRAM, null));
    results.empty.push(await workspaceRun(null, true));
    results.big.push(await workspaceRun(seed.database, true));
  }

  const bareFirst = median(results.bare.map((r) => r.firstScript));
  const fmt = (ms) => `${ms.toFixed(1).padStart(8)} ms`;
  const ratio = (ms) => `${(ms / bareFirst).toFixed(2).padStart(6)}x`;
  console.log("\nexec to ...                         median     / bare first script");
  console.log(`bare window, first script        ${fmt(bareFirst)}  ${ratio(bareFirst)}`);
  const direct = median(results.direct.map((r) => r.firstScript));
  console.log(`program, first script (no WD)    ${fmt(direct)}  ${ratio(direct)}`);
  for (const [key, label] of [["empty", "empty"], ["big", `${ITEMS} items`]]) {
    const first = median(results[key].map((r) => r.firstScript));
    const frame = median(results[key].map((r) => r.frame));
    console.log(`program ${label.padEnd(11)} first script ${fmt(first)}  ${ratio(first)}`);
    console.log(`program ${label.padEnd(11)} frame        ${fmt(frame)}  ${ratio(frame)}`);
    const late = results[key].filter((r) => r.late).length;
    if (late) console.log(`  (${late} run(s) found the frame already shown: their time is a lower bound)`);
  }

  const change = (key, field) => median(results[key].map((r) => r.changes[field]));
  console.log("\none updateProjectState (createExplorerFolder), median of round means");
  console.log("document        alone       from idle   until saved");
  for (const [key, label] of [["empty", "empty"], ["big", `${ITEMS} items`]]) {
    const cells = ["alone", "fromIdle", "untilSaved"].map((f) => `${change(key, f).toFixed(3).padStart(8)} ms`);
    console.log(`${label.padEnd(12)} ${cells.join(" ")}`);
  }
  const ms = (value) => `${value.toFixed(1).padStart(7)} ms`;
  console.log("\none change from idle until its save's reply, the save left to run on its own: longest ...");
  console.log("document     run          task         frame gap    before hand-over  call to reply");
  for (const [key, label] of [["empty", "empty"], ["big", `${ITEMS} items`]]) {
    const first = results[key].map((r) => r.longest[0]);
    const warm = results[key].flatMap((r) => r.longest.slice(1));
    for (const [name, runs] of [["first save", first], ["warm", warm]]) {
      const cell = (field) => ms(median(runs.map((r) => r[field])));
      const worst = ms(Math.max(...runs.map((r) => r.longest)));
      console.log(
        `${label.padEnd(12)} ${name.padEnd(11)} ${cell("longest")} ${cell("frameGap")} ${cell("beforeHandover")}     ${cell("handover")}` +
          `   (worst task ${worst.trim()}, until saved ${cell("untilSaved").trim()})`,
      );
    }
  }
  console.log("(medians over rounds; a task figure is the longest gap between two turns of a zero-delay probe timer, 4 ms clamp included)");

  const bigItems = results.big[0].changes.items;
  if (bigItems !== ITEMS) console.log(`warning: the page held ${bigItems} items, not ${ITEMS}`);
  // An empty document's change can stay under the page's clock tick.
  const changeRatio = (f) =>
    change("empty", f) > 0 ? `${(change("big", f) / change("empty", f)).toFixed(2)}x` : "n/a (empty under 1 tick)";
  console.log(
    `ratio ${ITEMS} items / empty: alone ${changeRatio("alone")}, from idle ${changeRatio("fromIdle")}, ` +
      `until saved ${changeRatio("untilSaved")}`,
  );
} finally {
  rmSync(scratch, { recursive: true, force: true });
}
