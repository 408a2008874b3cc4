// A wallet import through the real program: the page listens for
// `vorlix-wallet-import`, a start command opens "Chrome" (a recording one
// that hands its address on to chromium with a fake MetaMask), the user
// presses the button, and the record reaches the page once.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { request as httpRequest } from "node:http";
import { makeDataHome, removeDataHome, startProgram } from "./webdriver.js";
import { launchBrowser, makeFakeChrome, openBridgePage, portRefuses, statusAfterClick } from "./bridges.js";

let dataHome;
let session;
let chrome;
let browser;

before(async () => {
  dataHome = makeDataHome();
  chrome = makeFakeChrome();
  session = await startProgram({ dataHome, env: { PATH: `${chrome.folder}:${process.env.PATH}` } });
  await session.waitFor("return document.readyState === 'complete'");
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await session?.close();
  chrome?.remove();
  removeDataHome(dataHome);
});

function metaMask({ account }) {
  const provider = {
    isMetaMask: true,
    async request({ method }) {
      if (method === "eth_chainId") return "0x1";
      if (method === "eth_requestAccounts") return [account];
      throw Object.assign(new Error("unsupported"), { code: 4200 });
    },
  };
  window.ethereum = provider;
}

test("a MetaMask import reaches the page once and closes its bridge", async () => {
  await session.executeAsync(
    `const done = arguments[0];
     window.__walletImports = [];
     window.__ZANTRO_SHELL__.listen('vorlix-wallet-import', (payload) => window.__walletImports.push(payload))
       .then(() => done(true));`,
  );
  const started = await session.invoke("start_metamask_import", {});
  assert.deepEqual(started, { ok: "Chrome opened. Approve the MetaMask connection." });
  const [url] = await chrome.urls();
  assert.match(url, /^http:\/\/127\.0\.0\.1:\d+\/#[0-9a-f-]{36}:1$/);

  const account = "0x52908400098527886e0f7030069857d2e4169ee7";
  const { page, problems, close } = await openBridgePage(browser, url, metaMask, { account });
  try {
    assert.equal(await statusAfterClick(page, /received|unsuccessful/),
      "Ethereum Mainnet wallet received by Zantro. Return to Zantro to continue.");
    const imports = await session.waitFor("return window.__walletImports.length ? window.__walletImports : null");
    assert.equal(imports.length, 1);
    assert.equal(imports[0].schema, "vorlix-metamask-import");
    assert.equal(imports[0].walletAddress, account);
    assert.ok(await portRefuses(Number(new URL(url).port)));
    // A second press finds no bridge.
    assert.match(await statusAfterClick(page, /unsuccessful/), /^Import unsuccessful: /);
    assert.equal((await session.execute("return window.__walletImports.length")), 1);
    assert.deepEqual(problems.filter((text) => !text.includes("ERR_CONNECTION_REFUSED")), []);
  } finally {
    await close();
  }
});

test("refused arguments answer their own texts", async () => {
  const dashboard = await session.invoke("open_api_dashboard", { provider: "Tron" });
  assert.deepEqual(dashboard, { err: "Unsupported API provider" });
  const network = await session.invoke("start_metamask_import", { chainId: 97 });
  assert.deepEqual(network, { err: "Unsupported MetaMask network" });
});

// Posts a record to a bridge with the headers its page sends.
function postRecord(url, body) {
  const address = new URL(url);
  return new Promise((done, fail) => {
    const outgoing = httpRequest(
      `${address.origin}/import`,
      {
        method: "POST",
        headers: {
          "Content-Type": "application/json",
          "Content-Length": Buffer.byteLength(body),
          "X-Vorlix-Token": address.hash.slice(1),
          Origin: address.origin,
        },
      },
      (answer) => {
        answer.resume();
        answer.on("end", () => done(answer.statusCode));
      },
    );
    outgoing.on("error", fail);
    outgoing.end(body);
  });
}

test("an Xverse import of several megabytes reaches the page whole, characters cut by no piece", async () => {
  await session.executeAsync(
    `const done = arguments[0];
     window.__largeImports = [];
     window.__ZANTRO_SHELL__.listen('vorlix-wallet-import', (payload) => window.__largeImports.push(payload))
       .then(() => done(true));`,
  );
  const launched = (await chrome.urls(0)).length;
  const started = await session.invoke("start_wallet_import", {});
  assert.ok(started.ok, started.err);
  const url = (await chrome.urls(launched + 1)).at(-1);
  // Names in several scripts, so that bytes of many characters lie on the
  // borders of the pieces the record travels to the page in.
  const names = ["Ordinal é".repeat(6), "收藏品 €".repeat(15), "Коллекция".repeat(8), "🐸 Frogs 🐸".repeat(6), null];
  const record = {
    schema: "vorlix-xverse-import",
    version: 1,
    blockchain: "bitcoin",
    walletAddress: "bc1p5d7rjq7g6rdk2yhzks9smlaqtedr4dekq08ge8ztwac72sfr9rusxg3297",
    network: "Mainnet",
    exportedAt: 1_765_000_000_000,
    total: 12_000,
    inscriptions: Array.from({ length: 12_000 }, (_, i) => ({
      inscriptionId: `${"0123456789abcdef".repeat(4)}i${i}`,
      inscriptionNumber: String(70_000_000 + i),
      collectionName: names[i % names.length],
      contentType: "image/png",
      address: "bc1qar0srrr7xfkvy5l643lydnw9re59gtzzwf5mdq",
      output: `${"fedcba9876543210".repeat(4)}:${i % 5}`,
      offset: "0",
      postage: "546",
    })),
  };
  const body = JSON.stringify(record);
  // The record goes to the page in pieces of 1 MiB, each border moved back to
  // the start of a character; at least one border must need that here.
  const bytes = Buffer.from(body);
  let start = 0;
  let moved = 0;
  while (start + 2 ** 20 < bytes.length) {
    let end = start + 2 ** 20;
    if ((bytes[end] & 0xc0) === 0x80) moved += 1;
    while ((bytes[end] & 0xc0) === 0x80) end -= 1;
    start = end;
  }
  assert.ok(moved > 0, "no piece border falls inside a character");
  assert.equal(await postRecord(url, body), 200);
  const imports = await session.waitFor("return window.__largeImports.length ? window.__largeImports : null");
  assert.equal(imports.length, 1);
  assert.deepEqual(imports[0], record);
});
