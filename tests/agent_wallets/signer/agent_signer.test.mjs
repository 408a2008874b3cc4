// The bundled AI Wallet inscription signer run as the program runs it: written
// into an empty folder, started with Node.js alone, the stand-in wallet CLI
// answering the unlock, and a fake block explorer on 127.0.0.1. Fixtures are
// built with the same bitcoin libraries; a signing is checked independently
// against a BIP-143 digest computed here.
//   AGENT_SIGNER_BUNDLE=<built script> WEB_NODE_MODULES=<web/node_modules> \
//   XVERSE_CLI_FIXTURE=<cli.js> [AGENT_SIGNER_SHARD=i/n] node --test agent_signer.test.mjs
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test as nodeTest } from "node:test";
import { pathToFileURL } from "node:url";

// Each case starts the signer as a child of its own and waits for it; one
// after another they were the longest test of the C++ layer. CTest runs the
// file as shards side by side: with AGENT_SIGNER_SHARD=i/n this process runs
// every n-th case, from the i-th (counted from 0) in the order they are defined.
const [shard, shards] = (process.env.AGENT_SIGNER_SHARD ?? "0/1").split("/").map(Number);
if (!(Number.isInteger(shard) && Number.isInteger(shards) && shard >= 0 && shard < shards)) {
  throw new Error(`AGENT_SIGNER_SHARD must be i/n with 0 <= i < n, not ${process.env.AGENT_SIGNER_SHARD}`);
}
let defined = 0;
const test = (name, ...rest) => (defined++ % shards === shard ? nodeTest(name, ...rest) : nodeTest.skip(name, ...rest));

const modules = process.env.WEB_NODE_MODULES;
const load = (name) => import(pathToFileURL(path.join(modules, name)).href);
const btc = await load("@scure/btc-signer/index.js");
const { HDKey } = await load("@scure/bip32/index.js");
const { pbkdf2 } = await load("@noble/hashes/pbkdf2.js");
const { sha256, sha512 } = await load("@noble/hashes/sha2.js");
const { secp256k1 } = await load("@noble/curves/secp256k1.js");
const { hex, base64 } = await load("@scure/base/index.js");

const temp = fs.mkdtempSync(path.join(os.tmpdir(), "zantro-agent-signer-"));
after(() => fs.rmSync(temp, { recursive: true, force: true }));

const FAILURE = "AI Wallet inscription operation failed. Verify the wallet, payment inputs and prepared costs.";
const MNEMONIC = "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";
const OTHER_MNEMONIC = "legal winner thank year wave sausage worth useful legal winner thank yellow";

function account(mnemonic) {
  const seed = pbkdf2(sha512, new TextEncoder().encode(mnemonic.normalize("NFKD")), new TextEncoder().encode("mnemonic"), {
    c: 2048,
    dkLen: 64,
  });
  const master = HDKey.fromMasterSeed(seed);
  const payment = master.derive("m/84'/0'/0'/0/0");
  const ordinals = master.derive("m/86'/0'/0'/0/0");
  return {
    payment: btc.p2wpkh(payment.publicKey),
    publicKey: payment.publicKey,
    ordinals: btc.p2tr(ordinals.publicKey.subarray(1)),
  };
}
const wallet = account(MNEMONIC);
const stranger = account(OTHER_MNEMONIC);
const COMMIT_ADDRESS = btc.p2tr(secp256k1.getPublicKey(new Uint8Array(32).fill(7)).subarray(1)).address;
const SERVICE_ADDRESS = btc.p2wpkh(secp256k1.getPublicKey(new Uint8Array(32).fill(9))).address;

// A previous transaction paying `outputs` ([script, amount]).
function previousTx(outputs, seedByte = 1) {
  const tx = new btc.Transaction({ allowUnknownOutputs: true });
  tx.addInput({ txid: hex.encode(new Uint8Array(32).fill(seedByte)), index: 0 });
  for (const [script, amount] of outputs) tx.addOutput({ script, amount });
  return { id: tx.id, raw: hex.encode(tx.unsignedTx) };
}

// The signer module itself, bundled here, so that each refusal's own reason
// can be checked; the built script only ever says the one sentence.
let signer;
before(async () => {
  const { build } = await load("esbuild/lib/main.js").then((m) => m.default ?? m);
  const outfile = path.join(temp, "signer-module.mjs");
  await build({
    entryPoints: [process.env.AGENT_SIGNER_SOURCE],
    outfile,
    bundle: true,
    platform: "node",
    format: "esm",
    nodePaths: [modules],
    logLevel: "warning",
  });
  signer = await import(pathToFileURL(outfile).href);
});

// The explorer: raw transactions by id, with a mode per test.
const explorer = { txs: new Map(), requests: [], mode: null };
let server;
let base;
before(async () => {
  server = http.createServer((request, response) => {
    explorer.requests.push(request.url);
    const match = /^\/api\/tx\/([0-9a-f]{64})\/hex$/.exec(request.url);
    if (explorer.mode === "redirect") {
      response.writeHead(302, { location: `${base}${request.url}` });
      response.end();
      return;
    }
    if (explorer.mode === "too-much") {
      response.writeHead(200);
      response.end("00".repeat(4_000_001));
      return;
    }
    const raw = match && explorer.txs.get(explorer.mode === "other" ? [...explorer.txs.keys()].find((id) => id !== match[1]) : match[1]);
    if (!raw) {
      response.writeHead(404);
      response.end("not found");
      return;
    }
    response.writeHead(200, { "content-type": "text/plain" });
    response.end(explorer.mode === "upper" ? raw.toUpperCase() : raw);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  base = `http://127.0.0.1:${server.address().port}`;
});
after(() => server.close());

function writeScript() {
  const folder = fs.mkdtempSync(path.join(temp, "empty-"));
  const script = fs
    .readFileSync(process.env.AGENT_SIGNER_BUNDLE, "utf8")
    .replace('"@@ZANTRO_BITCOIN_EXPLORER@@"', JSON.stringify(base));
  fs.writeFileSync(path.join(folder, "agent-inscribe-runner.cjs"), script);
  return folder;
}

// Runs the script in an empty folder; the CLI answers `mnemonic` to export.
function run(request, { mnemonic = MNEMONIC, raw } = {}) {
  const folder = writeScript();
  const control = path.join(temp, `control-${Math.random()}.json`);
  fs.writeFileSync(control, JSON.stringify({ "wallet export": { answer: { mnemonic } } }));
  const home = path.join(temp, `vault-${Math.random()}`);
  const body = raw ?? JSON.stringify({ home, password: "pw-" + "x".repeat(70), ...request });
  return new Promise((resolve) => {
    const env = { ...process.env, ZANTRO_FAKE_XVERSE_CONTROL: control };
    delete env.NODE_PATH;
    const child = spawn(process.execPath, [path.join(folder, "agent-inscribe-runner.cjs"), process.env.XVERSE_CLI_FIXTURE], {
      cwd: folder,
      env,
      stdio: ["pipe", "pipe", "pipe"],
    });
    let stdout = "";
    let stderr = "";
    child.stdout.on("data", (chunk) => (stdout += chunk));
    child.stderr.on("data", (chunk) => (stderr += chunk));
    child.stdin.on("error", () => {});
    child.stdin.end(body);
    child.on("close", (code) => {
      let calls = [];
      try {
        calls = fs.readFileSync(path.join(home, "calls.jsonl"), "utf8").trim().split("\n").map((line) => JSON.parse(line));
      } catch {}
      resolve({ code, stdout, stderr, calls });
    });
  });
}

const expected = { paymentAddress: wallet.payment.address, ordinalsAddress: wallet.ordinals.address };

// A valid commit: `inputs` [amount] from previous transactions, each paying
// the wallet; prices chosen so that everything adds up.
function job({ amounts = [60_000, 40_000], change = true, sameTx = false, lockTime = 0 } = {}) {
  explorer.txs.clear();
  explorer.requests.length = 0;
  explorer.mode = null;
  const prevs = sameTx
    ? (() => {
        const prev = previousTx(amounts.map((amount) => [wallet.payment.script, BigInt(amount)]));
        explorer.txs.set(prev.id, prev.raw);
        return amounts.map((amount, index) => ({ id: prev.id, index, amount }));
      })()
    : amounts.map((amount, i) => {
        const prev = previousTx([[stranger.payment.script, 1n], [wallet.payment.script, BigInt(amount)]], i + 1);
        explorer.txs.set(prev.id, prev.raw);
        return { id: prev.id, index: 1, amount };
      });
  const total = amounts.reduce((a, b) => a + b, 0);
  const serviceFeeSats = 1_000;
  const estimatedRevealFee = 2_000;
  const postageTotal = 546;
  const actualCommitFee = 500;
  const totalSats = actualCommitFee + estimatedRevealFee + serviceFeeSats + postageTotal;
  const changeValue = change ? total - totalSats : 0;
  const build = {
    totalSats: change ? totalSats : total,
    actualCommitFee: change ? actualCommitFee : actualCommitFee + (total - totalSats),
    estimatedRevealFee,
    serviceFeeSats,
    postageTotal,
    quantity: 1,
    commitOutputValue: estimatedRevealFee + postageTotal,
    changeValue,
    paymentAddress: wallet.payment.address,
    commitAddress: COMMIT_ADDRESS,
    signInputs: { [wallet.payment.address]: amounts.map((_, i) => i) },
  };
  const tx = new btc.Transaction({ version: 2, lockTime, allowUnknownOutputs: true });
  for (const prev of prevs) {
    tx.addInput({ txid: prev.id, index: prev.index, witnessUtxo: { script: wallet.payment.script, amount: BigInt(prev.amount) } });
  }
  tx.addOutputAddress(SERVICE_ADDRESS, BigInt(serviceFeeSats));
  tx.addOutputAddress(COMMIT_ADDRESS, BigInt(build.commitOutputValue));
  if (change) tx.addOutputAddress(wallet.payment.address, BigInt(changeValue));
  build.psbt = base64.encode(tx.toPSBT(0));
  return { build, tx, prevs };
}

const sign = (build, maxTotalSats = 1_000_000) => run({ action: "sign", build, expected, maxTotalSats });
// Re-encodes a build's PSBT after `change(tx)`.
function withTx(build, change) {
  const tx = btc.Transaction.fromPSBT(base64.decode(build.psbt), { allowUnknownOutputs: true });
  change(tx);
  return { ...build, psbt: base64.encode(tx.toPSBT(0)) };
}

async function refused(result) {
  assert.equal(result.code, 1);
  assert.equal(result.stderr, FAILURE);
  assert.equal(result.stdout, "");
}

// BIP-143 digest of input `i` (P2WPKH, SIGHASH_ALL), computed here.
function bip143(tx, i, amounts) {
  const u32 = (n) => {
    const b = new Uint8Array(4);
    new DataView(b.buffer).setUint32(0, n, true);
    return b;
  };
  const u64 = (n) => {
    const b = new Uint8Array(8);
    new DataView(b.buffer).setBigUint64(0, BigInt(n), true);
    return b;
  };
  const cat = (...parts) => {
    const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
    let at = 0;
    for (const p of parts) {
      out.set(p, at);
      at += p.length;
    }
    return out;
  };
  const dsha = (b) => sha256(sha256(b));
  const outpoint = (input) => cat(hex.decode(hex.encode(input.txid)).reverse(), u32(input.index));
  const inputs = [];
  for (let k = 0; k < tx.inputsLength; k++) inputs.push(tx.getInput(k));
  const outputs = [];
  for (let k = 0; k < tx.outputsLength; k++) {
    const o = tx.getOutput(k);
    outputs.push(cat(u64(o.amount), new Uint8Array([o.script.length]), o.script));
  }
  const hashPrevouts = dsha(cat(...inputs.map(outpoint)));
  const hashSequence = dsha(cat(...inputs.map((input) => u32(input.sequence ?? 0xffffffff))));
  const hashOutputs = dsha(cat(...outputs));
  const keyHash = wallet.payment.script.subarray(2);
  const scriptCode = cat(new Uint8Array([0x19, 0x76, 0xa9, 0x14]), keyHash, new Uint8Array([0x88, 0xac]));
  return dsha(
    cat(u32(tx.version), hashPrevouts, hashSequence, outpoint(inputs[i]), scriptCode, u64(amounts[i]),
        u32(inputs[i].sequence ?? 0xffffffff), hashOutputs, u32(tx.lockTime), u32(1)),
  );
}

describe("connect", () => {
  test("answers the derived account and never puts the password on a command line", async () => {
    const result = await run({ action: "connect", expected });
    assert.equal(result.code, 0, result.stderr);
    assert.deepEqual(JSON.parse(result.stdout), {
      paymentAddress: wallet.payment.address,
      paymentPublicKey: hex.encode(wallet.publicKey),
      ordinalsAddress: wallet.ordinals.address,
    });
    assert.equal(result.calls.length, 1);
    assert.deepEqual(result.calls[0].args, ["--network", "mainnet", "wallet", "export", "--json"]);
    assert.equal(result.calls[0].passwordOnCommandLine, false);
    assert.equal(result.calls[0].usesDaemon, "false");
    assert.equal(explorer.requests.length, 0);
  });

  test("refuses another wallet's vault, bad phrases and bad requests with the one sentence", async () => {
    await refused(await run({ action: "connect", expected }, { mnemonic: OTHER_MNEMONIC }));
    await refused(await run({ action: "connect", expected }, { mnemonic: MNEMONIC + " abandon" }));
    await refused(await run({ action: "connect", expected: null }));
    await refused(await run({ action: "export", expected }));
    await refused(await run({ action: "connect", expected, password: 5 }));
    await refused(await run({}, { raw: "not json" }));
    await refused(await run({}, { raw: JSON.stringify({ action: "connect", pad: "x".repeat(2_000_001) }) }));
  });
});

describe("sign", () => {
  test("signs every input with SIGHASH_ALL over the BIP-143 digest and changes nothing else", async () => {
    const { build, tx, prevs } = job({ amounts: [60_000, 30_000, 10_000], sameTx: true });
    const result = await sign(build, build.totalSats);
    assert.equal(result.code, 0, result.stderr);
    // Each previous transaction was fetched once, although three inputs spend it.
    assert.deepEqual(explorer.requests, [`/api/tx/${prevs[0].id}/hex`]);
    const signed = btc.Transaction.fromPSBT(base64.decode(JSON.parse(result.stdout).signedPsbt), { allowUnknownOutputs: true });
    assert.equal(hex.encode(signed.unsignedTx), hex.encode(tx.unsignedTx));
    for (let i = 0; i < signed.inputsLength; i++) {
      const input = signed.getInput(i);
      assert.equal(input.finalScriptWitness, undefined);
      assert.equal(input.partialSig.length, 1);
      const [pub, sig] = input.partialSig[0];
      assert.deepEqual(pub, wallet.publicKey);
      assert.equal(sig[sig.length - 1], 1);
      const der = sig.subarray(0, sig.length - 1);
      const digest = bip143(signed, i, prevs.map((p) => p.amount));
      assert.ok(secp256k1.verify(der, digest, wallet.publicKey, { prehash: false, format: "der" }), `input ${i}`);
    }
  });

  test("signs a commit without change", async () => {
    const { build } = job({ amounts: [5_000], change: false });
    const result = await sign(build);
    assert.equal(result.code, 0, result.stderr);
  });

  // Each refusal: the signer's own reason for it, then the built script's
  // one sentence for the same fixture.
  async function refusedFor(reason, build, max = 1_000_000) {
    const own = signer.accountFromMnemonic(MNEMONIC, expected);
    await assert.rejects(signer.signCommit(own, build, max, signer.networkPrevout(base)), { message: reason });
    await refused(await sign(build, max));
  }

  const AMOUNTS = "Invalid prepared transaction amounts.";
  const LIMIT = "Wallet or spending limit does not match the prepared job.";
  const STRUCTURE = "Unsupported inscription commit structure.";
  const SIGN_ALL = "Sign only all payment inputs of this wallet.";
  const UNSIGNED = "Only unsigned native payment inputs with SIGHASH_ALL are supported.";
  const OUTPUTS = "The commit outputs do not match the prepared inscription.";
  const cases = [
    [AMOUNTS, "an amount that is not a safe integer", (b) => ({ ...b, postageTotal: 546.5 })],
    [AMOUNTS, "a negative amount", (b) => ({ ...b, changeValue: -1 })],
    [AMOUNTS, "an amount as text", (b) => ({ ...b, totalSats: String(b.totalSats) })],
    [LIMIT, "over the spending limit by one", (b) => ({ ...b, __max: b.totalSats - 1 })],
    [LIMIT, "a limit that is not an integer", (b) => ({ ...b, __max: "1000000" })],
    [LIMIT, "another payment address", (b) => ({ ...b, paymentAddress: stranger.payment.address })],
    [LIMIT, "quantity 101", (b) => ({ ...b, quantity: 101 })],
    ["Prepared costs do not add up.", "a total one above its parts", (b) => ({ ...b, totalSats: b.totalSats + 1, changeValue: b.changeValue - 1 })],
    ["Invalid prepared PSBT.", "a PSBT with foreign characters", (b) => ({ ...b, psbt: b.psbt + "!" })],
    ["Invalid prepared PSBT.", "three equals signs", (b) => ({ ...b, psbt: b.psbt.replace(/=*$/, "===") })],
    [STRUCTURE, "three outputs without change", (b) => ({ ...b, changeValue: 0, actualCommitFee: b.actualCommitFee + b.changeValue, totalSats: b.totalSats + b.changeValue })],
    [STRUCTURE, "lock time set", () => job({ lockTime: 1 }).build],
    [SIGN_ALL, "indexes out of order", (b) => ({ ...b, signInputs: { [wallet.payment.address]: [1, 0] } })],
    [SIGN_ALL, "an extra member", (b) => ({ ...b, signInputs: { ...b.signInputs, [stranger.payment.address]: [] } })],
    [SIGN_ALL, "one input left out", (b) => ({ ...b, signInputs: { [wallet.payment.address]: [0] } })],
    [UNSIGNED, "SIGHASH_NONE asked for", (b) => withTx(b, (tx) => tx.updateInput(0, { sighashType: btc.SigHash.NONE }, true))],
    [UNSIGNED, "a final witness", (b) => withTx(b, (tx) => tx.updateInput(0, { finalScriptWitness: [new Uint8Array([1])] }, true))],
    ["The actual previous output does not match this wallet and PSBT.", "a witness UTXO claiming more than the real output", (b) =>
      withTx(b, (tx) => tx.updateInput(0, { witnessUtxo: { script: wallet.payment.script, amount: 60_001n } }, true))],
    [OUTPUTS, "the commit output to another address", (b) => ({ ...b, commitAddress: btc.p2tr(secp256k1.getPublicKey(new Uint8Array(32).fill(8)).subarray(1)).address })],
    [OUTPUTS, "a commit address that is not Taproot", (b) =>
      withTx({ ...b, commitAddress: stranger.payment.address }, (tx) => tx.updateOutput(1, { script: stranger.payment.script }))],
    [OUTPUTS, "the service fee amount differs", (b) => ({ ...b, serviceFeeSats: b.serviceFeeSats + 1, totalSats: b.totalSats + 1, changeValue: b.changeValue - 1 })],
    ["Payment change must return to the same AI Wallet.", "change paid to another address", (b) =>
      withTx(b, (tx) => tx.updateOutput(2, { script: stranger.payment.script }))],
    ["The actual spend or transaction fee exceeds the prepared costs.", "a fee above the real one", () => {
      const { build } = job({ change: false });
      return { ...build, actualCommitFee: build.actualCommitFee + 1, totalSats: build.totalSats + 1 };
    }],
  ];
  for (const [reason, name, mutate] of cases) {
    test(`refuses ${name}`, async () => {
      const { build } = job();
      const mutated = mutate(build);
      const max = mutated.__max ?? 1_000_000;
      delete mutated.__max;
      await refusedFor(reason, mutated, max);
    });
  }

  test("a total equal to the limit passes the limit", async () => {
    const { build } = job();
    const result = await sign(build, build.totalSats);
    assert.equal(result.code, 0, result.stderr);
  });

  test("refuses two inputs spending one outpoint", async () => {
    const { build } = job({ amounts: [60_000] });
    const duplicated = withTx(build, (tx) => {
      const input = tx.getInput(0);
      tx.addInput({ txid: input.txid, index: input.index, witnessUtxo: input.witnessUtxo });
    });
    await refusedFor("Invalid or duplicate payment input.", { ...duplicated, signInputs: { [wallet.payment.address]: [0, 1] } });
  });

  test("refuses when the key does not sign the inputs", async () => {
    // The library checks a PSBT's own data when it reads it, so a prepared
    // commit that passed every check always signs with the derived key; the
    // last refusal is reached only with a key that does not own the inputs.
    const { build } = job();
    const own = signer.accountFromMnemonic(MNEMONIC, expected);
    own.paymentPrivateKey = new Uint8Array(32).fill(5);
    await assert.rejects(signer.signCommit(own, build, 1_000_000, signer.networkPrevout(base)), {
      message: "Payment signing did not complete.",
    });
  });

  test("a later input beyond a fetched transaction's outputs", async () => {
    const { build } = job({ amounts: [30_000, 20_000], sameTx: true });
    const beyond = withTx(build, (tx) => {
      const input = tx.getInput(1);
      tx.updateInput(1, { index: 5 }, true);
      return input;
    });
    const own = signer.accountFromMnemonic(MNEMONIC, expected);
    await assert.rejects(signer.signCommit(own, beyond, 1_000_000, signer.networkPrevout(base)), {
      message: "Previous output index mismatch.",
    });
  });

  test("the explorer's redirect, another transaction or too much text are refused", async () => {
    const reasons = {
      redirect: "Could not verify the payment input transaction.",
      other: "Previous transaction ID mismatch.",
      "too-much": "Invalid previous transaction response.",
    };
    for (const [mode, reason] of Object.entries(reasons)) {
      const { build } = job();
      explorer.mode = mode;
      await refusedFor(reason, build);
      assert.ok(explorer.requests.length >= 1, mode);
    }
    const { build } = job();
    explorer.mode = "upper";
    const result = await sign(build);
    assert.equal(result.code, 0, result.stderr);
  });
});
