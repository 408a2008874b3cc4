#!/usr/bin/env node
// A local MCP server for tests, spoken to over its standard streams. Its first
// two arguments are "--record" and a file; it appends one JSON line there for
// its start (all arguments and its whole environment) and for every request.
import fs from "node:fs";
import { CallToolRequestSchema, ListToolsRequestSchema, Server, StdioServerTransport } from "./sdk.mjs";
import { runFakeTool, toolPage } from "./tools.mjs";

const recordFile = process.argv[process.argv.indexOf("--record") + 1];
const record = (entry) => fs.appendFileSync(recordFile, `${JSON.stringify({ pid: process.pid, ...entry })}\n`);
// Process groups of this server and of the worker that started it (field 5
// of /proc/<pid>/stat).
const groupOf = (pid) => Number(fs.readFileSync(`/proc/${pid}/stat`, "utf8").replace(/^.*\) /s, "").split(" ")[2]);
record({ kind: "start", argv: process.argv.slice(2), env: process.env, pgid: groupOf("self"), parentPgid: groupOf(process.ppid) });

const server = new Server({ name: "fake-stdio", version: "1.0.0" }, { capabilities: { tools: {} } });
server.setRequestHandler(ListToolsRequestSchema, async (request) => {
  record({ kind: "list", cursor: request.params?.cursor ?? null });
  return toolPage(request.params?.cursor, 100);
});
server.setRequestHandler(CallToolRequestSchema, async (request) => {
  record({ kind: "call", name: request.params.name, arguments: request.params.arguments ?? null });
  return runFakeTool(request.params.name, request.params.arguments);
});
await server.connect(new StdioServerTransport());
