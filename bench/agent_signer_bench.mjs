// The AI Wallet inscription signer on a 200-input commit: the bundled script
// run as the program runs it (Node.js child, stand-in wallet CLI for the
// unlock, every previous transaction fetched from a fake explorer on
// 127.0.0.1), against the bare library signing the same PSBT in this process.
// Run after scripts/build, with Node.js 22 from the build tree:
//   build/node22/bin/node bench/agent_signer_bench.mjs
import { spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";

const root = path.resolve(import.meta.dirname, "..");
const modules = path.join(root, "web", "node_modules");
const load = (name) => import(pathToFileURL(path.join(modules, name)).href);
const btc = await load("@scure/btc-signer/index.js");
const { HDKey } = await load("@scure/bip32/index.js");
const { pbkdf2 } = await load("@noble/hashes/pbkdf2.js");
const { sha512 } = await load("@noble/hashes/sha2.js");
const { secp256k1 } = await load("@noble/curves/secp256k1.js");
const { hex, base64 } = await load("@scure/base/index.js");

const INPUTS = 200;
const RUNS = 5;
const MNEMONIC = "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";
const enc = (text) => new TextEncoder().encode(text);
const master = HDKey.fromMasterSeed(pbkdf2(sha512, enc(MNEMONIC), enc("mnemonic"), { c: 2048, dkLen: 64 }));
const paymentKey = master.derive("m/84'/0'/0'/0/0");
const payment = btc.p2wpkh(paymentKey.publicKey);
const ordinals = btc.p2tr(master.derive("m/86'/0'/0'/0/0").publicKey.subarray(1));
const commit = btc.p2tr(secp256k1.getPublicKey(new Uint8Array(32).fill(7)).subarray(1)).address;
const service = btc.p2wpkh(secp256k1.getPublicKey(new Uint8Array(32).fill(9))).address;

const txs = new Map();
const tx = new btc.Transaction({ version: 2, lockTime: 0 });
let total = 0;
for (let i = 0; i < INPUTS; i++) {
  const prev = new btc.Transaction();
  prev.addInput({ txid: hex.encode(new Uint8Array(32).fill(i + 1)), index: 0 });
  prev.addOutput({ script: payment.script, amount: 10_000n });
  txs.set(prev.id, hex.encode(prev.unsignedTx));
  tx.addInput({ txid: prev.id, index: 0, witnessUtxo: { script: payment.script, amount: 10_000n } });
  total += 10_000;
}
const build = {
  actualCommitFee: 20_000,
  estimatedRevealFee: 2_000,
  serviceFeeSats: 1_000,
  postageTotal: 546,
  quantity: 1,
  commitOutputValue: 2_546,
  paymentAddress: payment.address,
  commitAddress: commit,
  signInputs: { [payment.address]: [...Array(INPUTS).keys()] },
};
build.totalSats = build.actualCommitFee + build.estimatedRevealFee + build.serviceFeeSats + build.postageTotal;
build.changeValue = total - build.totalSats;
tx.addOutputAddress(service, BigInt(build.serviceFeeSats));
tx.addOutputAddress(commit, BigInt(build.commitOutputValue));
tx.addOutputAddress(payment.address, BigInt(build.changeValue));
build.psbt = base64.encode(tx.toPSBT(0));

const server = http.createServer((request, response) => {
  const id = /^\/api\/tx\/([0-9a-f]{64})\/hex$/.exec(request.url)?.[1];
  response.writeHead(txs.has(id) ? 200 : 404);
  response.end(txs.get(id) ?? "");
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const base = `http://127.0.0.1:${server.address().port}`;

const temp = fs.mkdtempSync(path.join(os.tmpdir(), "zantro-signer-bench-"));
const script = path.join(temp, "agent-inscribe-runner.cjs");
fs.writeFileSync(
  script,
  fs.readFileSync(path.join(root, "build", "agent-signer", "agent-inscribe-runner.cjs"), "utf8")
    .replace('"@@ZANTRO_BITCOIN_EXPLORER@@"', JSON.stringify(base)),
);
const cli = path.join(root, "tests", "agent_wallets", "fixtures", "xverse-cli", "cli.js");
const request = JSON.stringify({
  action: "sign",
  build,
  expected: { paymentAddress: payment.address, ordinalsAddress: ordinals.address },
  home: path.join(temp, "vault"),
  maxTotalSats: build.totalSats,
  password: "bench",
});

function runScript() {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [script, cli], { cwd: temp, stdio: ["pipe", "pipe", "pipe"] });
    let out = "";
    child.stdout.on("data", (chunk) => (out += chunk));
    child.stdin.end(request);
    child.on("close", (code) => (code === 0 ? resolve(out) : reject(new Error(`signer exit ${code}`))));
  });
}

function bareSign() {
  const copy = btc.Transaction.fromPSBT(base64.decode(build.psbt));
  for (let i = 0; i < copy.inputsLength; i++) copy.signIdx(paymentKey.privateKey, i, [btc.SigHash.ALL]);
  return base64.encode(copy.toPSBT(0));
}

async function median(fn) {
  const times = [];
  for (let i = 0; i < RUNS; i++) {
    const start = performance.now();
    await fn();
    times.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)];
}

await runScript(); // warm the page cache
const scripted = await median(runScript);
const bare = await median(bareSign);
console.log(`signer script, ${INPUTS} inputs (child, unlock, ${INPUTS} fetches): ${scripted.toFixed(1)} ms`);
console.log(`bare library signing the same PSBT: ${bare.toFixed(1)} ms`);
console.log(`ratio: ${(scripted / bare).toFixed(2)}`);
server.close();
fs.rmSync(temp, { recursive: true, force: true });
