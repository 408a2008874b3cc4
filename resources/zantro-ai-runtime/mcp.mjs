// The worker's MCP client: lists the user's servers, discovers their tools and
// calls the tools the user allowed. The back end sends the whole server list
// with every mcp.* request; this module keeps one open connection per server
// and renews it when that server's connection settings change, so a save
// counts from the next request. Only enabled servers are started or
// contacted, and a call of a name outside the server's allowlist fails here
// without reaching the server. Tokens and environments never appear in an
// answer or an error.
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";
import { ErrorCode, McpError } from "@modelcontextprotocol/sdk/types.js";

// The back end waits 30 s for a reply line; each MCP exchange (connecting
// included) must end well before that, so the answer is ours and not the
// back end's time-out, which would throw away the whole worker.
export const MCP_EXCHANGE_MS = 25_000;
// A reply line may hold at most 4,000,000 bytes; leave room for its envelope.
export const MAX_RESULT_BYTES = 3_900_000;

const clientInfo = { name: "zantro-ai-runtime", version: "1.0.0" };

/** Errors the model and the page may see; never built from a secret. */
export const texts = {
  unknownAction: "Use action servers or tools.",
  unknownServer: "MCP server is not configured.",
  disabled: "MCP server is disabled. Enable it in MCP connections.",
  notAllowed: "MCP tool is not allowed. Allow its exact name in MCP connections.",
  tokenNeedsHttps: "Use HTTPS for an MCP server with a bearer token.",
  invalidUrl: "Enter a complete MCP URL.",
  tooLarge: "MCP result is too large to return.",
  noAnswer: `MCP server did not answer within ${MCP_EXCHANGE_MS / 1000} seconds.`,
  failed: "MCP server request failed.",
};

// The longest piece of a server's error output kept to explain a failed start.
const MAX_ERROR_LINE = 300;

const connections = new Map(); // server id -> { key, client, closed }

function isLoopbackHost(hostname) {
  if (hostname === "localhost" || hostname === "[::1]") return true;
  return /^127\.\d+\.\d+\.\d+$/.test(hostname);
}

/** The server URL, refused when a token would travel in the clear off this machine. */
export function serverUrl(server) {
  let url;
  try {
    url = new URL(server.url);
  } catch {
    throw new Error(texts.invalidUrl);
  }
  if (url.protocol !== "https:" && url.protocol !== "http:") throw new Error(texts.invalidUrl);
  if (server.token && url.protocol === "http:" && !isLoopbackHost(url.hostname)) throw new Error(texts.tokenNeedsHttps);
  return url;
}

// What makes a connection: a change to any of these opens a new one.
const connectionKey = (server) =>
  JSON.stringify([server.transport, server.url, server.command, server.args, server.token ?? null, server.env ?? null]);

// Watches a stdio server's exit and keeps the first line of its error
// output (the rest is read and dropped, so the server never blocks on it),
// to say why a server that ends while connecting could not start.
function watchStart(transport) {
  const start = { exited: false, code: null, signal: null, firstLine: "" };
  let pending = "";
  let seenLine = false;
  transport.stderr?.on("data", (chunk) => {
    if (seenLine) return;
    pending += chunk.toString("utf8");
    const lines = pending.split(/\r?\n/);
    const done = lines.length > 1 || pending.length >= MAX_ERROR_LINE;
    const line = lines.find((text) => text.trim() !== "");
    if (line !== undefined) start.firstLine = line.trim().slice(0, MAX_ERROR_LINE);
    if (done && line !== undefined) seenLine = true;
    else if (done) pending = "";
  });
  const begin = transport.start.bind(transport);
  transport.start = async () => {
    await begin();
    // The SDK keeps the child to itself; its exit status is all we need.
    transport._process?.once("exit", (code, signal) => Object.assign(start, { exited: true, code, signal }));
  };
  return start;
}

/** Why a stdio server that ended during the connection could not start, or null. */
function startFailure(start, server) {
  if (!start?.exited) return null;
  const status = start.code !== null ? `exit code ${start.code}` : `ended by ${start.signal}`;
  const line = start.firstLine ? `: ${secretFree(start.firstLine, server)}` : ".";
  return `MCP server could not start (${status})${line}`;
}

function makeTransport(server) {
  if (server.transport === "stdio") {
    // Started directly (no shell) with its own arguments, in the worker's
    // process group, with the user's variables over a minimal environment
    // (which keeps the worker's HOME: the account's own home, not ours).
    const transport = new StdioClientTransport({
      command: server.command,
      args: server.args,
      env: server.env ?? {},
      stderr: "pipe",
    });
    transport.startWatch = watchStart(transport);
    return transport;
  }
  const headers = server.token ? { Authorization: `Bearer ${server.token}` } : {};
  return new StreamableHTTPClientTransport(serverUrl(server), { requestInit: { headers } });
}

function withDeadline(promise, onExpiry) {
  let timer;
  const expiry = new Promise((_, reject) => {
    timer = setTimeout(() => {
      onExpiry?.();
      reject(new Error(texts.noAnswer));
    }, MCP_EXCHANGE_MS);
  });
  return Promise.race([promise, expiry]).finally(() => clearTimeout(timer));
}

async function drop(id) {
  const entry = connections.get(id);
  if (!entry) return;
  connections.delete(id);
  await entry.client.close().catch(() => {});
}

async function connect(server) {
  const key = connectionKey(server);
  const open = connections.get(server.id);
  if (open && open.key === key && !open.closed) return open.client;
  await drop(server.id);
  const transport = makeTransport(server);
  const client = new Client(clientInfo);
  const entry = { key, client, closed: false };
  client.onclose = () => {
    entry.closed = true;
    if (connections.get(server.id) === entry) connections.delete(server.id);
  };
  try {
    await withDeadline(client.connect(transport, { timeout: MCP_EXCHANGE_MS }), () => client.close().catch(() => {}));
  } catch (error) {
    // A child's exit is reported before its pipes close, and so before the
    // connection fails for a server that ended.
    const failure = startFailure(transport.startWatch, server);
    if (failure) throw new StartError(failure);
    throw error;
  }
  connections.set(server.id, entry);
  return client;
}

/** Closes connections of servers that are gone, disabled or changed. */
async function forgetStale(servers) {
  for (const [id, entry] of [...connections]) {
    const server = servers.find((candidate) => candidate.id === id);
    if (!server || !server.enabled || connectionKey(server) !== entry.key) await drop(id);
  }
}

function findServer(servers, id) {
  const server = servers.find((candidate) => candidate.id === id);
  if (!server) throw new Error(texts.unknownServer);
  if (!server.enabled) throw new Error(texts.disabled);
  return server;
}

// The back end's fault test discards the whole worker on these words; a
// server's own error text must not be able to do that.
const faultWords = /runtime stopped|timed out|mismatch/g;

function secretFree(message, server) {
  let text = String(message ?? "");
  const secrets = [server.token, ...Object.values(server.env ?? {})].filter((value) => typeof value === "string" && value.length >= 4);
  for (const secret of secrets) text = text.split(secret).join("[hidden]");
  return text.replace(faultWords, (word) => (word === "timed out" ? "ran out of time" : word === "mismatch" ? "did not match" : "runtime ended"));
}

/** A server that could not start; its text is already free of secrets. */
class StartError extends Error {}

async function exchange(server, run) {
  if (server.transport === "http") serverUrl(server);
  try {
    const client = await connect(server);
    return await withDeadline(run(client, { timeout: MCP_EXCHANGE_MS }));
  } catch (error) {
    // A server's own refusal of one request leaves its connection usable; a
    // broken, closed or overdue connection is not reused.
    const refused = error instanceof McpError && error.code !== ErrorCode.RequestTimeout && error.code !== ErrorCode.ConnectionClosed;
    if (!refused) await drop(server.id);
    if (error?.message === texts.noAnswer || error?.code === ErrorCode.RequestTimeout) throw new Error(texts.noAnswer);
    if (error instanceof StartError) throw new Error(error.message);
    const message = secretFree(error?.message, server);
    throw new Error(message ? `MCP server error: ${message}` : texts.failed);
  }
}

function checkSize(result) {
  if (Buffer.byteLength(JSON.stringify(result ?? null), "utf8") > MAX_RESULT_BYTES) throw new Error(texts.tooLarge);
  return result;
}

/**
 * Runs one mcp.read or mcp.call request. `config` is {servers: [...]} as the
 * back end built it for this request; `input` has been checked by the page.
 */
export async function handleMcpAction(action, input, config) {
  const servers = Array.isArray(config?.servers) ? config.servers : [];
  await forgetStale(servers);
  if (action === "mcp.read") {
    if (input?.action === "servers") {
      return {
        servers: servers.map((server) => ({
          id: server.id,
          name: server.name,
          transport: server.transport,
          enabled: server.enabled,
          allowedTools: server.allowedTools,
        })),
      };
    }
    if (input?.action !== "tools") throw new Error(texts.unknownAction);
    const server = findServer(servers, input.serverId);
    const cursor = typeof input.cursor === "string" && input.cursor !== "" ? input.cursor : undefined;
    const page = await exchange(server, (client, options) => client.listTools(cursor ? { cursor } : {}, options));
    return checkSize({
      tools: (page.tools ?? []).map((tool) => ({
        name: tool.name,
        description: tool.description ?? null,
        inputSchema: tool.inputSchema ?? null,
      })),
      nextCursor: page.nextCursor ?? null,
    });
  }
  if (action === "mcp.call") {
    const server = findServer(servers, input?.serverId);
    if (!Array.isArray(server.allowedTools) || !server.allowedTools.includes(input?.name)) throw new Error(texts.notAllowed);
    const result = await exchange(server, (client, options) =>
      client.callTool({ name: input.name, arguments: input.arguments ?? {} }, undefined, options),
    );
    return checkSize(result);
  }
  throw new Error(texts.unknownAction);
}

/** Ends every connection (and every stdio server it started). */
export async function closeMcpConnections() {
  for (const id of [...connections.keys()]) await drop(id);
}
