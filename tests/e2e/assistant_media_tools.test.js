// The assistant's ElevenLabs tools through the real program, with the fake
// ElevenLabs and the scripted fake model on 127.0.0.1: the user saves an
// ElevenLabs key with text-to-speech and speech-to-text enabled, installs the
// Zantro AI plug-in, saves an OpenAI connection and grants the two media tools
// (not File Box Read); the model reads voices, generates speech and tries
// what the tools refuse. Also the tool step's definitions of the 14 tools.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { SPEECH, startElevenLabsFake } from "../fakes/elevenlabs_fake.js";
import { startModelApiFake } from "../fakes/model_api_fake.js";
import { makeDataHome, removeDataHome, startProgram } from "./webdriver.js";
import { cardButton, cardField, installZantroAi, menuButton, menuEntry, openAiApi, textShown, workspaceReady } from "./zantro_ai_setup.js";

const OPENAI_KEY = "sk-e2e-media-6262";
const ELEVEN_KEY = "xi-e2e-media-secret-4711";
const eleven = "//section[@aria-label='ElevenLabs API settings']";
const goldenNames = readFileSync(join(import.meta.dirname, "..", "ai", "fixtures", "wallet_inscription_package_media_tools.jsonl"), "utf8")
  .split("\n")
  .filter(Boolean)
  .map((line) => JSON.parse(line));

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

test("ElevenLabs tools from the AI Terminal, and the definitions of the wallet, inscription, package, MCP and media tools", async () => {
  const dataHome = makeDataHome();
  const model = await startModelApiFake();
  const voice = await startElevenLabsFake();
  const endpoints = join(dataHome, "endpoints.json");
  writeFileSync(endpoints, JSON.stringify({ openai: model.baseUrl, elevenlabs: voice.base }));
  mkdirSync(join(dataHome, "config"), { recursive: true });
  const env = { ZANTRO_ENDPOINTS_FILE: endpoints, XDG_CONFIG_HOME: join(dataHome, "config"), XDG_CACHE_HOME: join(dataHome, "cache") };
  const files = join(dataHome, "com.vorlix.zantro", "Files");
  let session;
  try {
    session = await startProgram({ dataHome, env });
    await session.waitFor(workspaceReady);
    model.route("/v1/responses", {
      body: JSON.stringify({ id: "r", object: "response", status: "completed", error: null, output: [{ type: "message", id: "m", role: "assistant", status: "completed", content: [{ type: "output_text", text: "OK", annotations: [] }] }], usage: { input_tokens: 1, output_tokens: 1, total_tokens: 2 } }),
    });

    // ElevenLabs: the key, then text-to-speech and speech-to-text.
    await session.click(menuButton("Settings"));
    await session.click(menuEntry("AI API (External Model)"));
    await session.waitFor(textShown("Media & Voice Providers"));
    await session.type(`${eleven}//input[@type='password']`, ELEVEN_KEY);
    await session.click(`${eleven}//button[normalize-space()='Save']`);
    await session.waitFor(textShown("API key saved securely and connection verified."));
    await session.click(`${eleven}//summary`);
    for (const label of ["Text to Speech", "Speech to Text"]) await session.click(`${eleven}//label[normalize-space()='${label}']/input`);
    await session.click(`${eleven}//button[normalize-space()='Save']`);
    await session.waitFor(textShown("API key saved securely and connection verified."));
    assert.deepEqual((await session.invoke("zantro_elevenlabs_status", {})).ok.policy.enabled, ["text-to-speech", "speech-to-text"]);
    // The same dialog holds the OpenAI connection.
    await session.type(cardField("OpenAI", "Model ID"), "gpt-e2e");
    await session.type(cardField("OpenAI", "API Key"), OPENAI_KEY);
    await session.click(cardButton("OpenAI", "Save"));
    await session.waitFor(textShown("API key saved and connection verified."));
    await session.click("//button[@aria-label='Close']");
    await session.waitFor("return !document.querySelector('[role=dialog]')");

    await installZantroAi(session);
    await session.waitFor("return !document.querySelector('[role=dialog]')");
    await session.execute("window.dispatchEvent(new CustomEvent('zantro:open-workspace-panel', { detail: 'tool-gateway' }))");
    await session.waitFor("return document.querySelector('[role=tablist][aria-label=\"AI settings pages\"]') !== null");
    await session.click("//button[@role='tab' and .='Permissions']");
    for (const label of ["Read ElevenLabs Voices and Models read", "Generate ElevenLabs Media write"]) {
      const css = `input[aria-label='${label}']`;
      await session.waitFor(`return document.querySelector("${css}") && !document.querySelector("${css}").disabled`);
      await session.clickCss(css);
    }
    await session.click("//button[normalize-space()='Apply']");
    await session.waitFor(textShown("Permissions saved for this provider and model."));

    const generate = (operation, parameters) => ({
      call: "elevenlabs_generate",
      arguments: { operation, parameters: typeof parameters === "string" ? parameters : JSON.stringify(parameters) },
    });
    const padded = (length) => `{"voiceId":"voice1","text":"${"a".repeat(length - 30)}"}`;
    model.script({
      steps: [
        { call: "elevenlabs_read", arguments: { resource: "voices" } },
        generate("text-to-speech", { voiceId: "voice1", text: "Hello from the assistant" }),
        generate("music", { prompt: "rain", durationMs: 3000 }),
        generate("TEXT-TO-SPEECH", { voiceId: "voice1", text: "x" }),
        generate("text-to-speech", "[]"),
        generate("speech-to-text", { fileBoxPath: "talk.mp3" }),
        generate("text-to-speech", padded(20_000)),
        generate("text-to-speech", padded(20_001)),
        { text: "Media work is done." },
      ],
    });
    await session.execute("window.dispatchEvent(new CustomEvent('zantro:open-workspace-panel', { detail: 'ai-terminal' }))");
    await session.waitFor("return !!document.querySelector('textarea[aria-label=\"Ask Zantro AI\"]:not([disabled])')");
    await session.type("//textarea[@aria-label='Ask Zantro AI']", "Read my voices and make a greeting.");
    await session.click("//form[contains(@class,'zantro-ai-terminal')]//button[.='Send']");
    await session.waitFor(textShown("Media work is done."));

    const outputs = model.toolOutputs.map((entry) => entry.parsed);
    assert.equal(outputs.length, 8);
    const [voices, speech, disabled, capitals, array, upload, longest, tooLong] = outputs;
    assert.deepEqual(voices, { ok: true, result: { voices: [{ voiceId: "voice1", name: "Rachel", category: "premade" }], hasMore: false } });
    assert.equal(speech.ok, true);
    assert.match(speech.result.fileBoxPath, /^elevenlabs-[0-9a-f]{32}\.mp3$/);
    assert.deepEqual(disabled, { ok: false, error: "Enable this ElevenLabs capability in Settings → AI API first." });
    assert.deepEqual(capitals, { ok: false, error: "Use an exact media operation and parameters as a JSON object string." });
    assert.deepEqual(array, { ok: false, error: "Media parameters must be an object." });
    assert.deepEqual(upload, { ok: false, error: "Enable File Box Read before uploading a selected recording to ElevenLabs." });
    // 20,000 characters pass the page and meet the back end's own text limit.
    assert.deepEqual(longest, { ok: false, error: "Invalid text length." });
    assert.deepEqual(tooLong, { ok: false, error: "Use an exact media operation and parameters as a JSON object string." });

    // One .mp3 in the File Box, the speech the fake sent.
    const saved = readdirSync(files).filter((name) => name.endsWith(".mp3"));
    assert.deepEqual(saved, [speech.result.fileBoxPath]);
    assert.deepEqual(readFileSync(join(files, saved[0])), SPEECH);
    // What ElevenLabs received: the key checks, the catalogue and one speech request.
    const paths = voice.requests.map((request) => request.path.split("?")[0]);
    assert.deepEqual(paths.filter((path) => path !== "/v1/user"), ["/v2/voices", "/v1/text-to-speech/voice1"]);
    assert.ok(voice.requests.every((request) => request.headers["xi-api-key"] === ELEVEN_KEY));
    const status = (await session.invoke("zantro_elevenlabs_status", {})).ok;
    // Only the speech counts: every refusal came before a request was spent.
    assert.equal(status.requestsToday, 1);
    // The key never reached the model, the page's storage or the activity list.
    assert.ok(model.requests.every((request) => !request.body.includes(ELEVEN_KEY)));
    assert.equal((await session.execute("return JSON.stringify({ ...localStorage }) + document.body.innerText")).includes(ELEVEN_KEY), false);

    // A tool step naming all 14 tools offers exactly their definitions, in order.
    const names = goldenNames.map((definition) => definition.name);
    model.script({ steps: [{ text: "Listed." }] });
    const step = await session.invoke("zantro_ai_tool_step", {
      provider: "openai",
      model: "gpt-e2e",
      apiKey: null,
      input: [{ role: "user", content: "hello" }],
      allowedTools: names,
    });
    assert.ok(step.ok, step.err);
    assert.deepEqual(model.steps.at(-1).tools, goldenNames);
    await session.close();
    session = null;
    assert.deepEqual(filesHolding(files, ELEVEN_KEY), []);
  } finally {
    if (session) await session.close();
    await model.close();
    voice.stop();
    removeDataHome(dataHome);
  }
});
