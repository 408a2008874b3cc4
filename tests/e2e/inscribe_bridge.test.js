// The inscription Wallet Bridge page in Debian's chromium against the real
// server, started by zantro_inscribe_wallet through the bridge harness, with
// a fake Xverse injected as Sats Connect calls it. Checks what the user sees,
// what the command answers, and that the page keeps its policy.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createInterface } from "node:readline";
import { launchBrowser, makeFakeChrome, openBridgePage, portRefuses, spawnHarness } from "./bridges.js";
import { DEADLINE_MS } from "./webdriver.js";

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const SIGN = {
  action: "sign",
  ok: true,
  inscribeId: "0".repeat(31) + "1",
  psbt: "cHNidP8BAAoCAAAAAAAAAAAAAA==",
  signInputs: { bc1qpayment: [0] },
  paymentAddress: "bc1qpayment",
  destination: "bc1pdestination",
  totalSats: 1234567,
};

/** Runs zantro_inscribe_wallet in the harness; resolves once Chrome got the address. */
async function startSession(request) {
  const chrome = makeFakeChrome();
  const child = spawnHarness("zantro_inscribe_wallet", { request }, chrome);
  // A harness that ends without answering fails the wait instead of leaving
  // it pending.
  const answer = new Promise((resolve, reject) => {
    createInterface({ input: child.stdout }).on("line", (line) => resolve(JSON.parse(line)));
    child.once("exit", () => reject(new Error("the harness ended without an answer")));
  });
  answer.catch(() => {});
  const [url] = await chrome.urls();
  return {
    url,
    port: Number(new URL(url).port),
    answer,
    close() {
      child.stdin.end();
      child.kill();
      chrome.remove();
    },
  };
}

// Xverse as Sats Connect calls it: JSON-RPC 2.0 replies from
// XverseProviders.BitcoinProvider.request(method, params).
function xverseWallet({ network, payment, ordinals, signError, noPsbt }) {
  const calls = [];
  const reply = (id, result) => ({ jsonrpc: "2.0", id, result });
  window.XverseProviders = {
    BitcoinProvider: {
      async request(method, params) {
        calls.push({ method, params });
        const id = String(calls.length);
        if (method === "getInfo") return reply(id, { version: "1.5.0", platform: "web", methods: [], supports: [] });
        if (method === "wallet_connect") {
          const addresses = [];
          if (ordinals !== null) addresses.push({ address: ordinals ?? "bc1pordinals", purpose: "ordinals", addressType: "p2tr", publicKey: "03aa" });
          if (payment !== null) addresses.push({ address: payment ?? "bc1qpayment", purpose: "payment", addressType: "p2wpkh", publicKey: "02bb" });
          return reply(id, { id: "w", walletType: "software", addresses, network: { bitcoin: { name: network ?? "Mainnet" } } });
        }
        if (method === "signPsbt") {
          if (signError) return { jsonrpc: "2.0", id, error: { code: -32000, message: signError } };
          return reply(id, noPsbt ? {} : { psbt: `signed:${params.psbt}` });
        }
        return { jsonrpc: "2.0", id, error: { code: -32601, message: "Method not found" } };
      },
    },
  };
  window.__walletCalls = calls;
}

async function approve(page) {
  await page.waitForFunction(() => !document.getElementById("approve").disabled, null, { timeout: DEADLINE_MS });
  await page.click("#approve");
  await page.waitForFunction(() => !/^Waiting|^Make sure/.test(document.getElementById("status").textContent), null, {
    timeout: DEADLINE_MS,
  });
  return page.textContent("#status");
}

test("connect: the wallet's addresses reach the command and the port closes", async () => {
  const session = await startSession({ action: "connect" });
  const { page, problems, close } = await openBridgePage(browser, session.url, xverseWallet, {});
  try {
    assert.equal(page.url(), `http://127.0.0.1:${session.port}/`);
    assert.equal(await page.title(), "Vorlix Zantro \u00b7 Bitcoin Inscribe");
    await page.waitForFunction(() => !document.getElementById("approve").disabled);
    assert.equal(await page.textContent("#approve"), "Connect Xverse");
    assert.equal(
      await page.textContent("#summary"),
      "Connect Bitcoin mainnet payment and Ordinals addresses to the Inscribe Tool.",
    );
    assert.equal(await approve(page), "Response sent to Zantro. Return to the Inscribe Tool. You can close this tab.");
    assert.deepEqual(await session.answer, {
      reply: { ok: true, paymentAddress: "bc1qpayment", paymentPublicKey: "02bb", ordinalsAddress: "bc1pordinals" },
    });
    const calls = await page.evaluate(() => window.__walletCalls);
    const connect = calls.find((call) => call.method === "wallet_connect");
    assert.equal(connect.params.message, "Vorlix Zantro Bitcoin Inscribe Tool");
    assert.ok(await portRefuses(session.port));
    assert.deepEqual(problems, []);
  } finally {
    await close();
    session.close();
  }
});

test("sign: the five summary lines, signPsbt without broadcast, the signed PSBT back", async () => {
  const session = await startSession(SIGN);
  const { page, problems, close } = await openBridgePage(browser, session.url, xverseWallet, {});
  try {
    await page.waitForFunction(() => !document.getElementById("approve").disabled);
    assert.equal(await page.textContent("#approve"), "Review and sign in Xverse");
    assert.equal(
      await page.textContent("#summary"),
      [
        "Sign the prepared inscription commit transaction.",
        "Payment address: bc1qpayment",
        "Inscription destination: bc1pdestination",
        "Total including postage: 1,234,567 sats",
        "Review the transaction in Xverse before approving.",
      ].join("\n"),
    );
    assert.equal(await approve(page), "Response sent to Zantro. Return to the Inscribe Tool. You can close this tab.");
    assert.deepEqual(await session.answer, { reply: { ok: true, signedPsbt: `signed:${SIGN.psbt}` } });
    const calls = await page.evaluate(() => window.__walletCalls);
    const sign = calls.find((call) => call.method === "signPsbt");
    assert.deepEqual(sign.params, { psbt: SIGN.psbt, signInputs: SIGN.signInputs, broadcast: false });
    assert.deepEqual(problems, []);
  } finally {
    await close();
    session.close();
  }
});

test("wallet failures are shown and reported; Cancel ends the session", async () => {
  const cases = [
    [{ action: "connect" }, { network: "Testnet" }, "Select Bitcoin mainnet in Xverse."],
    [{ action: "connect" }, { payment: null }, "Xverse did not return both Bitcoin addresses."],
    [SIGN, { payment: "bc1qother" }, "The payment account changed. Reconnect it in Zantro."],
    [SIGN, { signError: "User rejected the request." }, "User rejected the request."],
    [SIGN, { noPsbt: true }, "Xverse returned no signed PSBT."],
  ];
  for (const [request, wallet, message] of cases) {
    const session = await startSession(request);
    const { page, problems, close } = await openBridgePage(browser, session.url, xverseWallet, wallet);
    try {
      assert.equal(await approve(page), `${message} Return to Zantro to retry.`);
      assert.deepEqual(await session.answer, { error: message });
      assert.deepEqual(problems, []);
    } finally {
      await close();
      session.close();
    }
  }
  const session = await startSession({ action: "connect" });
  const { page, close } = await openBridgePage(browser, session.url, xverseWallet, {});
  try {
    await page.waitForFunction(() => !document.getElementById("approve").disabled);
    await page.click("#cancel");
    await page.waitForFunction(() => /cancelled/.test(document.getElementById("status").textContent));
    assert.equal(await page.textContent("#status"), "Request cancelled. Return to Zantro.");
    assert.deepEqual(await session.answer, { error: "Wallet request cancelled." });
  } finally {
    await close();
    session.close();
  }
});
