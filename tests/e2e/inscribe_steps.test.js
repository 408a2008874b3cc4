// The inscription steps through the real program against the fake
// inscription service, whose builds are real commit PSBTs: the wallet
// connected and the commit signed on the Wallet Bridge page, opened by a
// recording Chrome and answered in Debian's chromium by a fake Xverse that
// signs with a key the test holds; then finalize, reveal, the explorer, and a
// second session cancelled while it waits.
import { test } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { launchBrowser, makeFakeChrome, openBridgePage, portRefuses } from "./bridges.js";
import { PUBLIC_KEY, WALLET, base64, btc, hex, secp256k1, signWithTestKey, startInscribeFake, xverseWallet, inscribeEnv } from "./inscribe_walk.js";
import { makeDataHome, removeDataHome, startProgram, DEADLINE_MS } from "./webdriver.js";

const PAYMENT = WALLET.payment;
const ORDINALS = WALLET.ordinals;
const b64 = (text) => Buffer.from(text).toString("base64");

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

test("the five inscription steps with a signed commit, the explorer and a cancelled session", async () => {
  const dataHome = makeDataHome();
  const fake = await startInscribeFake();
  const chrome = makeFakeChrome();
  const env = inscribeEnv(dataHome, chrome, fake.bases);
  let session;
  let browser;
  try {
    session = await startProgram({ dataHome, env });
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
    const answer = async (slot, timeout = DEADLINE_MS) => {
      await session.waitFor("return Boolean(window.__calls && window.__calls[arguments[0]])", { timeout, args: [slot] });
      return session.execute("return window.__calls[arguments[0]]", [slot]);
    };
    const step = (endpoint, body, contentType = "application/json") =>
      session.invoke("zantro_inscribe_request", { endpoint, body: b64(body), contentType });
    const wallet = WALLET;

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
