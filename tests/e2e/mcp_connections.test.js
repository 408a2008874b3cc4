// MCP connections through the real program: with the Zantro AI plug-in
// installed, AI Settings → General → "MCP connections" adds our Streamable
// HTTP MCP server with a bearer token, discovers its first page of tools
// through the runtime worker, and removes the connection. The server records
// what it received; the token is in no file of the data home.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdirSync, readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { makeDataHome, removeDataHome, startProgram } from "./webdriver.js";
import { installZantroAi, textShown, workspaceReady } from "./zantro_ai_setup.js";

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
    await session.waitFor(textShown("First tool page shown. AI can paginate the remaining tools."), { timeout: 60_000 });
    assert.equal(await session.execute(property(toolBox("echo"), "checked")), true);
    assert.equal(await session.execute(property(toolBox("slow"), "checked")), false);
    const requests = readFileSync(record, "utf8").trim().split("\n").map((line) => JSON.parse(line));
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
