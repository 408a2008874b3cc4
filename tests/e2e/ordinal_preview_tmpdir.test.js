// An HTML inscription's preview with a long temporary folder, through the
// real program: the program runs with TMPDIR a long path (as with
// libpam-tmpdir's /tmp/user/<uid>, only longer), the user imports an Xverse
// wallet holding one HTML inscription (File › Import from Wallet... ›
// Bitcoin › Import from Xverse, the bridge record posted as its page does),
// and the content cache renders the preview with headless Chromium. The
// browser's single-instance socket must not end up under that long path,
// where it passes the 107 bytes a socket address holds.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { chmodSync, mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { createInterface } from "node:readline";
import { makeDataHome, removeDataHome, startProgram } from "./webdriver.js";
import { CHROMIUM, makeFakeChrome, postToBridge } from "./bridges.js";

const ROOT = resolve(import.meta.dirname, "..", "..");
const FAKE = join(ROOT, "build", "fakes", "zantro-fake-ordinals");
const FRAME = "return !!document.querySelector('main.zantro-shell') && !document.querySelector('.zantro-startup')";
const menuButton = (menu) => `//button[contains(@class,'zantro-menu-button') and .='${menu}']`;
const entry = (label) => `//div[@role='menu']//button[span[@class='zantro-menu-label' and .='${label}']]`;
const button = (name) => `//button[normalize-space()='${name}']`;
const textShown = (text) => `return document.body.innerText.includes(${JSON.stringify(text)})`;

const ORDINALS = "bc1p5d7rjq7g6rdk2yhzks9smlaqtedr4dekq08ge8ztwac72sfr9rusxg3297";
const HTML_ID = `${"9e".repeat(32)}i0`;

async function startOrdinals(dataHome) {
  const list = join(dataHome, "inscriptions.json");
  const page = "<!doctype html><body style='background:#f7931a'><h1>gm</h1></body>";
  writeFileSync(list, JSON.stringify([{ id: HTML_ID, contentType: "text/html", base64: Buffer.from(page).toString("base64") }]));
  const child = spawn(FAKE, [list], { stdio: ["pipe", "pipe", "inherit"] });
  const line = await new Promise((resolveLine, reject) => {
    createInterface({ input: child.stdout }).once("line", resolveLine);
    child.once("error", reject);
  });
  return { bases: JSON.parse(line), stop: () => child.kill("SIGTERM") };
}

/** A temporary folder whose path is 100 characters long, open to every account like /tmp. */
function makeLongTemporaryFolder() {
  const base = mkdtempSync("/tmp/zantro-e2e-tmpdir-");
  chmodSync(base, 0o755);
  const folder = join(base, "user", "0".repeat(100 - base.length - "/user/".length));
  mkdirSync(folder, { recursive: true, mode: 0o755 });
  chmodSync(join(base, "user"), 0o755);
  chmodSync(folder, 0o755);
  return { folder, remove: () => rmSync(base, { recursive: true, force: true }) };
}

test("an HTML inscription's preview renders while TMPDIR is a long path", async (t) => {
  const dataHome = makeDataHome();
  const ordinals = await startOrdinals(dataHome);
  const chrome = makeFakeChrome({ headless: CHROMIUM });
  const temporary = makeLongTemporaryFolder();
  t.after(() => {
    ordinals.stop();
    chrome.remove();
    temporary.remove();
    removeDataHome(dataHome);
  });
  assert.equal(temporary.folder.length, 100);
  const endpoints = join(dataHome, "endpoints.json");
  writeFileSync(endpoints, JSON.stringify(ordinals.bases));
  const session = await startProgram({
    dataHome,
    env: {
      ZANTRO_ENDPOINTS_FILE: endpoints,
      XDG_CONFIG_HOME: join(dataHome, "config"),
      XDG_CACHE_HOME: join(dataHome, "cache"),
      PATH: `${chrome.folder}:${process.env.PATH}`,
      TMPDIR: temporary.folder,
    },
  });
  try {
    await session.waitFor(FRAME);
    await session.click(menuButton("File"));
    await session.click(entry("Import from Wallet..."));
    await session.waitFor(textShown("Import a collection snapshot into Zantro."));
    await session.click(button("Import from Xverse"));
    const [url] = await chrome.urls(1);
    const inscriptions = [
      { inscriptionId: HTML_ID, inscriptionNumber: "12", collectionName: null, contentType: "text/html", address: ORDINALS, output: `${"cd".repeat(32)}:0`, offset: 0, postage: "546" },
    ];
    const record = { schema: "vorlix-xverse-import", version: 1, blockchain: "bitcoin", walletAddress: ORDINALS, network: "Mainnet", exportedAt: Date.now(), total: 1, inscriptions };
    assert.equal(await postToBridge(url, record), 200);
    await session.waitFor(textShown("Wallet data received. Review the import below."));
    await session.click(button("Import 1 Inscriptions to Zantro"));
    await session.waitFor(textShown("HTML preview rendering is a separate step."));
    const cacheLine = await session.execute("return document.querySelector('.wallet-import-cache')?.textContent ?? ''");
    assert.match(cacheLine, /^1 RAW files cached \(0 image thumbnails, 1 other files\); 0 failed, 0 unsupported\./, cacheLine);
    // Nothing of the preview is left in the temporary folder.
    assert.deepEqual(readdirSync(temporary.folder).filter((name) => name.startsWith("vorlix-preview-")), []);
  } finally {
    await session.close();
  }
});
