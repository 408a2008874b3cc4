// The inscription steps through the real program against the fake
// inscription service, whose builds are real commit PSBTs: the wallet
// connected and the commit signed on the Wallet Bridge page, opened by a
// recording Chrome and answered in Debian's chromium by a fake Xverse that
// signs with a key the test holds; then finalize, reveal, the explorer, and a
// second session cancelled while it waits.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join, resolve } from "node:path";
import { createInterface } from "node:readline";
import { launchBrowser, makeFakeChrome, openBridgePage, portRefuses } from "./bridges.js";
import { makeDataHome, removeDataHome, startProgram } from "./webdriver.js";

const ROOT = resolve(import.meta.dirname, "..", "..");
const FAKE = join(ROOT, "build", "fakes", "zantro-fake-inscribe");
const webRequire = createRequire(join(ROOT, "web", "package.json"));
const btc = await import(webRequire.resolve("@scure/btc-signer"));
const { base64, hex } = await import(webRequire.resolve("@scure/base"));
const { secp256k1 } = await import(webRequire.resolve("@noble/curves/secp256k1.js"));

// The test's own payment key and what Xverse would show for it.
const KEY = new Uint8Array(32).fill(7);
const PUBLIC_KEY = secp256k1.getPublicKey(KEY, true);
const PAYMENT = btc.p2wpkh(PUBLIC_KEY).address;
const ORDINALS = "bc1p5cyxnuxmeuwuvkwfem96lqzszd02n6xdcjrs20cac6yqjjwudpxqkedrcr";
const b64 = (text) => Buffer.from(text).toString("base64");

async function startFake() {
  const child = spawn(FAKE, ["--psbt", process.execPath, join(ROOT, "tests", "fakes", "inscribe_psbt.mjs")], {
    stdio: ["pipe", "pipe", "inherit"],
  });
  const line = await new Promise((resolveLine, reject) => {
    createInterface({ input: child.stdout }).once("line", resolveLine);
    child.once("error", reject);
  });
  const bases = JSON.parse(line);
  const requests = async () => (await fetch(`${bases.inscriptions}/__fake/requests`)).json();
  return { bases, requests, stop: () => child.kill("SIGTERM") };
}

// Xverse as Sats Connect calls it; signPsbt hands the PSBT to the test's key.
function xverseWallet({ payment, publicKey, ordinals }) {
  const calls = [];
  const reply = (id, result) => ({ jsonrpc: "2.0", id, result });
  window.XverseProviders = {
    BitcoinProvider: {
      async request(method, params) {
        calls.push({ method, params });
        const id = String(calls.length);
        if (method === "getInfo") return reply(id, { version: "1.5.0", platform: "web", methods: [], supports: [] });
        if (method === "wallet_connect") {
          return reply(id, {
            id: "w",
            walletType: "software",
            addresses: [
              { address: ordinals, purpose: "ordinals", addressType: "p2tr", publicKey: "03aa" },
              { address: payment, purpose: "payment", addressType: "p2wpkh", publicKey },
            ],
            network: { bitcoin: { name: "Mainnet" } },
          });
        }
        if (method === "signPsbt") return reply(id, { psbt: await window.signWithTestKey(params.psbt) });
        return { jsonrpc: "2.0", id, error: { code: -32601, message: "Method not found" } };
      },
    },
  };
  window.__walletCalls = calls;
}

function signWithTestKey(psbt) {
  const tx = btc.Transaction.fromPSBT(base64.decode(psbt));
  tx.signIdx(KEY, 0);
  return base64.encode(tx.toPSBT());
}

/** The signed PSBT's one signature checked against its input's BIP 143 digest. */
function verifySigned(signed, built) {
  const tx = btc.Transaction.fromPSBT(base64.decode(signed));
  assert.equal(tx.id, btc.Transaction.fromPSBT(base64.decode(built)).id, "the signed PSBT is the built transaction");
  const input = tx.getInput(0);
  assert.equal(input.partialSig.length, 1);
  const [key, signature] = input.partialSig[0];
  assert.equal(hex.encode(key), hex.encode(PUBLIC_KEY));
  assert.equal(signature.at(-1), btc.SigHash.ALL);
  const digest = tx.preimageWitnessV0(0, btc.p2pkh(key).script, btc.SigHash.ALL, input.witnessUtxo.amount);
  assert.ok(secp256k1.verify(signature.slice(0, -1), digest, key, { prehash: false, format: "der" }));
  tx.finalize();
  assert.ok(tx.isFinal);
}

test("the five inscription steps with a signed commit, the explorer and a cancelled session", { timeout: 240_000 }, async () => {
  const dataHome = makeDataHome();
  const fake = await startFake();
  const chrome = makeFakeChrome();
  const endpoints = join(dataHome, "endpoints.json");
  writeFileSync(endpoints, JSON.stringify(fake.bases));
  mkdirSync(join(dataHome, "config"), { recursive: true });
  let session;
  let browser;
  try {
    session = await startProgram({
      dataHome,
      env: {
        ZANTRO_ENDPOINTS_FILE: endpoints,
        PATH: `${chrome.folder}:${process.env.PATH}`,
        XDG_CONFIG_HOME: join(dataHome, "config"),
        XDG_CACHE_HOME: join(dataHome, "cache"),
      },
    });
    await session.waitFor("return document.querySelector('.zantro-shell') !== null");
    browser = await launchBrowser();
    // A call left running in the page (WebDriver runs one script at a time),
    // and its answer once it came.
    const begin = (slot, name, args) =>
      session.execute(
        `const slot = arguments[2];
         window.__calls = window.__calls || {};
         window.__ZANTRO_SHELL__.invoke(arguments[0], arguments[1])
           .then((ok) => { window.__calls[slot] = { ok }; }, (err) => { window.__calls[slot] = { err: String(err) }; });
         return null;`,
        [name, args, slot],
      );
    const answer = async (slot, timeout = 30_000) => {
      await session.waitFor("return Boolean(window.__calls && window.__calls[arguments[0]])", { timeout, args: [slot] });
      return session.execute("return window.__calls[arguments[0]]", [slot]);
    };
    const step = (endpoint, body, contentType = "application/json") =>
      session.invoke("zantro_inscribe_request", { endpoint, body: b64(body), contentType });
    const wallet = { payment: PAYMENT, publicKey: hex.encode(PUBLIC_KEY), ordinals: ORDINALS };

    const plan = await step("plan", JSON.stringify({ destination: ORDINALS, feeRate: 1, items: [{ size: 5, contentType: "text/plain" }] }));
    assert.equal(plan.ok.status, 200);
    const form = "--b\r\nContent-Disposition: form-data; name=\"content\"; filename=\"a.txt\"\r\n\r\nhello\r\n--b--\r\n";
    const prepared = await step("prepare", form, "multipart/form-data; boundary=b");
    const inscribeId = prepared.ok.data.inscribeId;
    assert.match(inscribeId, /^[0-9a-f]{32}$/);

    // Connect: the addresses come from Xverse on the bridge page.
    await begin("connect", "zantro_inscribe_wallet", { request: { action: "connect" } });
    const connectPage = await openBridgePage(browser, (await chrome.urls(1))[0], xverseWallet, wallet);
    await connectPage.page.waitForFunction(() => !document.getElementById("approve").disabled);
    await connectPage.page.click("#approve");
    const connected = (await answer("connect")).ok;
    assert.deepEqual(connected, { ok: true, paymentAddress: PAYMENT, paymentPublicKey: hex.encode(PUBLIC_KEY), ordinalsAddress: ORDINALS });
    assert.deepEqual(connectPage.problems, []);
    await connectPage.close();

    const built = await step("commit/build", JSON.stringify({ inscribeId, paymentAddress: PAYMENT, paymentPublicKey: connected.paymentPublicKey }));
    assert.equal(built.ok.status, 200);
    assert.equal(built.ok.data.paymentAddress, PAYMENT);

    // Sign: the five summary lines, then the signed commit back to the command.
    await begin("sign", "zantro_inscribe_wallet", { request: { ...built.ok.data, action: "sign" } });
    const signUrl = (await chrome.urls(2))[1];
    const signPage = await openBridgePage(browser, signUrl, xverseWallet, wallet, { signWithTestKey });
    await signPage.page.waitForFunction(() => !document.getElementById("approve").disabled);
    assert.equal(await signPage.page.textContent("#approve"), "Review and sign in Xverse");
    assert.equal(
      await signPage.page.textContent("#summary"),
      [
        "Sign the prepared inscription commit transaction.",
        `Payment address: ${PAYMENT}`,
        `Inscription destination: ${built.ok.data.destination}`,
        `Total including postage: ${built.ok.data.totalSats.toLocaleString("en-US")} sats`,
        "Review the transaction in Xverse before approving.",
      ].join("\n"),
    );
    await signPage.page.click("#approve");
    const signed = (await answer("sign")).ok;
    assert.equal(signed.ok, true);
    verifySigned(signed.signedPsbt, built.ok.data.psbt);
    const calls = await signPage.page.evaluate(() => window.__walletCalls);
    assert.equal(calls.find((call) => call.method === "signPsbt").params.broadcast, false);
    assert.deepEqual(signPage.problems, []);
    await signPage.close();
    assert.ok(await portRefuses(Number(new URL(signUrl).port)));

    const finalized = await step("commit/finalize", JSON.stringify({ inscribeId, signedPsbt: signed.signedPsbt }));
    assert.match(finalized.ok.data.txid, /^[0-9a-f]{64}$/);
    const revealed = await step("reveal", JSON.stringify({ inscribeId }));
    assert.equal(revealed.ok.data.inscriptionIds.length, 1);
    const seen = await fake.requests();
    assert.deepEqual(
      seen.map((r) => r.target),
      ["plan", "prepare", "commit/build", "commit/finalize", "reveal"].map((s) => `/api/inscribe/${s}`),
    );
    assert.equal(seen[1].body, form);
    assert.equal(JSON.parse(seen[3].body).signedPsbt, signed.signedPsbt);

    // The explorer opens the reveal transaction in Chrome.
    assert.deepEqual(await session.invoke("zantro_inscribe_explorer", { txid: revealed.ok.data.revealTxid }), { ok: null });
    assert.equal((await chrome.urls(3))[2], `https://mempool.space/tx/${revealed.ok.data.revealTxid}`);

    // A second session cancelled while it waits; its port closes.
    await begin("waiting", "zantro_inscribe_wallet", { request: { action: "connect" } });
    const waiting = new URL((await chrome.urls(4))[3]);
    assert.deepEqual(await session.invoke("zantro_inscribe_cancel_wallet", {}), { ok: null });
    assert.deepEqual(await answer("waiting"), { err: "Wallet request cancelled." });
    assert.ok(await portRefuses(Number(waiting.port)));
  } catch (error) {
    if (session) error.message += `\n--- program output ---\n${session.output().slice(-4000)}`;
    throw error;
  } finally {
    await browser?.close();
    await session?.close();
    fake.stop();
    chrome.remove();
    removeDataHome(dataHome);
  }
});
