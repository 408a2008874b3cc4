// Key derivation, the commit checks and signing of the AI Wallet inscription
// signer. Every check throws an Error whose message names the reason; the
// runner never lets a reason out of the process.
import * as btc from "@scure/btc-signer";
import { HDKey } from "@scure/bip32";
import { pbkdf2 } from "@noble/hashes/pbkdf2.js";
import { sha512 } from "@noble/hashes/sha2.js";
import { hex, base64 } from "@scure/base";
import { timingSafeEqual } from "node:crypto";

// The back end writes the configured block explorer's base address here.
const EXPLORER_BASE = "@@ZANTRO_BITCOIN_EXPLORER@@";

const NETWORK = btc.NETWORK;
const PAYMENT_PATH = "m/84'/0'/0'/0/0";
const ORDINALS_PATH = "m/86'/0'/0'/0/0";
const WORD_COUNTS = new Set([12, 15, 18, 21, 24]);
const MAX_PSBT_CHARS = 1_400_000;
const MAX_PREV_TX_CHARS = 8_000_000;
const MAX_INPUTS = 200;
const PREV_TX_TIMEOUT_MS = 20_000;

const fail = (reason) => {
  throw new Error(reason);
};

const sameBytes = (a, b) => a.length === b.length && timingSafeEqual(a, b);

export function accountFromMnemonic(mnemonic, expected) {
  if (typeof mnemonic !== "string") fail("Invalid wallet recovery data.");
  const words = mnemonic.trim().split(/\s+/u);
  if (!WORD_COUNTS.has(words.length) || words[0] === "") fail("Invalid wallet recovery data.");
  const phrase = new TextEncoder().encode(words.join(" ").normalize("NFKD"));
  const seed = pbkdf2(sha512, phrase, new TextEncoder().encode("mnemonic"), { c: 2048, dkLen: 64 });
  phrase.fill(0);
  let master;
  let payment;
  let ordinals;
  try {
    master = HDKey.fromMasterSeed(seed);
    payment = master.derive(PAYMENT_PATH);
    ordinals = master.derive(ORDINALS_PATH);
    const paymentOut = btc.p2wpkh(payment.publicKey, NETWORK);
    const ordinalsOut = btc.p2tr(ordinals.publicKey.subarray(1), undefined, NETWORK);
    if (
      !expected ||
      typeof expected !== "object" ||
      paymentOut.address !== expected.paymentAddress ||
      ordinalsOut.address !== expected.ordinalsAddress
    ) {
      fail("The derived account does not match this AI Wallet.");
    }
    return {
      paymentAddress: paymentOut.address,
      paymentScript: paymentOut.script,
      paymentPublicKey: hex.encode(payment.publicKey),
      ordinalsAddress: ordinalsOut.address,
      paymentPrivateKey: Uint8Array.from(payment.privateKey),
    };
  } finally {
    seed.fill(0);
    for (const key of [master, payment, ordinals]) {
      if (key) key.wipePrivateData();
    }
  }
}

export function wipeAccount(account) {
  if (account && account.paymentPrivateKey) account.paymentPrivateKey.fill(0);
}

export const publicAccount = (account) => ({
  paymentAddress: account.paymentAddress,
  paymentPublicKey: account.paymentPublicKey,
  ordinalsAddress: account.ordinalsAddress,
});

async function readLimited(response, limit) {
  const reader = response.body.getReader();
  const decoder = new TextDecoder();
  let text = "";
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    text += decoder.decode(value, { stream: true });
    if (text.length > limit) {
      await reader.cancel();
      fail("Invalid previous transaction response.");
    }
  }
  text += decoder.decode();
  if (text.length > limit) fail("Invalid previous transaction response.");
  return text;
}

// Looks previous outputs up on the block explorer, each transaction once.
export function networkPrevout(base = EXPLORER_BASE) {
  const seen = new Map();
  return async (txid, index) => {
    let tx = seen.get(txid);
    if (tx === undefined) {
      let response;
      try {
        response = await fetch(`${base}/api/tx/${txid}/hex`, {
          redirect: "manual",
          signal: AbortSignal.timeout(PREV_TX_TIMEOUT_MS),
        });
      } catch {
        fail("Could not verify the payment input transaction.");
      }
      if (response.status < 200 || response.status > 299) {
        fail("Could not verify the payment input transaction.");
      }
      const body = await readLimited(response, MAX_PREV_TX_CHARS);
      if (body.length === 0 || body.length % 2 !== 0 || !/^[0-9a-fA-F]*$/.test(body)) {
        fail("Invalid previous transaction response.");
      }
      try {
        tx = btc.Transaction.fromRaw(hex.decode(body.toLowerCase()), {
          allowUnknownInputs: true,
          allowUnknownOutputs: true,
          disableScriptCheck: true,
        });
      } catch {
        fail("Invalid previous transaction response.");
      }
      if (tx.id !== txid) fail("Previous transaction ID mismatch.");
      seen.set(txid, tx);
    } else if (index >= tx.outputsLength) {
      fail("Previous output index mismatch.");
    }
    if (index >= tx.outputsLength) fail("Previous transaction ID mismatch.");
    const output = tx.getOutput(index);
    return { script: output.script, amount: output.amount };
  };
}

const AMOUNT_KEYS = [
  "totalSats",
  "actualCommitFee",
  "estimatedRevealFee",
  "serviceFeeSats",
  "postageTotal",
  "quantity",
  "commitOutputValue",
  "changeValue",
];

const isAmount = (value) => Number.isSafeInteger(value) && value >= 0;

export async function signCommit(account, build, maxTotalSats, prevout) {
  if (!build || typeof build !== "object" || Array.isArray(build)) fail("Invalid prepared transaction amounts.");
  // 1
  for (const key of AMOUNT_KEYS) {
    if (!isAmount(build[key])) fail("Invalid prepared transaction amounts.");
  }
  // 2
  if (
    build.quantity < 1 ||
    build.quantity > 100 ||
    build.paymentAddress !== account.paymentAddress ||
    !Number.isSafeInteger(maxTotalSats) ||
    build.totalSats < 1 ||
    build.totalSats > maxTotalSats
  ) {
    fail("Wallet or spending limit does not match the prepared job.");
  }
  // 3
  const big = (key) => BigInt(build[key]);
  if (
    big("totalSats") !== big("actualCommitFee") + big("estimatedRevealFee") + big("serviceFeeSats") + big("postageTotal") ||
    big("commitOutputValue") !== big("estimatedRevealFee") + big("postageTotal")
  ) {
    fail("Prepared costs do not add up.");
  }
  // 4
  const psbt = build.psbt;
  if (typeof psbt !== "string" || psbt.length > MAX_PSBT_CHARS || !/^[A-Za-z0-9+/]*={0,2}$/.test(psbt)) {
    fail("Invalid prepared PSBT.");
  }
  let tx;
  try {
    tx = btc.Transaction.fromPSBT(base64.decode(psbt), { allowUnknownOutputs: true });
  } catch {
    fail("Invalid prepared PSBT.");
  }
  // 5
  const inputs = tx.inputsLength;
  const withChange = build.changeValue > 0;
  if (
    tx.version !== 2 ||
    tx.lockTime !== 0 ||
    inputs < 1 ||
    inputs > MAX_INPUTS ||
    tx.outputsLength !== (withChange ? 3 : 2)
  ) {
    fail("Unsupported inscription commit structure.");
  }
  // 6
  const sign = build.signInputs;
  const members = sign && typeof sign === "object" && !Array.isArray(sign) ? Object.keys(sign) : [];
  const indexes = members.length === 1 && members[0] === account.paymentAddress ? sign[members[0]] : null;
  if (!Array.isArray(indexes) || indexes.length !== inputs || indexes.some((value, i) => value !== i)) {
    fail("Sign only all payment inputs of this wallet.");
  }
  // 7
  const outpoints = new Set();
  const list = [];
  for (let i = 0; i < inputs; i++) {
    const input = tx.getInput(i);
    const txid = input.txid instanceof Uint8Array ? hex.encode(input.txid) : "";
    const outpoint = `${txid}:${input.index}`;
    if (!/^[0-9a-f]{64}$/.test(txid) || !isAmount(input.index) || outpoints.has(outpoint)) {
      fail("Invalid or duplicate payment input.");
    }
    outpoints.add(outpoint);
    list.push({ input, txid });
  }
  // 8
  for (const { input } of list) {
    const tampered =
      (input.sighashType !== undefined && input.sighashType !== btc.SigHash.ALL) ||
      (input.partialSig && input.partialSig.length > 0) ||
      input.finalScriptSig !== undefined ||
      input.finalScriptWitness !== undefined ||
      input.tapKeySig !== undefined ||
      (input.tapScriptSig && input.tapScriptSig.length > 0) ||
      input.redeemScript !== undefined ||
      input.witnessScript !== undefined;
    if (tampered) fail("Only unsigned native payment inputs with SIGHASH_ALL are supported.");
  }
  // 9
  let claimed = 0n;
  let real = 0n;
  for (const { input, txid } of list) {
    const previous = await prevout(txid, input.index);
    const utxo = input.witnessUtxo;
    if (
      !sameBytes(previous.script, account.paymentScript) ||
      !utxo ||
      !sameBytes(utxo.script, account.paymentScript) ||
      utxo.amount !== previous.amount ||
      previous.amount <= 0n
    ) {
      fail("The actual previous output does not match this wallet and PSBT.");
    }
    claimed += utxo.amount;
    real += previous.amount;
  }
  // 10
  const out0 = tx.getOutput(0);
  const out1 = tx.getOutput(1);
  let commitAddress = null;
  try {
    commitAddress = btc.Address(NETWORK).encode(btc.OutScript.decode(out1.script));
  } catch {}
  if (
    out0.amount !== big("serviceFeeSats") ||
    out1.amount !== big("commitOutputValue") ||
    typeof build.commitAddress !== "string" ||
    !build.commitAddress.startsWith("bc1p") ||
    commitAddress !== build.commitAddress
  ) {
    fail("The commit outputs do not match the prepared inscription.");
  }
  // 11
  let spent = 0n;
  for (let i = 0; i < tx.outputsLength; i++) spent += tx.getOutput(i).amount;
  if (withChange) {
    const out2 = tx.getOutput(2);
    if (out2.amount !== big("changeValue") || !sameBytes(out2.script, account.paymentScript)) {
      fail("Payment change must return to the same AI Wallet.");
    }
  }
  // 12
  if (claimed - spent !== big("actualCommitFee") || real - big("changeValue") !== big("totalSats")) {
    fail("The actual spend or transaction fee exceeds the prepared costs.");
  }
  // 13
  try {
    for (let i = 0; i < inputs; i++) {
      if (!tx.signIdx(account.paymentPrivateKey, i, [btc.SigHash.ALL])) fail("Payment signing did not complete.");
    }
  } catch {
    fail("Payment signing did not complete.");
  }
  return { signedPsbt: base64.encode(tx.toPSBT(0)) };
}
