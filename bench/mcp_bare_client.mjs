// The baseline of the MCP bench: a bare SDK client that starts the same stdio
// server and calls its echo tool `calls` times after one warm-up call.
// Prints {"ms": total}. Usage: node mcp_bare_client.mjs <sdk-folder> <node> <server.mjs> <calls>
import { createRequire } from "node:module";
import path from "node:path";
import { pathToFileURL } from "node:url";

const [sdkFrom, node, script, count] = process.argv.slice(2);
const require = createRequire(path.resolve(sdkFrom, "package.json"));
const load = (name) => import(pathToFileURL(require.resolve(`@modelcontextprotocol/sdk/${name}`)).href);
const { Client } = await load("client/index.js");
const { StdioClientTransport } = await load("client/stdio.js");

const client = new Client({ name: "bench", version: "1.0.0" });
await client.connect(new StdioClientTransport({ command: node, args: [script, "--record", "/dev/null"], stderr: "ignore" }));
await client.callTool({ name: "echo", arguments: { text: "warm" } });
const start = performance.now();
for (let i = 0; i < Number(count); i += 1) await client.callTool({ name: "echo", arguments: { text: `call ${i}` } });
const ms = performance.now() - start;
await client.close();
process.stdout.write(`${JSON.stringify({ ms })}\n`);
