// The ElevenLabs section of the AI API dialog through the real program
// against a fake ElevenLabs: not connected at first, a key saved trimmed and
// sealed, a rejected key leaving the saved one in place, speech saved into
// the File Box up to the day's limit, and a disconnect that keeps the count.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { SPEECH, startElevenLabsFake } from "../fakes/elevenlabs_fake.js";
import { makeDataHome, removeDataHome, startProgram } from "./webdriver.js";

const KEY = "sk_e2eKey7Qw31mZ";
const menuButton = (menu) => `//button[contains(@class,'zantro-menu-button') and .='${menu}']`;
const entry = (label) => `//div[@role='menu']//button[span[@class='zantro-menu-label' and .='${label}']]`;
const button = (name) => `//section[@aria-label='ElevenLabs API settings']//button[normalize-space()='${name}']`;
const keyField = "//section[@aria-label='ElevenLabs API settings']//input[@type='password']";
const textShown = (text) => `return document.body.innerText.includes(${JSON.stringify(text)})`;

function filesHolding(folder, text) {
  const found = [];
  const walk = (dir) => {
    for (const name of readdirSync(dir)) {
      const path = join(dir, name);
      const info = statSync(path, { throwIfNoEntry: false });
      if (!info) continue;
      if (info.isDirectory()) walk(path);
      else if (info.isFile() && readFileSync(path).includes(text)) found.push(path);
    }
  };
  walk(folder);
  return found;
}

test("connect, reject and disconnect ElevenLabs from the AI API dialog", async () => {
  const dataHome = makeDataHome();
  const fake = await startElevenLabsFake();
  const endpoints = join(dataHome, "endpoints.json");
  writeFileSync(endpoints, JSON.stringify({ elevenlabs: fake.base }));
  const env = {
    ZANTRO_ENDPOINTS_FILE: endpoints,
    XDG_CONFIG_HOME: join(dataHome, "config"),
    XDG_CACHE_HOME: join(dataHome, "cache"),
  };
  let session;
  try {
    session = await startProgram({ dataHome, env });
    await session.waitFor("return document.querySelector('.zantro-shell') !== null");
    await session.waitFor("return document.querySelector('.zantro-startup') === null");
    await session.click(menuButton("Settings"));
    await session.click(entry("AI API (External Model)"));
    await session.waitFor(textShown("Media & Voice Providers"));
    await session.waitFor(textShown("Not connected"));

    await session.type(keyField, `  ${KEY}  `);
    await session.click(button("Save"));
    await session.waitFor(textShown("API key saved securely and connection verified."));
    await session.waitFor(textShown("API key saved"));
    assert.equal(await session.execute("return document.querySelector('[aria-label=\"ElevenLabs API settings\"] input[type=password]').value"), "");
    assert.equal(fake.requests.at(-1).headers["xi-api-key"], KEY);

    await session.type(keyField, "rejected_key");
    await session.click(button("Save"));
    await session.waitFor(textShown("ElevenLabs rejected the API key."));
    await session.click(button("Test Connection"));
    await session.waitFor(textShown("ElevenLabs rejected the API key."));
    // An empty field tests the saved key, which still works.
    await session.execute("document.querySelector('[aria-label=\"ElevenLabs API settings\"] input[type=password]').value = ''");
    assert.deepEqual(await session.invoke("zantro_elevenlabs_test", { apiKey: null }), { ok: { ok: true } });
    assert.equal(fake.requests.at(-1).headers["xi-api-key"], KEY);

    // Speech lands in the File Box root until the day's limit (set to 2).
    const policy = { enabled: ["text-to-speech"], maxRequestsPerDay: 2, maxTextCharacters: 100 };
    assert.equal((await session.invoke("zantro_elevenlabs_save", { apiKey: null, policy })).ok.configured, true);
    const speech = await session.invoke("zantro_elevenlabs_generate", {
      operation: "text-to-speech",
      input: { text: "Hello there", voiceId: "voice1" },
    });
    assert.match(speech.ok.fileBoxPath, /^elevenlabs-[0-9a-f]{32}\.mp3$/);
    const listing = await session.invoke("zantro_files_box_list", { path: "" });
    assert.ok(JSON.stringify(listing.ok).includes(speech.ok.fileBoxPath));
    assert.deepEqual(readFileSync(join(dataHome, "com.vorlix.zantro", "Files", speech.ok.fileBoxPath)), SPEECH);
    assert.ok((await session.invoke("zantro_elevenlabs_generate", { operation: "text-to-speech", input: { text: "Again", voiceId: "voice1" } })).ok);
    assert.deepEqual(
      await session.invoke("zantro_elevenlabs_generate", { operation: "text-to-speech", input: { text: "Third", voiceId: "voice1" } }),
      { err: "Zantro's daily ElevenLabs request limit has been reached." },
    );

    await session.click(button("Disconnect"));
    await session.waitFor(textShown("ElevenLabs disconnected."));
    await session.waitFor(textShown("Not connected"));
    // The count sits in the collapsed capabilities part.
    await session.waitFor(
      "return document.querySelector('.zantro-elevenlabs-count').textContent.startsWith('Requests today: 2.')",
    );
    const status = await session.invoke("zantro_elevenlabs_status", {});
    assert.equal(status.ok.configured, false);
    assert.ok(!JSON.stringify(status).includes(KEY));
    const output = session.output();
    await session.close();
    session = undefined;
    assert.deepEqual(filesHolding(dataHome, KEY), []);
    assert.ok(!output.includes(KEY));
  } finally {
    if (session) await session.close();
    fake.stop();
    removeDataHome(dataHome);
  }
});
