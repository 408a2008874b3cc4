// Replies reach the assistant with their members in the order the records
// are written: the user asks in the AI Terminal, the scripted fake model
// writes a File Box note and reads it back, and the tool outputs the model
// receives carry the write result as path, created, bytes and the read slice
// as path, text, offset, nextOffset, totalCharacters (not sorted by key).
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { RESPONSES, messageItem, responsesReply, startModelApiFake } from "../fakes/model_api_fake.js";
import { makeDataHome, removeDataHome, startProgram } from "./webdriver.js";
import { installZantroAi, saveOpenAi, seedGrants, textShown, workspaceReady } from "./zantro_ai_setup.js";

const MODEL = "gpt-e2e-order";

test("the assistant receives File Box replies in their records' member order", async (t) => {
  const dataHome = makeDataHome();
  t.after(() => removeDataHome(dataHome));
  const model = await startModelApiFake();
  t.after(() => model.close());
  model.route(RESPONSES, { body: responsesReply([messageItem("OK")]) });
  const endpoints = join(dataHome, "endpoints.json");
  writeFileSync(endpoints, JSON.stringify({ openai: model.baseUrl }));
  mkdirSync(join(dataHome, "config"), { recursive: true });
  const session = await startProgram({ dataHome, env: { ZANTRO_ENDPOINTS_FILE: endpoints, XDG_CONFIG_HOME: join(dataHome, "config") } });
  const terminal = "//form[contains(@class,'zantro-ai-terminal')]";
  try {
    await session.waitFor(workspaceReady);
    await installZantroAi(session);
    await saveOpenAi(session, MODEL, "sk-e2e-order-3141");
    await seedGrants(session, MODEL, ["file_box.write_text:write", "file_box.read_file:read"]);
    await session.refresh();
    await session.waitFor(workspaceReady);

    await session.execute("window.dispatchEvent(new CustomEvent('zantro:open-workspace-panel', { detail: 'ai-terminal' }))");
    await session.waitFor(`return !!document.evaluate(${JSON.stringify(`${terminal}//textarea`)}, document, null, 9).singleNodeValue`);
    model.script({
      steps: [
        { call: "file_box_write_text", arguments: { path: "order.txt", content: "gm", expectedContent: null } },
        { call: "file_box_read_file", arguments: { path: "order.txt", offset: 0, limit: 100 } },
        { text: "Both replies read." },
      ],
    });
    await session.type(`${terminal}//textarea`, "Write a note and read it back.");
    await session.click(`${terminal}//button[normalize-space()='Send']`);
    await session.waitFor(textShown("Both replies read."));

    assert.deepEqual(
      model.toolOutputs.map((entry) => entry.output),
      [
        '{"ok":true,"result":{"path":"order.txt","created":true,"bytes":2}}',
        '{"ok":true,"result":{"path":"order.txt","text":"gm","offset":0,"nextOffset":null,"totalCharacters":2}}',
      ],
    );
  } finally {
    await session.close();
  }
});
