// The baseline of the MCP bench: a bare SDK client that starts the same stdio
// server, calls its echo tool once to warm up, prints "ready", then for each
// line "<calls>" on its standard input calls the tool that many times and
// prints {"ms": total}. It ends with its input.
// Usage: node mcp_bare_client.mjs <sdk-folder> <node> <server.mjs>
import { createRequire } from "node:module";
import path from "node:path";
import { createInterface } from "node:readline";
import { pathToFileURL } from "node:url";

const [sdkFrom, node, script] = process.argv.slice(2);
const require = createRequire(path.resolve(sdkFrom, "package.json"));
const load = (name) => import(pathToFileURL(require.resolve(`@modelcontextprotocol/sdk/${name}`)).href);
const { Client } = await load("client/index.js");
const { StdioClientTransport } = await load("client/stdio.js");

const client = new Client({ name: "bench", version: "1.0.0" });
await client.connect(new StdioClientTransport({ command: node, args: [script, "--record", "/dev/null"], stderr: "ignore" }));
await client.callTool({ name: "echo", arguments: { text: "warm" } });
process.stdout.write("ready\n");
let next = 0;
for await (const line of createInterface({ input: process.stdin })) {
  const count = Number(line);
  const start = performance.now();
  for (let i = 0; i < count; i += 1) await client.callTool({ name: "echo", arguments: { text: `call ${next++}` } });
  process.stdout.write(`${JSON.stringify({ ms: performance.now() - start })}\n`);
}
await client.close();
