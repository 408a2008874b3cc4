// The floor of the MCP worker bench: a worker that does nothing but relay.
// It answers the worker's request lines (mcp.call of the first server's tool
// through one kept SDK client, anything else with an empty result), with
// none of the worker's checks, limits or error handling. Never use it for
// anything but timing.
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const runtime = path.join(path.dirname(fileURLToPath(import.meta.url)), "../resources/zantro-ai-runtime");
const require = createRequire(path.join(runtime, "package.json"));
const load = (name) => import(pathToFileURL(require.resolve(`@modelcontextprotocol/sdk/${name}`)).href);
const { Client } = await load("client/index.js");
const { StdioClientTransport } = await load("client/stdio.js");

let client = null;
let pending = "";
let queue = Promise.resolve();

async function answer(line) {
  const request = JSON.parse(line);
  let result = {};
  if (request.action === "mcp.call") {
    if (!client) {
      const server = request.config.servers[0];
      client = new Client({ name: "relay", version: "1.0.0" });
      await client.connect(new StdioClientTransport({ command: server.command, args: server.args, stderr: "ignore" }));
    }
    result = await client.callTool({ name: request.input.name, arguments: request.input.arguments });
  }
  process.stdout.write(`${JSON.stringify({ id: request.id, ok: true, result })}\n`);
}

process.stdin.setEncoding("utf8");
process.stdin.on("data", (chunk) => {
  pending += chunk;
  let end;
  while ((end = pending.indexOf("\n")) !== -1) {
    const line = pending.slice(0, end);
    pending = pending.slice(end + 1);
    queue = queue.then(() => answer(line));
  }
});
process.stdin.on("end", () => queue.finally(() => process.exit(0)));
