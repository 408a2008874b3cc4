#!/usr/bin/env node
// A Streamable HTTP MCP server for tests on 127.0.0.1. It demands the bearer
// token given as its first argument (none: no token needed), lists its tools
// two per page, and records every request it gets, refused ones included, as
// JSON lines in the file of its second argument. Prints {"port": n} once
// listening.
import fs from "node:fs";
import http from "node:http";
import { randomUUID } from "node:crypto";
import { CallToolRequestSchema, ListToolsRequestSchema, Server, StreamableHTTPServerTransport } from "./sdk.mjs";
import { runFakeTool, toolPage } from "./tools.mjs";

const [token, recordFile] = process.argv.slice(2);
const record = (entry) => fs.appendFileSync(recordFile, `${JSON.stringify(entry)}\n`);
const sessions = new Map();

function newSession() {
  const server = new Server({ name: "fake-http", version: "1.0.0" }, { capabilities: { tools: {} } });
  server.setRequestHandler(ListToolsRequestSchema, async (request) => toolPage(request.params?.cursor, 2));
  server.setRequestHandler(CallToolRequestSchema, async (request) => runFakeTool(request.params.name, request.params.arguments));
  const transport = new StreamableHTTPServerTransport({
    sessionIdGenerator: () => randomUUID(),
    onsessioninitialized: (id) => sessions.set(id, transport),
  });
  transport.onclose = () => sessions.delete(transport.sessionId);
  return { server, transport };
}

const httpServer = http.createServer(async (req, res) => {
  let body = "";
  for await (const chunk of req) body += chunk;
  const parsed = body ? JSON.parse(body) : undefined;
  const authorization = req.headers.authorization ?? null;
  record({ method: req.method, url: req.url, authorization, rpc: parsed?.method ?? null, params: parsed?.params ?? null });
  if (token && authorization !== `Bearer ${token}`) {
    res.writeHead(401, { "Content-Type": "application/json" }).end(JSON.stringify({ error: "unauthorized" }));
    return;
  }
  const id = req.headers["mcp-session-id"];
  let transport = id ? sessions.get(id) : undefined;
  if (!transport) {
    if (parsed?.method !== "initialize") {
      res.writeHead(404).end();
      return;
    }
    const session = newSession();
    await session.server.connect(session.transport);
    transport = session.transport;
  }
  await transport.handleRequest(req, res, parsed);
});

httpServer.listen(0, "127.0.0.1", () => {
  process.stdout.write(`${JSON.stringify({ port: httpServer.address().port })}\n`);
});
