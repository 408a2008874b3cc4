// Xverse agent wallets through the real program: create, refresh and back up
// run the stand-in wallet CLI through runner.cjs under Node.js 22 from the
// build tree, with the runtime laid out as an install leaves it.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { copyFileSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { makeDataHome, removeDataHome, startProgram } from "./webdriver.js";

const root = join(import.meta.dirname, "..", "..");
const fixtures = join(root, "tests", "agent_wallets", "fixtures");
let dataHome;
let session;
let storage;
let control;

before(async () => {
  dataHome = makeDataHome();
  storage = join(dataHome, "com.vorlix.zantro", "AgentWallets");
  const cli = join(storage, "runtime/node_modules/@secretkeylabs/xverse-agent-wallet/dist");
  mkdirSync(cli, { recursive: true });
  copyFileSync(join(fixtures, "xverse-cli", "cli.js"), join(cli, "cli.js"));
  const argon2 = join(storage, "runtime/node_modules/argon2");
  mkdirSync(join(argon2, "build", "Release"), { recursive: true });
  copyFileSync(join(fixtures, "argon2", "index.js"), join(argon2, "index.js"));
  writeFileSync(join(argon2, "build", "Release", "argon2.js"), "exports.hash = (text) => 'h' + text;\n");
  writeFileSync(join(storage, "runtime", ".zantro-xverse-ready"), "1.0.1-zantro-2");
  control = join(dataHome, "xverse-control.json");
  writeFileSync(control, "{}");
  mkdirSync(join(dataHome, "config"), { recursive: true });
  session = await startProgram({
    dataHome,
    env: {
      PATH: `${join(root, "build", "node22", "bin")}:${process.env.PATH}`,
      XDG_CONFIG_HOME: join(dataHome, "config"),
      ZANTRO_FAKE_XVERSE_CONTROL: control,
    },
  });
  await session.waitFor("return !!document.querySelector('main.zantro-shell')");
});

after(async () => {
  await session?.close();
  removeDataHome(dataHome);
});

async function call(name, args) {
  const reply = await session.invoke(name, args);
  return "ok" in reply ? reply.ok : { error: reply.err };
}

test("a wallet is created, refreshed and backed up", async () => {
  const created = await call("zantro_agent_wallet_create", { name: "  Agent wallet one " });
  assert.equal(created.name, "Agent wallet one");
  assert.equal(created.status, "ready");
  assert.equal(created.paymentAddress, "bc1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyu");
  assert.equal(created.notice, "Wallet ready. Inscription signing is available through AI Wallet in Inscribe.");

  const refreshed = await call("zantro_agent_wallet_refresh", { id: created.id });
  assert.deepEqual(refreshed.balance, { native: { confirmed: 1234, unconfirmed: 0 }, taproot: { confirmed: 0, unconfirmed: 0 } });
  assert.equal(typeof refreshed.balanceUpdatedAt, "number");
  assert.deepEqual(await call("zantro_agent_wallets_list", {}), [refreshed]);

  const phrase = " legal winner thank year wave sausage worth useful legal winner thank  yellow\n";
  writeFileSync(control, JSON.stringify({ "wallet export": { answer: { mnemonic: phrase } } }));
  assert.equal(await call("zantro_agent_wallet_backup", { id: created.id }), phrase);
  // The password went only through standard input and the CLI's environment.
  const calls = readFileSync(join(storage, created.id, "vault", "calls.jsonl"), "utf8").trim().split("\n");
  assert.equal(calls.length, 4);
  for (const line of calls) assert.equal(JSON.parse(line).passwordOnCommandLine, false);
});

test("bad names, ids and arguments are refused before any child", async () => {
  assert.deepEqual(await call("zantro_agent_wallet_create", { name: "tab\there" }), {
    error: "Enter a wallet name of at most 80 characters.",
  });
  assert.deepEqual(await call("zantro_agent_wallet_refresh", { id: "11111111-2222-4333-8444-55555555555A" }), {
    error: "Invalid wallet ID.",
  });
  const missing = await call("zantro_agent_wallet_backup", {});
  assert.equal(typeof missing.error, "string");
  assert.notEqual(missing.error, "Invalid wallet ID.");
});
