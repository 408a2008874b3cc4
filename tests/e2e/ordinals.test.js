// Inscription content through the real program against the fake content
// servers: the two commands, then the page's content cache (reached through
// the automation hooks until the wallet import calls it) storing raw content
// and thumbnails once, with the HTML thumbnail rendered by headless Chromium.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { createInterface } from "node:readline";
import { makeDataHome, removeDataHome, startProgram } from "./webdriver.js";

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

function item(id, mime) {
  return { id, sourceId: "xverse", label: id, mime, rawThumbnail: null, number: null, syncedAt: 0 };
}

test("ordinal content is fetched, rendered and cached once", { timeout: 120_000 }, async () => {
  const dataHome = makeDataHome();
  const fake = await startFake(dataHome);
  const endpoints = join(dataHome, "endpoints.json");
  writeFileSync(endpoints, JSON.stringify(fake.bases));
  let session;
  try {
    session = await startProgram({
      dataHome,
      env: { ZANTRO_ENDPOINTS_FILE: endpoints, XDG_CONFIG_HOME: join(dataHome, "config"), XDG_CACHE_HOME: join(dataHome, "cache") },
    });
    await session.waitFor("return document.querySelector('.zantro-shell') !== null");

    // The commands themselves.
    const content = await session.invoke("fetch_ordinal_content", { inscriptionId: ids.json });
    assert.equal(Buffer.from(content.ok, "base64").toString(), '{"p":"brc-20","tick":"<b>"}');
    assert.deepEqual(await session.invoke("fetch_ordinal_content", { inscriptionId: ids.json + " " }), {
      err: "Invalid inscription ID",
    });
    const preview = Buffer.from((await session.invoke("render_ordinal_preview", { inscriptionId: ids.html })).ok, "base64");
    assert.equal(preview.subarray(1, 4).toString(), "PNG");
    assert.deepEqual([preview.readUInt32BE(16), preview.readUInt32BE(20)], [480, 480]);

    // The page's cache, as the wallet import will drive it.
    const items = [item(ids.png, "image/png"), item(ids.html, "text/html; charset=utf-8"), item(ids.json, "application/json"), item(ids.video, "video/mp4")];
    await session.execute(
      `window.__ZANTRO_AUTOMATION__.updateProjectState((state) => ({
         ...state, items: { ...state.items, ...Object.fromEntries(arguments[0].map((entry) => [entry.id, entry])) } }))`,
      [items],
    );
    const run = () =>
      session.executeAsync(
        `const done = arguments[arguments.length - 1];
         window.__ZANTRO_AUTOMATION__.cacheInscriptionContents(arguments[0], () => {}, () => {})
           .then((summary) => done({ summary }), (error) => done({ error: String(error) }));`,
        [items.map(({ id, mime }) => ({ id, mime }))],
      );
    const first = await run();
    assert.deepEqual(first, { summary: { saved: 3, failed: 0, skipped: 1, images: 1, other: 2, errors: [] } });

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

    // A second run finds everything in the media store: no request at all.
    const before = await fake.requests();
    assert.deepEqual(await run(), first);
    assert.deepEqual(await fake.requests(), before);
    assert.ok(!before.service.concat(before.content).some((target) => target.includes(ids.video)));
  } finally {
    await session?.close();
    fake.stop();
    removeDataHome(dataHome);
  }
});
