// MCP connections through the real program: with the Zantro AI plug-in
// installed, AI Settings → General → "MCP connections" adds our Streamable
// HTTP MCP server with a bearer token, discovers its first page of tools
// through the runtime worker, and removes the connection. The server records
// what it received; the token is in no file of the data home. Then the
// assistant, granted "Use MCP Tools", calls an allowed tool through
// zantro_mcp_call, and loses the call when the grant is withdrawn while a slow
// tool runs.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { RESPONSES, messageItem, responsesReply, startModelApiFake } from "../fakes/model_api_fake.js";
import { makeDataHome, removeDataHome, startProgram, DEADLINE_MS } from "./webdriver.js";
import { installZantroAi, saveOpenAi, seedGrants, textShown, workspaceReady } from "./zantro_ai_setup.js";

const root = join(import.meta.dirname, "..", "..");
const node = join(root, "build", "node22", "bin", "node");
const TOKEN = "mcp-e2e-token-6142";
const section = "//fieldset[legend='MCP connections']";
const field = (label) => `${section}//label[normalize-space(text())='${label}']/*[self::input or self::textarea or self::select]`;
const button = (name) => `${section}//button[normalize-space()='${name}']`;
const toolBox = (name) => `${section}//div[@class='zantro-mcp-tools']//label[starts-with(normalize-space(.), '${name}')]/input`;
const property = (xpath, name) =>
  `return document.evaluate(${JSON.stringify(xpath)}, document, null, 9).singleNodeValue?.[${JSON.stringify(name)}] ?? null`;

async function startMcpFake(record) {
  const child = spawn(node, [join(root, "tests", "fakes", "mcp", "http_server.mjs"), TOKEN, record], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  const first = await new Promise((resolve, reject) => {
    createInterface({ input: child.stdout }).once("line", resolve);
    child.once("exit", () => reject(new Error("the MCP fake ended")));
  });
  return { port: JSON.parse(first).port, close: () => child.kill() };
}

const readRecord = (record) =>
  readFileSync(record, "utf8").trim().split("\n").filter(Boolean).map((line) => JSON.parse(line));

async function until(check, what, timeout = DEADLINE_MS) {
  const end = Date.now() + timeout;
  while (!check()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

function filesHolding(folder, text) {
  const found = [];
  for (const name of readdirSync(folder)) {
    const path = join(folder, name);
    const info = statSync(path, { throwIfNoEntry: false });
    if (info?.isDirectory()) found.push(...filesHolding(path, text));
    else if (info?.isFile() && readFileSync(path).includes(text)) found.push(path);
  }
  return found;
}

test("an HTTP MCP connection is added, its tools discovered and the connection removed", async (t) => {
  const dataHome = makeDataHome();
  t.after(() => removeDataHome(dataHome));
  const record = join(dataHome, "mcp-requests.jsonl");
  const fake = await startMcpFake(record);
  t.after(() => fake.close());
  mkdirSync(join(dataHome, "config"), { recursive: true });
  const session = await startProgram({ dataHome, env: { XDG_CONFIG_HOME: join(dataHome, "config") } });
  try {
    await session.waitFor(workspaceReady);
    await installZantroAi(session);
    await session.execute("window.dispatchEvent(new CustomEvent('zantro:open-workspace-panel', { detail: 'tool-gateway' }))");
    await session.click("//button[@role='tab' and .='General']");
    await session.waitFor(textShown("Connect external tool servers."));
    assert.equal(await session.execute(property(field("Bearer token"), "placeholder")), "Optional");

    await session.type(field("Server ID"), "docs");
    await session.type(field("Name"), "Docs");
    await session.click(`${section}//label[normalize-space(.)='Enabled']/input`);
    await session.type(field("MCP URL"), `http://127.0.0.1:${fake.port}/mcp`);
    await session.type(field("Bearer token"), TOKEN);
    await session.type(field("Allowed tool names (one per line)"), "echo");
    await session.click(button("Save"));
    await session.waitFor(textShown("MCP server saved. No tool permissions were granted."));
    assert.equal(await session.execute(property(field("Bearer token"), "value")), "");
    assert.equal(await session.execute(property(field("Bearer token"), "placeholder")), "Saved; leave empty to keep");
    assert.equal(await session.execute(property(field("Server"), "value")), "docs");

    await session.click(button("Discover tools"));
    await session.waitFor(textShown("First tool page shown. AI can paginate the remaining tools."));
    assert.equal(await session.execute(property(toolBox("echo"), "checked")), true);
    assert.equal(await session.execute(property(toolBox("slow"), "checked")), false);
    const requests = readRecord(record);
    assert.ok(requests.some((request) => request.rpc === "tools/list"));
    for (const request of requests) assert.equal(request.authorization, `Bearer ${TOKEN}`);
    assert.deepEqual(filesHolding(dataHome, TOKEN).filter((path) => path !== record), []);

    await session.click(button("Remove connection"));
    await session.waitFor(textShown("MCP connection removed."));
    assert.equal(await session.execute(property(field("Server ID"), "value")), "");
    assert.deepEqual(readdirSync(join(dataHome, "com.vorlix.zantro", "McpServers")), []);
  } finally {
    await session.close();
  }
});

test("the assistant calls an allowed MCP tool and loses a slow call when the grant goes", async (t) => {
  const dataHome = makeDataHome();
  t.after(() => removeDataHome(dataHome));
  const record = join(dataHome, "mcp-requests.jsonl");
  const fake = await startMcpFake(record);
  t.after(() => fake.close());
  const model = await startModelApiFake();
  t.after(() => model.close());
  model.route(RESPONSES, { body: responsesReply([messageItem("OK")]) });
  const endpoints = join(dataHome, "endpoints.json");
  writeFileSync(endpoints, JSON.stringify({ openai: model.baseUrl }));
  mkdirSync(join(dataHome, "config"), { recursive: true });
  const session = await startProgram({ dataHome, env: { ZANTRO_ENDPOINTS_FILE: endpoints, XDG_CONFIG_HOME: join(dataHome, "config") } });
  const terminal = "//form[contains(@class,'zantro-ai-terminal')]";
  const ask = async (prompt) => {
    await session.type(`${terminal}//textarea`, prompt);
    await session.click(`${terminal}//button[normalize-space()='Send']`);
  };
  try {
    await session.waitFor(workspaceReady);
    await installZantroAi(session);
    await saveOpenAi(session, "gpt-e2e", "sk-e2e-mcp-2207");
    await seedGrants(session, "gpt-e2e", ["mcp.call:write"]);
    await session.refresh();
    await session.waitFor(workspaceReady);
    const saved = await session.invoke("zantro_mcp_save_server", {
      server: {
        id: "docs",
        name: "Docs",
        enabled: true,
        transport: "http",
        url: `http://127.0.0.1:${fake.port}/mcp`,
        command: "",
        args: [],
        allowedTools: ["echo", "slow"],
        token: TOKEN,
        env: null,
      },
    });
    assert.equal(saved.ok?.tokenSaved, true);

    await session.execute("window.dispatchEvent(new CustomEvent('zantro:open-workspace-panel', { detail: 'ai-terminal' }))");
    await session.waitFor(`return !!document.evaluate(${JSON.stringify(`${terminal}//textarea`)}, document, null, 9).singleNodeValue`);
    const echo = JSON.stringify({ text: "from the model" });
    model.script({ steps: [{ call: "zantro_mcp_call", arguments: { serverId: "docs", name: "echo", arguments: echo } }, { text: "Echoed." }] });
    await ask("Echo a line through my MCP server.");
    await session.waitFor(textShown("Echoed."));
    assert.deepEqual(model.toolOutputs[0].parsed, {
      ok: true,
      result: { content: [{ type: "text", text: "from the model" }], structuredContent: { echoed: { text: "from the model" } } },
    });
    assert.ok(readRecord(record).some((request) => request.rpc === "tools/call" && request.params.name === "echo"));

    // The grant goes while the slow tool runs: its result never reaches the model.
    // The fake holds the call until the grant is gone.
    const release = join(dataHome, "release-slow");
    const slow = JSON.stringify({ until: release });
    model.script({ steps: [{ call: "zantro_mcp_call", arguments: { serverId: "docs", name: "slow", arguments: slow } }, { text: "Stopped." }] });
    await ask("Run the slow tool.");
    await until(() => readRecord(record).some((request) => request.rpc === "tools/call" && request.params.name === "slow"), "the slow call");
    await session.execute("window.dispatchEvent(new CustomEvent('zantro:open-workspace-panel', { detail: 'tool-gateway' }))");
    await session.click("//button[@role='tab' and .='Permissions']");
    await session.clickCss("input[aria-label='Use MCP Tools write']");
    await session.waitFor("return document.querySelector(\"input[aria-label='Use MCP Tools write']\")?.checked === false");
    writeFileSync(release, "");
    // The call fails with the grant text in the terminal's activity; what
    // the model then gets of a data tool it may no longer use is withheld.
    await until(() => model.toolOutputs.length === 2, "the slow call's output");
    await session.execute("window.dispatchEvent(new CustomEvent('zantro:open-workspace-panel', { detail: 'ai-terminal' }))");
    await session.waitFor(
      "return document.querySelector('.zantro-ai-terminal-activity')?.textContent.includes('Enable Use MCP Tools in AI Settings → Permissions.')",
      { timeout: DEADLINE_MS },
    );
    assert.equal(model.toolOutputs[1].output.includes("slow"), false);
    assert.equal(model.toolOutputs[1].parsed.ok, false);
  } finally {
    await session.close();
  }
});
