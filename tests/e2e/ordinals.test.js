// Inscription content through the real program against the fake content
// servers: the two commands, then an Xverse import whose content cache
// stores raw content and thumbnails once, with the HTML thumbnail rendered
// by headless Chromium; importing the wallet again asks no server.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { createInterface } from "node:readline";
import { makeDataHome, removeDataHome, startProgram } from "./webdriver.js";
import { CHROMIUM, bridgeUrl, makeFakeChrome, postToBridge } from "./bridges.js";

const ROOT = resolve(import.meta.dirname, "..", "..");
const FAKE = join(ROOT, "build", "fakes", "zantro-fake-ordinals");
const PNG_1X1 = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
const ids = { png: "a".repeat(64) + "i0", html: "b".repeat(64) + "i1", json: "c".repeat(64) + "i2", video: "d".repeat(64) + "i3" };
const b64 = (text) => Buffer.from(text).toString("base64");

async function startFake(dataHome) {
  const list = join(dataHome, "inscriptions.json");
  writeFileSync(
    list,
    JSON.stringify([
      { id: ids.png, contentType: "image/png", base64: PNG_1X1 },
      { id: ids.html, contentType: "text/html", base64: b64("<p>hello</p>") },
      { id: ids.json, contentType: "application/json", base64: b64('{"p":"brc-20","tick":"<b>"}') },
      { id: ids.video, contentType: "video/mp4", base64: b64("not fetched") },
    ]),
  );
  const child = spawn(FAKE, [list], { stdio: ["pipe", "pipe", "inherit"] });
  const line = await new Promise((resolveLine, reject) => {
    createInterface({ input: child.stdout }).once("line", resolveLine);
    child.once("error", reject);
  });
  const bases = JSON.parse(line);
  const requests = async () => (await fetch(`${bases.inscriptions}/__fake/requests`)).json();
  return { bases, requests, stop: () => child.kill("SIGTERM") };
}

const ORDINALS = "bc1p5d7rjq7g6rdk2yhzks9smlaqtedr4dekq08ge8ztwac72sfr9rusxg3297";
const button = (name) => `//button[normalize-space()='${name}']`;
const textShown = (text) => `return document.body.innerText.includes(${JSON.stringify(text)})`;
const CACHED =
  "3 RAW files cached (1 image thumbnails, 2 other files); 0 failed, 1 unsupported. HTML preview rendering is a separate step.";

/** The wallet's record as the Xverse bridge page posts it. */
function xverseRecord(contents) {
  const inscriptions = contents.map(([inscriptionId, contentType], index) => ({
    inscriptionId, inscriptionNumber: String(index + 1), collectionName: null, contentType, address: ORDINALS,
    output: `${"cd".repeat(32)}:${index}`, offset: 0, postage: "546",
  }));
  return { schema: "vorlix-xverse-import", version: 1, blockchain: "bitcoin", walletAddress: ORDINALS, network: "Mainnet", exportedAt: Date.now(), total: inscriptions.length, inscriptions };
}

/** File > Import from Wallet..., Bitcoin, Xverse: the record arrives through the bridge and is imported. */
async function importFromXverse(session, chrome, n, record, added) {
  await session.click("//button[contains(@class,'zantro-menu-button') and .='File']");
  await session.click("//div[@role='menu']//button[span[@class='zantro-menu-label' and .='Import from Wallet...']]");
  await session.waitFor(textShown("Import a collection snapshot into Zantro."));
  await session.execute(
    "document.evaluate(arguments[0], document, null, 9, null).singleNodeValue.click(); return null",
    ["//button[contains(@class,'wallet-import-chain')][span[.='Bitcoin']]"],
  );
  await session.click(button("Import from Xverse"));
  assert.equal(await postToBridge(await bridgeUrl(chrome, n), record), 200);
  await session.waitFor(textShown("Wallet data received. Review the import below."));
  await session.click(button(`Import ${record.inscriptions.length} Inscriptions to Zantro`));
  await session.waitFor(textShown(added));
  await session.waitFor(textShown(CACHED)).catch(async (error) => {
    throw new Error(`${error.message}\nshown: ${await session.execute("return document.body.innerText")}`);
  });
  await session.click("//button[@aria-label='Close']");
}

test("ordinal content is fetched, rendered and cached once", async () => {
  const dataHome = makeDataHome();
  const fake = await startFake(dataHome);
  const endpoints = join(dataHome, "endpoints.json");
  writeFileSync(endpoints, JSON.stringify(fake.bases));
  const chrome = makeFakeChrome({ headless: CHROMIUM });
  let session;
  try {
    session = await startProgram({
      dataHome,
      env: {
        ZANTRO_ENDPOINTS_FILE: endpoints,
        XDG_CONFIG_HOME: join(dataHome, "config"),
        XDG_CACHE_HOME: join(dataHome, "cache"),
        PATH: `${chrome.folder}:${process.env.PATH}`,
      },
    });
    await session.waitFor("return document.querySelector('.zantro-shell') !== null");

    // The commands themselves.
    const content = await session.invoke("fetch_ordinal_content", { inscriptionId: ids.json });
    assert.equal(Buffer.from(content.ok, "base64").toString(), '{"p":"brc-20","tick":"<b>"}');
    assert.deepEqual(await session.invoke("fetch_ordinal_content", { inscriptionId: ids.json + " " }), {
      err: "Invalid inscription ID",
    });
    const reply = await session.invoke("render_ordinal_preview", { inscriptionId: ids.html });
    assert.ok(reply.ok, reply.err);
    const preview = Buffer.from(reply.ok, "base64");
    assert.equal(preview.subarray(1, 4).toString(), "PNG");
    assert.deepEqual([preview.readUInt32BE(16), preview.readUInt32BE(20)], [480, 480]);

    // The wallet import caches every inscription's content.
    const wallet = xverseRecord([
      [ids.png, "image/png"],
      [ids.html, "text/html; charset=utf-8"],
      [ids.json, "application/json"],
      [ids.video, "video/mp4"],
    ]);
    await importFromXverse(session, chrome, 1, wallet, "4 added, 0 refreshed, 0 ownership conflicts skipped.");

    const thumbnails = await session.execute(
      `const items = window.__ZANTRO_AUTOMATION__.getProjectState().items;
       return arguments[0].map((id) => items[id].rawThumbnail);`,
      [[ids.png, ids.html, ids.json, ids.video]],
    );
    assert.deepEqual(thumbnails, [
      { key: `wallet:bitcoin:content:${ids.png}`, mime: "image/png", version: "1" },
      { key: `wallet:bitcoin:preview:v2:${ids.html}`, mime: "image/png", version: "1" },
      { key: `wallet:bitcoin:preview:v2:${ids.json}`, mime: "image/svg+xml", version: "1" },
      null,
    ]);
    const record = async (key) => (await session.invoke("zantro_media_get", { key })).ok;
    assert.equal((await record(`wallet:bitcoin:content:${ids.png}`)).base64, PNG_1X1);
    assert.equal((await record(`wallet:bitcoin:content:${ids.html}`)).mime, "text/html");
    const rendered = Buffer.from((await record(`wallet:bitcoin:preview:v2:${ids.html}`)).base64, "base64");
    assert.deepEqual([rendered.readUInt32BE(16), rendered.readUInt32BE(20)], [480, 480]);
    const card = Buffer.from((await record(`wallet:bitcoin:preview:v2:${ids.json}`)).base64, "base64").toString();
    assert.match(card, /&lt;b&gt;/);
    assert.equal(await record(`wallet:bitcoin:content:${ids.video}`), null);

    // A second import finds everything in the media store: no request at all.
    const before = await fake.requests();
    await importFromXverse(session, chrome, 2, wallet, "0 added, 4 refreshed, 0 ownership conflicts skipped.");
    assert.deepEqual(await fake.requests(), before);
    assert.ok(!before.service.concat(before.content).some((target) => target.includes(ids.video)));
  } finally {
    await session?.close();
    fake.stop();
    chrome.remove();
    removeDataHome(dataHome);
  }
});
