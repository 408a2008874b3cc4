// A wallet import through the real program: the page listens for
// `vorlix-wallet-import`, a start command opens "Chrome" (a recording one
// that hands its address on to chromium with a fake MetaMask), the user
// presses the button, and the record reaches the page once.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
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
