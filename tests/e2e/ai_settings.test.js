// The assistant's settings through the real program against the model API
// fake: an OpenAI connection saved and a local model tested from the AI API
// dialog, a grant made on the Permissions page and applied, and after a
// restart the saved model reconnected with its grant while the key stayed
// out of browser storage.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { CHAT, RESPONSES, chatReply, messageItem, responsesReply, startModelApiFake } from "../fakes/model_api_fake.js";
import { makeDataHome, removeDataHome, startProgram } from "./webdriver.js";

const KEY = "sk-e2e-settings-7731";
const card = (provider) => `//form[@aria-label='${provider} connection']`;
const field = (provider, label) => `${card(provider)}//label[contains(., '${label}')]//input`;
const cardButton = (provider, name) => `${card(provider)}//button[normalize-space()='${name}']`;
const textShown = (text) => `return document.body.innerText.includes(${JSON.stringify(text)})`;
const countAssetsRead = "input[aria-label='Count Assets read']";

function filesHolding(folder, text) {
  const found = [];
  for (const name of readdirSync(folder)) {
    const path = join(folder, name);
    const info = statSync(path, { throwIfNoEntry: false });
    if (!info) continue;
    if (info.isDirectory()) found.push(...filesHolding(path, text));
    else if (info.isFile() && readFileSync(path).includes(text)) found.push(path);
  }
  return found;
}

async function openAiSettings(session) {
  await session.execute("window.dispatchEvent(new CustomEvent('zantro:open-workspace-panel', { detail: 'tool-gateway' }))");
  await session.waitFor("return document.querySelector('[role=tablist][aria-label=\"AI settings pages\"]') !== null");
}

test("connections from the AI API dialog and grants that survive a restart", async () => {
  const dataHome = makeDataHome();
  const fake = await startModelApiFake();
  fake.route(RESPONSES, { body: responsesReply([messageItem("OK")]) });
  fake.route(CHAT, { body: chatReply("OK") });
  const endpoints = join(dataHome, "endpoints.json");
  writeFileSync(endpoints, JSON.stringify({ openai: fake.baseUrl }));
  mkdirSync(join(dataHome, "config"), { recursive: true });
  const env = { ZANTRO_ENDPOINTS_FILE: endpoints, XDG_CONFIG_HOME: join(dataHome, "config") };
  let session;
  try {
    session = await startProgram({ dataHome, env });
    await session.waitFor("return document.querySelector('.zantro-shell') !== null");
    await session.waitFor("return document.querySelector('.zantro-startup') === null");
    await session.execute("window.dispatchEvent(new CustomEvent('zantro:open-setup', { detail: 'ai' }))");
    await session.waitFor(textShown("Configure API providers and local models for Zantro."));
    await session.waitFor(`return !document.evaluate(${JSON.stringify(field("OpenAI", "Model ID"))}, document, null, 9).singleNodeValue.disabled`);

    await session.type(field("OpenAI", "Model ID"), "gpt-e2e");
    await session.type(field("OpenAI", "API Key"), KEY);
    await session.click(cardButton("OpenAI", "Save"));
    await session.waitFor(textShown("API key saved and connection verified."));
    assert.equal(fake.requests.at(-1).headers.authorization, `Bearer ${KEY}`);

    // The local model runs on the fake's port; it has no Save.
    const port = await session.find(field("Local LLM", "Local port"));
    await session.request("POST", session.s(`/element/${port}/clear`), {});
    await session.type(field("Local LLM", "Local port"), String(fake.port));
    await session.type(field("Local LLM", "Model ID"), "llama-e2e");
    await session.click(cardButton("Local LLM", "Test Connection"));
    await session.waitFor(textShown("Local LLM · llama-e2e connected."));
    assert.equal(fake.requests.at(-1).path, CHAT);
    assert.equal(await session.execute(`return document.evaluate(${JSON.stringify(cardButton("Local LLM", "Save"))}, document, null, 9).singleNodeValue`), null);
    await session.click("//button[@aria-label='Close']");

    // Grant one tool on the Permissions page and apply it.
    await openAiSettings(session);
    await session.click("//button[@role='tab' and .='Permissions']");
    await session.waitFor(`return document.querySelector("${countAssetsRead}") && !document.querySelector("${countAssetsRead}").disabled`);
    await session.clickCss(countAssetsRead);
    await session.click("//button[normalize-space()='Apply']");
    await session.waitFor(textShown("Permissions saved for this provider and model."));
    const stored = await session.execute("return localStorage.getItem('vorlix:zantro:permission-profiles:v1')");
    assert.deepEqual(JSON.parse(stored), { '["openai","gpt-e2e",null]': { tools: ["counter.count_assets:read"], scheduled: [] } });
    const storage = await session.execute("return JSON.stringify({ ...localStorage })");
    assert.equal(storage.includes(KEY), false);
    await session.close();

    // After a restart the saved model is connected again and its grant is back;
    // the panel opens on the tab the user left it on.
    session = await startProgram({ dataHome, env });
    await session.waitFor("return document.querySelector('.zantro-shell') !== null");
    await session.waitFor("return document.querySelector('.zantro-startup') === null");
    await openAiSettings(session);
    await session.waitFor(`return document.querySelector("${countAssetsRead}")?.checked === true`);
    assert.equal(await session.execute("return document.querySelector(\"input[aria-label='Count Collection Items read']\").checked"), false);
    await session.close();
    session = null;
    assert.deepEqual(filesHolding(dataHome, KEY), []);
  } finally {
    if (session) await session.close();
    await fake.close();
    removeDataHome(dataHome);
  }
});
