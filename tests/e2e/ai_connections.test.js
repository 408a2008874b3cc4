// The assistant's model calls through the real program: saving a connection
// with a sealed key, using it after a restart, one tool step, a rejected save,
// Claude and a local model, and a screenshot refused before anything is sent.
// The model APIs are a fake on 127.0.0.1 reached through ZANTRO_ENDPOINTS_FILE.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { makeDataHome, removeDataHome, startProgram } from "./webdriver.js";
import {
  CHAT,
  MESSAGES,
  RESPONSES,
  chatReply,
  messageItem,
  messagesReply,
  responsesReply,
  startModelApiFake,
} from "../fakes/model_api_fake.js";

const KEY = "sk-e2e-secret-4242";

function filesUnder(dir) {
  const out = [];
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    const info = statSync(path, { throwIfNoEntry: false });
    if (!info) continue;
    if (info.isDirectory()) out.push(...filesUnder(path));
    else if (info.isFile()) out.push(path);
  }
  return out;
}

function pngUrl(width, height) {
  const bytes = Buffer.alloc(24);
  Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13]).copy(bytes);
  bytes.write("IHDR", 12, "latin1");
  bytes.writeUInt32BE(width, 16);
  bytes.writeUInt32BE(height, 20);
  return `data:image/png;base64,${bytes.toString("base64")}`;
}

test("AI connections: save, restart, prompt, tool step, rejected save, other providers, screenshots", async () => {
  const dataHome = makeDataHome();
  const fake = await startModelApiFake();
  const replies = [];
  try {
    const endpoints = join(dataHome, "endpoints.json");
    writeFileSync(endpoints, JSON.stringify({ openai: fake.baseUrl, anthropic: fake.baseUrl }));
    mkdirSync(join(dataHome, "config"), { recursive: true });
    const env = { ZANTRO_ENDPOINTS_FILE: endpoints, XDG_CONFIG_HOME: join(dataHome, "config") };
    const connectionFile = join(dataHome, "com.vorlix.zantro", "ai-openai.dpapi");
    const call = async (session, name, args) => {
      const reply = await session.invoke(name, args);
      replies.push(JSON.stringify(reply));
      return reply;
    };
    fake.route(RESPONSES, { body: responsesReply([messageItem("OK")]) });

    // 1. Save with a key typed with spaces around it; only the model comes back.
    let session = await startProgram({ dataHome, env });
    await session.waitFor("return document.readyState === 'complete'");
    assert.deepEqual(await call(session, "zantro_ai_save_connection", { provider: "openai", model: " gpt-e2e ", apiKey: `  ${KEY}  ` }), { ok: null });
    assert.deepEqual(await call(session, "zantro_ai_saved_model", { provider: "openai" }), { ok: "gpt-e2e" });
    assert.equal(fake.requests.at(-1).headers.authorization, `Bearer ${KEY}`);
    const saved = readFileSync(connectionFile);
    assert.equal(statSync(connectionFile).mode & 0o777, 0o600);
    assert.equal(saved.includes(KEY), false);

    // 4. A save the provider rejects keeps the old file, byte for byte.
    fake.route(RESPONSES, { status: 401, body: JSON.stringify({ error: { code: "invalid_api_key", message: `bad ${KEY}` } }) });
    assert.deepEqual(await call(session, "zantro_ai_save_connection", { provider: "openai", model: "gpt-other", apiKey: "sk-wrong" }), {
      err: "The model API returned HTTP 401 (invalid_api_key).",
    });
    assert.deepEqual(readFileSync(connectionFile), saved);
    assert.deepEqual(readdirSync(join(dataHome, "com.vorlix.zantro")).filter((n) => n.startsWith("ai-")), ["ai-openai.dpapi"]);
    await session.close();

    // 2. After a restart, a guidance prompt without a key uses the saved one.
    session = await startProgram({ dataHome, env });
    await session.waitFor("return document.readyState === 'complete'");
    fake.route(RESPONSES, { body: responsesReply([messageItem("Open File > Import from Wallet.")]) });
    assert.deepEqual(await call(session, "zantro_ai_prompt", { provider: "openai", model: "gpt-e2e", prompt: "  How do I import?  " }), {
      ok: "Open File > Import from Wallet.",
    });
    const prompted = fake.requests.at(-1);
    assert.equal(prompted.headers.authorization, `Bearer ${KEY}`);
    assert.equal(JSON.parse(prompted.body).input, "How do I import?");

    // 3. A tool step answers the fake's items and usage.
    const items = [
      { type: "reasoning", id: "rs_1", summary: [], encrypted_content: "opaque" },
      { type: "function_call", id: "fc_1", call_id: "call_1", name: "file_box_list", arguments: '{"path":"","offset":0}', status: "completed" },
    ];
    fake.route(RESPONSES, { body: responsesReply(items, { input_tokens: 1200, output_tokens: 300 }) });
    const step = await call(session, "zantro_ai_tool_step", {
      provider: "openai",
      model: "gpt-e2e",
      input: [{ role: "user", content: [{ type: "input_text", text: "List my files" }] }],
      allowedTools: [],
    });
    assert.deepEqual(step.ok.output, items);
    assert.equal(step.ok.text, "");
    assert.deepEqual(step.ok.usage, { inputTokens: 1200, outputTokens: 300, cachedTokens: 0, reasoningTokens: 0, totalTokens: 1500 });
    assert.equal(JSON.parse(fake.requests.at(-1).body).store, false);

    // 5. Claude and a local model answer.
    fake.route(MESSAGES, { body: messagesReply("From Claude.") });
    assert.deepEqual(await call(session, "zantro_ai_prompt", { provider: "claude", model: "claude-e2e", apiKey: "sk-ant-e2e", prompt: "Hi" }), {
      ok: "From Claude.",
    });
    assert.equal(fake.requests.at(-1).headers["x-api-key"], "sk-ant-e2e");
    fake.route(CHAT, { body: chatReply("From the local model.") });
    assert.deepEqual(await call(session, "zantro_ai_prompt", { provider: "local", model: "llama", localPort: fake.port, prompt: "Hi" }), {
      ok: "From the local model.",
    });
    assert.equal(fake.requests.at(-1).headers.authorization, undefined);

    // 6. A screenshot 1601 pixels wide is refused before anything is sent.
    const before = fake.requests.length;
    const refused = await call(session, "zantro_ai_tool_step", {
      provider: "openai",
      model: "gpt-e2e",
      input: [{ role: "user", content: [{ type: "input_image", image_url: pngUrl(1601, 10) }] }],
      allowedTools: [],
    });
    assert.deepEqual(refused, { err: "Screenshot dimensions exceed their limit." });
    assert.equal(fake.requests.length, before);
    const output = session.output();
    await session.close();

    // The key is in no reply, no file of the data home and no output.
    for (const reply of replies) assert.equal(reply.includes(KEY), false, reply);
    for (const file of filesUnder(dataHome)) assert.equal(readFileSync(file).includes(KEY), false, file);
    assert.equal(output.includes(KEY), false);
  } finally {
    await fake.close();
    removeDataHome(dataHome);
  }
});
