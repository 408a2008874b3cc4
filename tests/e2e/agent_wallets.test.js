// The agent wallet list through the real program: an empty list creates the
// storage folder; wallet folders planted on disk give their records oldest
// first, or the fixed sentence of what is wrong with them.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, renameSync, rmSync, symlinkSync, writeFileSync, lstatSync } from "node:fs";
import { join } from "node:path";
import { makeDataHome, removeDataHome, startProgram } from "./webdriver.js";

const ID_A = "11111111-2222-4333-8444-555555555555";
const ID_B = "aaaaaaaa-bbbb-4ccc-9ddd-eeeeeeeeeeee";
let dataHome;
let session;
let storage;

before(async () => {
  dataHome = makeDataHome();
  storage = join(dataHome, "com.vorlix.zantro", "AgentWallets");
  session = await startProgram({ dataHome });
  await session.waitFor("return !!document.querySelector('main.zantro-shell')");
});

after(async () => {
  await session?.close();
  removeDataHome(dataHome);
});

function record(id, createdAt, name = "Vault") {
  return JSON.stringify({
    id,
    name,
    provider: "xverse",
    network: "bitcoin-mainnet",
    createdAt,
    status: "initializing",
    paymentAddress: null,
    ordinalsAddress: null,
    balance: null,
    balanceUpdatedAt: null,
    notice: "Setup is incomplete. Use Retry setup to recover this wallet.",
  });
}

function plant(folder, text) {
  mkdirSync(join(storage, folder), { recursive: true });
  writeFileSync(join(storage, folder, "wallet.json"), text);
}

async function list() {
  const reply = await session.invoke("zantro_agent_wallets_list", {});
  return "ok" in reply ? reply.ok : { error: reply.err };
}

test("an empty list creates the storage folder", async () => {
  assert.deepEqual(await list(), []);
  assert.ok(lstatSync(storage).isDirectory());
});

test("planted wallets are listed oldest first", async () => {
  plant(ID_A, record(ID_A, 300, "Later"));
  plant(ID_B, record(ID_B, 100, "Earlier 😀"));
  mkdirSync(join(storage, "runtime"), { recursive: true });
  writeFileSync(join(storage, "runner.cjs"), "// adapter");
  const wallets = await list();
  assert.deepEqual(wallets.map((w) => [w.id, w.name, w.status]), [
    [ID_B, "Earlier 😀", "initializing"],
    [ID_A, "Later", "initializing"],
  ]);
  assert.equal(wallets[0].balance, null);
});

test("records at and over the size limit", async () => {
  const text = record(ID_A, 300);
  plant(ID_A, text + " ".repeat(32768 - text.length));
  assert.equal((await list()).length, 2);
  plant(ID_A, text + " ".repeat(32769 - text.length));
  assert.deepEqual(await list(), { error: "Invalid wallet record." });
  plant(ID_A, text);
});

test("wallet folders that are not what they claim fail the whole list", async () => {
  const other = "22222222-3333-4444-8555-666666666666";
  plant(other, record(ID_A, 5));
  assert.deepEqual(await list(), { error: "Invalid wallet record." });
  rmSync(join(storage, other), { recursive: true });

  const moved = join(dataHome, "moved-wallet");
  renameSync(join(storage, ID_B), moved);
  symlinkSync(moved, join(storage, ID_B));
  assert.deepEqual(await list(), { error: "Invalid wallet directory." });
  rmSync(join(storage, ID_B));
  renameSync(moved, join(storage, ID_B));

  const fifoWallet = "33333333-4444-4555-8666-777777777777";
  mkdirSync(join(storage, fifoWallet));
  execFileSync("mkfifo", [join(storage, fifoWallet, "wallet.json")]);
  assert.deepEqual(await list(), { error: "Wallet record is unavailable; stored vaults are unchanged." });
  rmSync(join(storage, fifoWallet), { recursive: true });
  // The FIFO held nothing: the next list answers.
  assert.equal((await list()).length, 2);
});

test("a storage folder that is a symbolic link is refused", async () => {
  const real = join(dataHome, "elsewhere");
  renameSync(storage, real);
  symlinkSync(real, storage);
  assert.deepEqual(await list(), { error: "Invalid wallet storage directory." });
  rmSync(storage);
  renameSync(real, storage);
  assert.ok(existsSync(join(storage, ID_A, "wallet.json")));
});
