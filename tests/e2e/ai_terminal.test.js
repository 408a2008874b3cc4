// The AI terminal and the scheduler through the real program, once the Zantro
// AI plug-in hands them its extension and runtime, against the model API
// fake: a due task runs by itself with the fixed preamble and only its tool
// while the terminal refuses; the terminal offers only granted tools, answers
// a refused and a broken call to the model, withholds read data whose grant is
// missing and gives it back once granted; grants survive a reload; and a
// local model gives a guidance answer. Answers render as text.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { CHAT, RESPONSES, chatReply, messageItem, responsesReply, startModelApiFake } from "../fakes/model_api_fake.js";
import { makeDataHome, removeDataHome, startProgram, DEADLINE_MS } from "./webdriver.js";
import { cardButton, cardField, installZantroAi, openAiApi, saveOpenAi, seedGrants, textShown, workspaceReady } from "./zantro_ai_setup.js";

const KEY = "sk-e2e-terminal-5521";
const MODEL = "gpt-e2e";
const PROMPT = "How many assets do I hold?";
const ANSWER = "<img src=x onerror=\"document.title='owned'\">You hold no assets yet.";
const TASK_PROMPT = "List my Zantro tools.";
const terminal = "//form[contains(@class,'zantro-ai-terminal')]";
const notAllowed = "This tool is not allowed for the current request.";
const withheld = "Read permission was revoked. Previous tool data is withheld.";
const preamble =
  "Run this saved recurring user task once. Do not create or change schedules, permissions or Data Gateway scope. Do not repeat earlier runs. Use only the declared tools. If data or identifiers are missing, explain what is needed and do not invent a result. Report source/time and missing coverage for floor values.";

const call = (callId, name, argumentText) => ({
  type: "function_call",
  id: `fc_${callId}`,
  call_id: callId,
  name,
  arguments: argumentText,
  status: "completed",
});
const outputsOf = (body) =>
  Object.fromEntries(body.input.filter((item) => item.type === "function_call_output").map((item) => [item.call_id, JSON.parse(item.output)]));
const toolNames = (body) => body.tools.map((tool) => tool.name);

async function ask(session, prompt) {
  await session.type(`${terminal}//textarea`, prompt);
  await session.click(`${terminal}//button[normalize-space()='Send']`);
}

function dueTask() {
  const now = Date.now();
  return {
    id: "task-e2e",
    title: "Tool check",
    prompt: TASK_PROMPT,
    toolNames: ["workspace_list_tools"],
    intervalHours: 24,
    provider: "openai",
    model: MODEL,
    scopeKey: "workspace",
    scopeLabel: "Workspace",
    enabled: true,
    revision: 1,
    createdAt: now - 86_400_000,
    nextRunAt: now - 1000,
    status: "scheduled",
    lastStartedAt: null,
    lastFinishedAt: null,
    message: "",
    answer: "",
    totalTokens: 0,
    apiCalls: 0,
  };
}

test("scheduled runs, granted tools and guidance answers in the AI terminal", async () => {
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
    // 1. Install, connect, grant the task's tool for ordinary and scheduled use, seed a due task, restart.
    session = await startProgram({ dataHome, env });
    await session.waitFor(workspaceReady);
    await installZantroAi(session);
    await saveOpenAi(session, MODEL, KEY);
    await seedGrants(session, MODEL, ["workspace.tools.read:read"], [["workspace.tools.read", 24]]);
    await session.execute("localStorage.setItem('vorlix:zantro:scheduled-tasks:v1', JSON.stringify([arguments[0]]))", [dueTask()]);
    await session.close();

    let release;
    fake.route(RESPONSES, {
      hold: new Promise((resolve) => (release = resolve)),
      bodies: [responsesReply([call("t1", "workspace_list_tools", "{}")]), responsesReply([messageItem("Task done.")])],
    });
    const before = fake.requests.length;
    session = await startProgram({ dataHome, env });
    await session.waitFor(workspaceReady);

    // 2. The task runs by itself; meanwhile the terminal refuses.
    const started = Date.now();
    while (!fake.requests.slice(before).some((request) => request.path === RESPONSES)) {
      assert.ok(Date.now() - started < 30_000, "the due task did not start");
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    const taskStep = JSON.parse(fake.requests.slice(before).find((request) => request.path === RESPONSES).body);
    assert.deepEqual(taskStep.input[0], { role: "user", content: `${preamble}\nTask: ${TASK_PROMPT}` });
    assert.deepEqual(toolNames(taskStep), ["workspace_list_tools"]);

    await session.execute("window.dispatchEvent(new CustomEvent('zantro:open-workspace-panel', { detail: 'ai-terminal' }))");
    await session.waitFor(textShown("Zantro tools: 1 of 45 tools enabled."));
    await ask(session, PROMPT);
    await session.waitFor(textShown("A scheduled task is running. Try again after it finishes or pause it in Scheduler."));
    release();
    await session.waitFor(
      "const task = JSON.parse(localStorage.getItem('vorlix:zantro:scheduled-tasks:v1'))[0]; return task.lastFinishedAt !== null && task.status !== 'running'",
      { timeout: DEADLINE_MS },
    );
    const task = JSON.parse(await session.execute("return localStorage.getItem('vorlix:zantro:scheduled-tasks:v1')"))[0];
    // Listing the tools alone is no progress on a task, so it waits with the answer kept.
    assert.deepEqual([task.status, task.answer, task.apiCalls, task.totalTokens], ["waiting", "Task done.", 2, 30]);
    const taskOutputs = outputsOf(JSON.parse(fake.requests.at(-1).body));
    assert.equal(taskOutputs.t1.ok, true);

    // 3. An ungranted call, a call with broken arguments, then an answer.
    fake.route(RESPONSES, {
      bodies: [
        responsesReply([call("c1", "counter_count_assets", JSON.stringify({ scope: "active" }))]),
        responsesReply([call("c2", "workspace_list_tools", "{broken")]),
        responsesReply([messageItem(ANSWER)]),
      ],
    });
    const asked = fake.requests.length;
    // Count how often the usage log is written while the request runs.
    await session.execute(
      `const setItem = Storage.prototype.setItem;
       window.__usageWrites = 0;
       Storage.prototype.setItem = function (key, value) {
         if (key === 'vorlix:zantro:ai-usage:v1') window.__usageWrites += 1;
         return setItem.call(this, key, value);
       };
       return null;`,
    );
    await session.click(`${terminal}//button[normalize-space()='Send']`);
    await session.waitFor("return !!document.querySelector('.zantro-ai-terminal-answer')");
    const steps = fake.requests.slice(asked).map((request) => JSON.parse(request.body));
    assert.equal(steps.length, 3);
    for (const step of steps) assert.deepEqual(toolNames(step), ["workspace_list_tools"]);
    assert.deepEqual(steps[0].input, [{ role: "user", content: PROMPT }]);
    // The refused read's output goes to the model withheld while the tool is not granted.
    assert.deepEqual(outputsOf(steps[1]).c1, { ok: false, error: withheld });
    assert.deepEqual(outputsOf(steps[2]).c1, { ok: false, error: withheld });
    assert.equal(outputsOf(steps[2]).c2.ok, false);
    const shown = await session.execute(
      "const a = document.querySelector('.zantro-ai-terminal-answer'); return [a.textContent, a.querySelector('img') === null, document.title]",
    );
    assert.deepEqual(shown.slice(0, 2), [ANSWER, true]);
    assert.notEqual(shown[2], "owned");
    assert.equal(await session.execute(textShown("Reported tokens: 45 · In 30 · Out 15 · API calls 3")), true);
    const activity = await session.execute(
      "return [...document.querySelectorAll('.zantro-ai-terminal-activity > ul > li')].map((li) => li.firstChild.textContent + ' | ' + li.textContent)",
    );
    assert.equal(activity.length, 1);
    assert.ok(activity[0].startsWith("Count Assets | ") && activity[0].includes(notAllowed));
    const log = JSON.parse(await session.execute("return localStorage.getItem('vorlix:zantro:ai-usage:v1')"));
    assert.deepEqual(
      log.slice(-4).map((record) => [record.task, record.kind, record.name, record.success]),
      [
        ["interactive", "model", "Agent response", true],
        ["interactive", "tool", "counter_count_assets", false],
        ["interactive", "model", "Agent response", true],
        ["interactive", "model", "Agent response", true],
      ],
    );
    // The request's four records were stored in one write, when it ended.
    assert.equal(await session.execute("return window.__usageWrites"), 1);
    assert.deepEqual(
      log.filter((record) => record.task === "scheduled:task-e2e").map((record) => [record.kind, record.name, record.success]),
      [
        ["model", "Agent response", true],
        ["tool", "workspace_list_tools", true],
        ["model", "Agent response", true],
      ],
    );
    assert.equal(JSON.stringify(log).includes(PROMPT), false);

    // 4. Grant on the Permissions page and ask again: the output is back.
    await session.execute("window.dispatchEvent(new CustomEvent('zantro:open-workspace-panel', { detail: 'tool-gateway' }))");
    await session.waitFor("return document.querySelector('[role=tablist][aria-label=\"AI settings pages\"]') !== null");
    await session.click("//button[@role='tab' and .='Permissions']");
    const countRead = "input[aria-label='Count Assets read']";
    await session.waitFor(`return document.querySelector("${countRead}") && !document.querySelector("${countRead}").disabled`);
    await session.clickCss(countRead);
    await session.click("//button[normalize-space()='Apply']");
    await session.waitFor(textShown("Permissions saved for this provider and model."));
    await session.waitFor(textShown("Zantro tools: 2 of 45 tools enabled."));
    await session.execute("window.dispatchEvent(new CustomEvent('zantro:toggle-workspace-panel', { detail: 'tool-gateway' }))");
    await session.waitFor("return document.querySelector('[role=tablist][aria-label=\"AI settings pages\"]') === null");
    fake.route(RESPONSES, {
      bodies: [responsesReply([call("c3", "counter_count_assets", JSON.stringify({ scope: "active" }))]), responsesReply([messageItem("None yet.")])],
    });
    const again = fake.requests.length;
    await ask(session, "And now?");
    await session.waitFor(textShown("None yet."));
    const granted = fake.requests.slice(again).map((request) => JSON.parse(request.body));
    assert.deepEqual(toolNames(granted[0]), ["workspace_list_tools", "counter_count_assets"]);
    assert.deepEqual(outputsOf(granted[0]).c1, { ok: false, error: notAllowed });
    assert.deepEqual(outputsOf(granted[1]).c3, { ok: true, result: { value: "0", scope: "Workspace" } });

    // 5. The applied grants survive a reload.
    await session.refresh();
    await session.waitFor(workspaceReady);
    await session.execute("window.dispatchEvent(new CustomEvent('zantro:open-workspace-panel', { detail: 'ai-terminal' }))");
    await session.waitFor(textShown("Zantro tools: 2 of 45 tools enabled."));

    // 6. A local model, tested on the AI API page, answers in guidance mode.
    await openAiApi(session);
    const port = await session.find(cardField("Local LLM", "Local port"));
    await session.request("POST", session.s(`/element/${port}/clear`), {});
    await session.type(cardField("Local LLM", "Local port"), String(fake.port));
    await session.type(cardField("Local LLM", "Model ID"), "llama-e2e");
    await session.click(cardButton("Local LLM", "Test Connection"));
    await session.waitFor(textShown("Local LLM · llama-e2e connected."));
    await session.click("//button[@aria-label='Close']");
    await session.click(`${terminal}//select/option[@value='local']`);
    await session.waitFor(textShown("Zantro guidance mode."));
    fake.route(CHAT, { body: chatReply("Open File, then Import.") });
    const guided = fake.requests.length;
    await ask(session, "How do I import a wallet?");
    await session.waitFor(textShown("Open File, then Import."));
    const chat = fake.requests.slice(guided).filter((request) => request.path === CHAT);
    assert.equal(chat.length, 1);
    assert.equal(JSON.parse(chat[0].body).model, "llama-e2e");
    assert.equal(fake.requests.slice(guided).some((request) => request.path === RESPONSES), false);
  } finally {
    await session?.close();
    await fake.close();
    removeDataHome(dataHome);
  }
});
