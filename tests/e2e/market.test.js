// The Market Bridge through the real program against the fake OpenSea API:
// the key saved, tested and removed, one statistics fetch, and the automatic
// sync's first tick after a restart stopping at a rate limit.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { readdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { createInterface } from "node:readline";
import { makeDataHome, removeDataHome, startProgram, DEADLINE_MS } from "./webdriver.js";

const ROOT = resolve(import.meta.dirname, "..", "..");
const FAKE = join(ROOT, "build", "fakes", "zantro-fake-opensea");
const KEY = "e2e-Key-Zq81xPLk7w";
const SCHEDULER_KEY = "vorlix:dravenko:sync-scheduler:v1";
const MINT = "So1anaMintxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx1112";

async function startFake() {
  const child = spawn(FAKE, [], { stdio: ["pipe", "pipe", "inherit"] });
  const line = await new Promise((resolveLine, reject) => {
    createInterface({ input: child.stdout }).once("line", resolveLine);
    child.once("error", reject);
  });
  const control = async (path, body) => {
    const res = await fetch(`${line}/__fake/${path}`, {
      method: body === undefined ? "GET" : "POST",
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(5000),
    });
    return res.json();
  };
  return { base: line, control, stop: () => child.kill("SIGTERM") };
}

// Every file under the folder whose bytes hold the text.
function filesHolding(folder, text) {
  const found = [];
  const walk = (dir) => {
    for (const name of readdirSync(dir)) {
      const path = join(dir, name);
      const info = statSync(path, { throwIfNoEntry: false });
      if (!info) continue;
      if (info.isDirectory()) walk(path);
      else if (info.isFile() && readFileSync(path).includes(text)) found.push(path);
    }
  };
  walk(folder);
  return found;
}

// Until the menu bar mounts the dialog, the page event it sends opens it.
async function openMarketBridge(session) {
  await session.waitFor("return document.querySelector('.zantro-startup') === null");
  await session.execute("window.dispatchEvent(new Event('zantro:open-market-bridge'))");
  await session.waitFor("return document.querySelector('[role=dialog][aria-label=\"Market Bridge / APIs\"]') !== null");
}

const button = (name) => `//button[normalize-space()='${name}']`;
const textShown = (text) => `return document.body.innerText.includes(${JSON.stringify(text)})`;

test("the OpenSea key, a statistics fetch and the scheduled sync against the fake", async () => {
  const dataHome = makeDataHome();
  const fake = await startFake();
  const endpoints = join(dataHome, "endpoints.json");
  writeFileSync(endpoints, JSON.stringify({ opensea: fake.base }));
  const env = {
    ZANTRO_ENDPOINTS_FILE: endpoints,
    XDG_CONFIG_HOME: join(dataHome, "config"),
    XDG_CACHE_HOME: join(dataHome, "cache"),
  };
  let session;
  let output = "";
  try {
    session = await startProgram({ dataHome, env });
    await session.waitFor("return document.querySelector('.zantro-shell') !== null");
    await openMarketBridge(session);
    await session.waitFor(textShown("Key not configured"));

    await session.type("//input[@type='password']", `  ${KEY}  `);
    await session.click(button("Save API Key"));
    await session.waitFor(textShown("API key saved in encrypted app storage for this user account."));
    await session.waitFor(textShown("Key configured"));
    assert.equal(await session.execute("return document.querySelector('input[type=password]').value"), "");

    await session.click(button("Test Connection"));
    await session.waitFor(textShown("OpenSea API connected"));
    const tested = (await fake.control("requests")).at(-1);
    assert.equal(tested.target, "/api/v2/collections?chain=ethereum&limit=1");
    assert.equal(tested.headers["x-api-key"], KEY);

    await session.type("//label[contains(., 'OpenSea collection slug')]//input", "doodles-official");
    await session.click(button("Fetch Collection Stats"));
    await session.waitFor(textShown("Collection statistics updated and cached locally."));
    assert.ok(await session.execute(textShown("Floor: 0.42 ETH")));
    const stored = await session.invoke("market_store_open", { legacy: { results: {}, links: {} } });
    assert.equal(stored.ok.results["collection:doodles-official"].result.total.floor_price, 0.42);

    // A second target, and automatic sync every 12 hours with no run yet.
    assert.deepEqual(await session.invoke("market_store_write", { data: { results: {}, links: { [`solana:${MINT}`]: "second-cats" } } }), { ok: null });
    await session.execute(
      `localStorage.setItem(arguments[0], JSON.stringify({ interval: "12", autoEnabled: true, offline: false }))`,
      [SCHEDULER_KEY],
    );
    output += session.output();
    await session.close();

    await fake.control("answer", { path: "/api/v2/collections/doodles-official/stats", status: 429, body: "slow down" });
    const before = (await fake.control("requests")).length;
    session = await startProgram({ dataHome, env });
    await session.waitFor(`return (localStorage.getItem(${JSON.stringify(SCHEDULER_KEY)}) || "").includes("lastError\\":\\"1 request")`, {
      timeout: DEADLINE_MS,
    });
    const scheduler = JSON.parse(await session.execute(`return localStorage.getItem(${JSON.stringify(SCHEDULER_KEY)})`));
    assert.equal(scheduler.lastError, "1 request(s) failed: OpenSea rate limit reached; retry later");
    assert.equal(scheduler.lastSuccessAt, null);
    assert.ok(scheduler.nextRetryAt - scheduler.lastAttemptAt >= 30 * 60_000);
    const asked = (await fake.control("requests")).slice(before).map((request) => request.target);
    assert.deepEqual(asked, ["/api/v2/collections/doodles-official/stats"]);
    const footer = await session.execute(
      "return document.querySelector('[aria-label=\"Market sync status\"]').innerText.replace(/\\s+/g, ' ').trim()",
    );
    assert.equal(footer, "Market Sync Scheduled Last Never Next When due");

    await openMarketBridge(session);
    await session.waitFor(textShown("Key configured"));
    await session.click(button("Remove Key"));
    await session.waitFor(textShown("Stored key deleted."));
    const afterRemoval = (await fake.control("requests")).length;
    const commands = [
      ["opensea_test", {}],
      ["opensea_collection_stats", { slug: "doodles-official" }],
      ["opensea_ethereum_nft", { contract: `0x${"a".repeat(40)}`, tokenId: "1" }],
      ["opensea_solana_nft", { contract: MINT, tokenId: "1" }],
      ["opensea_solana_account_nfts", { owner: MINT, cursor: null }],
      ["opensea_nft_events", { chain: "ethereum", contract: "c", tokenId: "1" }],
    ];
    for (const [name, args] of commands) {
      assert.deepEqual(await session.invoke(name, args), { err: "OpenSea API key is not configured" }, name);
    }
    assert.equal((await fake.control("requests")).length, afterRemoval);
    output += session.output();
    await session.close();
    session = undefined;

    // The key text is nowhere: data, config and cache folders (browser
    // storage included) and the program's output.
    assert.deepEqual(filesHolding(dataHome, KEY), []);
    assert.ok(!output.includes(KEY));
  } finally {
    if (session) await session.close();
    fake.stop();
    removeDataHome(dataHome);
  }
});
