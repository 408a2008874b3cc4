// Local stdio MCP servers through the real program: a server started the way
// most are published, with npx (offline, from a package file made here), is
// chosen in AI Settings → General → "MCP connections" and its tools are
// discovered. npx needs a home it may write its cache to: when the program
// runs as root the runtime worker runs as the preview account, which must not
// be handed root's HOME. A second server that cannot start is reported with
// its exit code and the first line of its error output.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { chmodSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { makeDataHome, removeDataHome, startProgram, DEADLINE_MS } from "./webdriver.js";
import { installZantroAi, textShown, workspaceReady } from "./zantro_ai_setup.js";

const section = "//fieldset[legend='MCP connections']";
const field = (label) => `${section}//label[normalize-space(text())='${label}']/*[self::input or self::textarea or self::select]`;
const button = (name) => `${section}//button[normalize-space()='${name}']`;
const toolBox = (name) => `${section}//div[@class='zantro-mcp-tools']//label[starts-with(normalize-space(.), '${name}')]/input`;

// A stdio MCP server of its own (no SDK, so it needs nothing outside its
// package): it answers initialize and tools/list, one JSON line each.
const SERVER = `#!/usr/bin/env node
const { createInterface } = require("node:readline");
const send = (message) => process.stdout.write(JSON.stringify(message) + "\\n");
createInterface({ input: process.stdin }).on("line", (line) => {
  const request = JSON.parse(line);
  if (request.id === undefined) return;
  if (request.method === "initialize") {
    send({ jsonrpc: "2.0", id: request.id, result: { protocolVersion: request.params.protocolVersion, capabilities: { tools: {} }, serverInfo: { name: "fake-npx", version: "1.0.0" } } });
  } else if (request.method === "tools/list") {
    send({ jsonrpc: "2.0", id: request.id, result: { tools: [{ name: "lookup", description: "Looks a word up.", inputSchema: { type: "object" } }] } });
  } else {
    send({ jsonrpc: "2.0", id: request.id, error: { code: -32601, message: "Method not found" } });
  }
});
`;

/** A package file that npx installs and runs, in a folder every account may read. */
function makePackage() {
  const folder = mkdtempSync("/tmp/zantro-e2e-npx-");
  chmodSync(folder, 0o755);
  const files = join(folder, "package");
  mkdirSync(files);
  writeFileSync(join(files, "package.json"), JSON.stringify({ name: "fake-npx-mcp", version: "1.0.0", bin: { "fake-npx-mcp": "server.js" } }));
  writeFileSync(join(files, "server.js"), SERVER, { mode: 0o755 });
  const tarball = join(folder, "fake-npx-mcp-1.0.0.tgz");
  execFileSync("tar", ["-C", folder, "-czf", tarball, "package"]);
  chmodSync(tarball, 0o644);
  return { tarball, remove: () => rmSync(folder, { recursive: true, force: true }) };
}

// The server is stored as the form's Save stores it; what is under test is
// discovering its tools from the form.
async function addStdioServer(session, { id, command, args }) {
  const saved = await session.invoke("zantro_mcp_save_server", {
    server: { id, name: id, enabled: true, transport: "stdio", url: "", command, args, allowedTools: [], token: null, env: null },
  });
  assert.equal(saved.ok?.id, id, JSON.stringify(saved));
}

// Chooses a stored server in the form's Server list, as picking it does.
async function chooseServer(session, id) {
  await session.waitFor(`return !!document.evaluate(${JSON.stringify(`${field("Server")}/option[@value='${id}']`)}, document, null, 9).singleNodeValue`);
  await session.execute(
    `const list = document.evaluate(arguments[0], document, null, 9).singleNodeValue;
     Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set.call(list, arguments[1]);
     list.dispatchEvent(new Event("change", { bubbles: true }));`,
    [field("Server"), id],
  );
  await session.waitFor(`return document.evaluate(${JSON.stringify(field("Server ID"))}, document, null, 9).singleNodeValue?.value === ${JSON.stringify(id)}`);
}

test("an npx stdio MCP server starts with a home of its own; one that cannot start says why", async (t) => {
  const dataHome = makeDataHome();
  t.after(() => removeDataHome(dataHome));
  const pkg = makePackage();
  t.after(() => pkg.remove());
  mkdirSync(join(dataHome, "config"), { recursive: true });
  const session = await startProgram({ dataHome, env: { XDG_CONFIG_HOME: join(dataHome, "config") } });
  try {
    await session.waitFor(workspaceReady);
    await installZantroAi(session);
    await addStdioServer(session, { id: "words", command: "npx", args: ["--yes", "--offline", `--package=${pkg.tarball}`, "fake-npx-mcp"] });
    await addStdioServer(session, { id: "broken", command: "/bin/sh", args: ["-c", "echo 'cannot open the word list' >&2; exit 3"] });
    await session.execute("window.dispatchEvent(new CustomEvent('zantro:open-workspace-panel', { detail: 'tool-gateway' }))");
    const generalTab = "//button[@role='tab' and .='General']";
    await session.waitFor(`return !!document.evaluate(${JSON.stringify(generalTab)}, document, null, 9).singleNodeValue`);
    await session.click(generalTab);
    await session.waitFor(textShown("Connect external tool servers."));

    await chooseServer(session, "words");
    await session.click(button("Discover tools"));
    await session.waitFor(
      `return document.body.innerText.includes("Available tools loaded.") || document.body.innerText.includes("MCP server")`,
      { timeout: DEADLINE_MS },
    );
    const shown = await session.execute(`return document.evaluate(${JSON.stringify(section)}, document, null, 9).singleNodeValue.innerText`);
    assert.match(shown, /Available tools loaded\. Select exact names to allow, then Save\./, shown);
    assert.equal(await session.execute(`return !!document.evaluate(${JSON.stringify(toolBox("lookup"))}, document, null, 9).singleNodeValue`), true);

    await chooseServer(session, "broken");
    await session.click(button("Discover tools"));
    await session.waitFor(textShown("MCP server could not start (exit code 3): cannot open the word list"));
  } finally {
    await session.close();
  }
});
