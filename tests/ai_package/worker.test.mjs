// The real runtime worker under Node.js 22, spoken to over its standard
// streams as the back end does, against fakes on 127.0.0.1. As root the
// worker runs under the unprivileged preview account, as the program runs
// it, so that chromium keeps its sandbox.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { createInterface } from "node:readline";
import { createRequire } from "node:module";
import { execFileSync } from "node:child_process";

const require = createRequire(import.meta.url);
const { startWebsites, startRoziNode, startInscriptionService } = require("../fakes/ai_runtime_fakes.js");
const workerPath = process.env.ZANTRO_AI_WORKER;

function account() {
  if (process.getuid() !== 0) return {};
  const uid = Number(execFileSync("id", ["-u", "zantro-preview"]).toString());
  const gid = Number(execFileSync("id", ["-g", "zantro-preview"]).toString());
  return { uid, gid };
}

// A service's answer is waited for as long as a busy machine may need; only
// the test of a stalled service asks for a short limit, which no other answer
// then races.
function startWorker({ serviceTimeoutMs = 120_000 } = {}) {
  const child = spawn(process.execPath, [workerPath], {
    stdio: ["pipe", "pipe", "ignore"],
    env: { ...process.env, ZANTRO_AI_SERVICE_TIMEOUT_MS: String(serviceTimeoutMs), HOME: "/tmp" },
    ...account(),
  });
  const pending = [];
  const lines = [];
  createInterface({ input: child.stdout }).on("line", (line) => {
    lines.push(line);
    pending.shift()?.(JSON.parse(line));
  });
  let next = 0;
  const request = (action, input, { config = null, policy = defaultPolicy } = {}) =>
    new Promise((resolve) => {
      pending.push(resolve);
      child.stdin.write(JSON.stringify({ action, config, id: `r${next++}`, input, policy }) + "\n");
    });
  const exited = new Promise((resolve) => child.on("exit", (code) => resolve(code)));
  return { child, request, lines, exited, raw: (text) => child.stdin.write(text) };
}

const defaultPolicy = { freeAccess: false, freeReadOnly: true, sites: [], version: 1 };
let sites, rozi, inscription;
before(async () => {
  sites = await startWebsites();
  rozi = await startRoziNode();
  inscription = await startInscriptionService();
});
after(async () => {
  await sites.close();
  await rozi.close();
  await inscription.close();
});

test("answers each request with one line that echoes its id, and exits when its input ends", async () => {
  const worker = startWorker();
  worker.raw("not json\n");
  while (worker.lines.length === 0) await new Promise((resolve) => setTimeout(resolve, 50));
  const first = JSON.parse(worker.lines[0]);
  assert.deepEqual(first, { id: null, ok: false, error: "Invalid runtime request." });
  assert.deepEqual(await worker.request("nothing.such", {}), { id: "r0", ok: false, error: "Unknown tool operation." });
  assert.deepEqual(await worker.request("mcp.read", {}), { id: "r1", ok: false, error: "Use action servers or tools." });
  worker.child.stdin.end();
  assert.equal(await worker.exited, 0);
  assert.equal(worker.lines.length, 3);
});

test("reads requests split across writes, several in one write, with CR LF, and a last one without its LF", async () => {
  const worker = startWorker();
  const line = (id, text) => JSON.stringify({ action: "nothing.such", config: null, id, input: { text }, policy: defaultPolicy });
  // "é" and "€" are cut between their bytes.
  const first = Buffer.from(line("a", "é€") + "\n");
  const cut = first.indexOf(Buffer.from("€")) + 1;
  worker.child.stdin.write(first.subarray(0, cut));
  await new Promise((resolve) => setTimeout(resolve, 100));
  worker.child.stdin.write(first.subarray(cut));
  worker.raw(line("b", "x") + "\r\n" + line("c", "y") + "\n" + line("d", "z"));
  worker.child.stdin.end();
  assert.equal(await worker.exited, 0);
  assert.deepEqual(
    worker.lines.map((text) => JSON.parse(text)),
    ["a", "b", "c", "d"].map((id) => ({ id, ok: false, error: "Unknown tool operation." })),
  );
});

test("reads Bitcoin Rozi with the nine read-only methods only", async () => {
  const worker = startWorker();
  const config = { inscriptionUrl: "", rpcPassword: "rozi-secret", rpcUrl: rozi.origin + "/", rpcUser: "rozi" };
  const calls = [
    ["getblockchaininfo", [], { chain: "main", blocks: 840000 }],
    ["getnetworkinfo", [], { version: 270000 }],
    ["getmempoolinfo", [], { size: 12 }],
    ["getblockcount", [], 840000],
    ["getblockhash", [840000], "hash-840000"],
    ["getblock", ["h", 1], { hash: "h", verbosity: 1 }],
    ["getrawtransaction", ["t", true], { txid: "t" }],
    ["gettxout", ["t", 0, true], { txid: "t", vout: 0 }],
    ["estimatesmartfee", [6], { feerate: 0.0001, blocks: 6 }],
  ];
  for (const [method, params, result] of calls) {
    assert.deepEqual((await worker.request("bitcoin.read", { method, params }, { config })).result, result, method);
  }
  const sent = rozi.requests.length;
  for (const method of ["sendrawtransaction", "dumpprivkey", "stop"]) {
    const reply = await worker.request("bitcoin.read", { method, params: [] }, { config });
    assert.equal(reply.ok, false);
    assert.match(reply.error, /not allowed/);
  }
  assert.equal(rozi.requests.length, sent, "refused methods never reach the node");
  const last = rozi.requests.at(-1);
  assert.equal(last.headers.authorization, "Basic " + Buffer.from("rozi:rozi-secret").toString("base64"));
  assert.deepEqual(JSON.parse(last.body), { jsonrpc: "1.0", id: "zantro", method: "estimatesmartfee", params: [6] });

  const failures = [
    [{ ...config, rpcPassword: "wrong" }, null, /refused the RPC credentials/],
    [config, "fail", /^Bitcoin Rozi error: Block not found$/],
    [config, "stall", /did not answer in time/],
    [config, "oversize", /too large/],
    [{ ...config, rpcUrl: "http://127.0.0.1:9/" }, null, /not reachable/],
  ];
  const quick = startWorker({ serviceTimeoutMs: 1500 });
  for (const [given, mode, error] of failures) {
    rozi.mode = mode;
    const asked = mode === "stall" ? quick : worker;
    const reply = await asked.request("bitcoin.read", { method: "getblockcount", params: [] }, { config: given });
    assert.equal(reply.ok, false);
    assert.match(reply.error, error);
    assert.doesNotMatch(reply.error, /rozi-secret|wrong|Basic/);
  }
  rozi.mode = undefined;
  for (const each of [worker, quick]) {
    each.child.stdin.end();
    await each.exited;
  }
});

test("posts the inscription plan input unchanged", async () => {
  const worker = startWorker();
  const input = { files: [{ name: "a.png", size: 10 }], feeRate: 12, receiveAddress: "bc1p..." };
  const config = { inscriptionUrl: inscription.origin + "/api/inscribe/", rpcPassword: null, rpcUrl: "", rpcUser: "" };
  const reply = await worker.request("inscription.plan", input, { config });
  assert.deepEqual(reply.result, { plan: { feeSats: 1234 }, received: input });
  assert.deepEqual(inscription.paths(), ["POST /api/inscribe/plan"]);
  assert.equal(inscription.requests[0].headers["content-type"], "application/json");
  const missing = await worker.request("inscription.plan", input, { config: { ...config, inscriptionUrl: inscription.origin + "/nowhere/" } });
  assert.equal(missing.error, "The inscription service answered HTTP 404: not found");
  worker.child.stdin.end();
  await worker.exited;
});

test("keeps the browser inside the website policy", { timeout: 90_000 }, async () => {
  const worker = startWorker();
  const policy = {
    freeAccess: false,
    freeReadOnly: true,
    sites: [
      { permission: true, readOnly: false, url: sites.permitted.origin },
      { permission: true, readOnly: true, url: sites.readOnly.origin },
    ],
    version: 1,
  };
  const call = (action, input, given = policy) => worker.request(action, input, { policy: given });

  const opened = (await call("browser.interact", { action: "open", value: sites.permitted.origin + "/" })).result;
  assert.equal(opened.navigationCompleted, true);
  assert.equal(opened.title, "Fake Site");
  assert.equal(opened.readOnly, false);
  assert.ok(sites.permitted.paths().includes("GET /script-ran"), "scripts run on a read/write site");

  const readOnly = (await call("browser.interact", { action: "open", value: sites.readOnly.origin + "/" })).result;
  assert.equal(readOnly.readOnly, true);
  const snapshot = (await call("browser.read", { action: "snapshot", pageId: readOnly.pageId })).result;
  assert.match(snapshot.snapshot, /link "Next page"/);
  const fill = await call("browser.interact", {
    action: "fill",
    pageId: readOnly.pageId,
    snapshotId: snapshot.snapshotId,
    target: { label: "Query" },
    value: "y",
  });
  assert.match(fill.error, /read only/);
  const follow = await call("browser.interact", {
    action: "click",
    pageId: readOnly.pageId,
    snapshotId: snapshot.snapshotId,
    target: { role: "link", name: "Next page" },
  });
  assert.equal(follow.ok, true, JSON.stringify(follow));
  assert.deepEqual(sites.readOnly.paths(), ["GET /", "GET /next"], "no script, form submission or beacon");

  // A redirect within the permitted site is followed.
  const within = (await call("browser.interact", { action: "navigate", pageId: opened.pageId, value: sites.permitted.origin + "/same-site" })).result;
  assert.equal(within.navigationCompleted, true);
  assert.equal(within.url, sites.permitted.origin + "/landing");
  for (const path of ["/to-unlisted", "/hop"]) {
    const redirected = (await call("browser.interact", { action: "open", value: sites.permitted.origin + path })).result;
    assert.equal(redirected.navigationCompleted, false, path);
  }
  await call("browser.interact", { action: "open", value: sites.permitted.origin + "/image-elsewhere" });
  const unlistedOpen = await call("browser.interact", { action: "open", value: sites.unlisted.origin + "/" });
  assert.match(unlistedOpen.error, /not permitted/);
  // Free access never reaches an unlisted loopback origin.
  const free = { ...policy, freeAccess: true, freeReadOnly: false };
  assert.match((await call("browser.interact", { action: "open", value: sites.unlisted.origin + "/" }, free)).error, /not permitted/);
  assert.deepEqual(sites.unlisted.requests, [], "the unlisted site saw nothing");

  const shot = (await call("browser.screenshot", { pageId: opened.pageId })).result;
  assert.match(shot.dataUrl, /^data:image\/png;base64,iVBORw0KGgo/);
  const tabs = (await call("browser.read", { action: "tabs", pageId: null })).result.tabs;
  assert.ok(tabs.length >= 2);
  assert.deepEqual((await call("browser.interact", { action: "close", pageId: opened.pageId })).result, { closed: opened.pageId });
  assert.deepEqual((await call("browser.policy", {})).result, { pagesClosed: true });
  assert.deepEqual((await call("browser.read", { action: "tabs", pageId: null })).result.tabs, []);

  worker.child.stdin.end();
  assert.equal(await worker.exited, 0);
});
