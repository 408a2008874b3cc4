// The MCP SDK the fakes speak with: the one the runtime worker installs from
// its lock file (or the folder ZANTRO_MCP_SDK_FROM names), so the fakes and
// the client under test always agree on the protocol version.
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const from = process.env.ZANTRO_MCP_SDK_FROM ?? path.join(here, "../../../resources/zantro-ai-runtime");
const require = createRequire(path.join(from, "package.json"));
const load = (name) => import(pathToFileURL(require.resolve(`@modelcontextprotocol/sdk/${name}`)).href);

export const { Server } = await load("server/index.js");
export const { StdioServerTransport } = await load("server/stdio.js");
export const { StreamableHTTPServerTransport } = await load("server/streamableHttp.js");
export const { CallToolRequestSchema, ListToolsRequestSchema, McpError } = await load("types.js");
