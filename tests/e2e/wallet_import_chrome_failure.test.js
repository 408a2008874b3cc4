// A Chrome that cannot start, through the real program: File › Import from
// Wallet... › Ethereum › Import from MetaMask, with a "google-chrome" first on
// PATH that refuses as Chrome does as root without its sandbox. The dialog
// says what failed instead of waiting, the bridge's port closes, and the
// user can try again: with a Chrome that starts, the import arrives.
import { test } from "node:test";
import assert from "node:assert/strict";
import { makeDataHome, removeDataHome, startProgram } from "./webdriver.js";
import { makeFakeChrome, portRefuses, postToBridge } from "./bridges.js";

const FRAME = "return !!document.querySelector('main.zantro-shell') && !document.querySelector('.zantro-startup')";
const menuButton = (menu) => `//button[contains(@class,'zantro-menu-button') and .='${menu}']`;
const entry = (label) => `//div[@role='menu']//button[span[@class='zantro-menu-label' and .='${label}']]`;
const button = (name) => `//button[normalize-space()='${name}']`;
const chain = (title) => `//button[contains(@class,'wallet-import-chain')][span[.='${title}']]`;
const textShown = (text) => `return document.body.innerText.includes(${JSON.stringify(text)})`;
const enabled = (xpath) => `return document.evaluate(${JSON.stringify(xpath)}, document, null, 9).singleNodeValue?.disabled === false`;

const OWNER = "0x52908400098527886E0F7030069857D2E4169EE7";
const REFUSAL = "Running as root without --no-sandbox is not supported. See https://crbug.com/638180.";

test("a Chrome that exits at once is reported in the dialog and the import can be tried again", async (t) => {
  const dataHome = makeDataHome();
  const chrome = makeFakeChrome();
  t.after(() => {
    chrome.remove();
    removeDataHome(dataHome);
  });
  chrome.refuse(REFUSAL);
  const session = await startProgram({ dataHome, env: { PATH: `${chrome.folder}:${process.env.PATH}` } });
  try {
    await session.waitFor(FRAME);
    await session.click(menuButton("File"));
    await session.click(entry("Import from Wallet..."));
    await session.waitFor(textShown("Import a collection snapshot into Zantro."));
    // Chain buttons sit in the dialog's scrolling body; pressed by script.
    await session.execute("document.evaluate(arguments[0], document, null, 9).singleNodeValue.click()", [chain("Ethereum")]);
    await session.waitFor(enabled(button("Import from MetaMask")));

    await session.click(button("Import from MetaMask"));
    await session.waitFor(textShown(`Failed to launch Chrome: exit status 1: ${REFUSAL}`));
    const [refused] = await chrome.urls(1);
    assert.ok(await portRefuses(Number(new URL(refused).port)), "the failed bridge session has ended");
    assert.equal(await session.execute(textShown("Chrome opened. Approve the MetaMask connection.")), false);
    await session.waitFor(enabled(button("Import from MetaMask")));
    await session.waitFor(enabled(chain("Bitcoin")));

    // Again, with a Chrome that starts.
    chrome.accept();
    await session.click(button("Import from MetaMask"));
    await session.waitFor(textShown("Chrome opened. Approve the MetaMask connection."));
    const urls = await chrome.urls(2);
    const record = { schema: "vorlix-metamask-import", version: 1, blockchain: "ethereum", chainId: 1, walletAddress: OWNER, exportedAt: Date.now() };
    assert.equal(await postToBridge(urls[1], record), 200);
    await session.waitFor(textShown("Ethereum wallet connected."));
    assert.equal(await session.execute(textShown("Failed to launch Chrome")), false);
  } finally {
    await session.close();
  }
});
