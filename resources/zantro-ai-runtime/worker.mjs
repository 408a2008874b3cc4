// The AI runtime worker. The back end starts it with Node.js and speaks to it
// over the standard streams: one JSON request line
// {action, config, id, input, policy} in, one JSON reply line
// {id, ok: true, result} or {id, ok: false, error} out, in request order.
// Nothing else is ever written to standard output. When standard input ends
// the worker closes its browser and exits.
import { roziRead } from "./rozi.mjs";
import { inscriptionPlan } from "./inscription.mjs";

// The back end reads reply lines up to this many bytes.
const MAX_REPLY_BYTES = 4_000_000;

// The browser side (playwright-core) loads on the first browser request, so
// Rozi reads, plans and MCP calls start without it.
let browserModule = null;
const browser = () => (browserModule ??= import("./browser.mjs"));
// The MCP client loads on the first MCP request and is kept: importing it
// again for every call costs a module resolution each time.
let mcpModule = null;
const mcp = () =>
  (mcpModule ??= import("./mcp.mjs").catch(() => {
    mcpModule = null;
    throw new Error("MCP servers are not available.");
  }));

// Libraries must never write to standard output: it carries the replies.
console.log = console.error;
console.info = console.error;

async function dispatch(request) {
  const { action, config, input, policy } = request;
  if (action === "browser.policy") {
    // Without a browser there are no pages to close; the policy comes with
    // every later request anyway.
    if (browserModule) await (await browser()).applyPolicy(policy);
    return { pagesClosed: true };
  }
  if (typeof action === "string" && action.startsWith("browser.")) {
    return (await browser()).browserAction(action, input, policy);
  }
  if (action === "bitcoin.read") return roziRead(input, config);
  if (action === "inscription.plan") return inscriptionPlan(input, config);
  if (typeof action === "string" && action.startsWith("mcp.")) {
    return (await mcp()).handleMcpAction(action, input, config);
  }
  throw new Error("Unknown tool operation.");
}

function replyLine(id, outcome) {
  let line;
  try {
    line = JSON.stringify(outcome.ok ? { id, ok: true, result: outcome.result ?? null } : { id, ok: false, error: outcome.error });
  } catch {
    line = JSON.stringify({ id, ok: false, error: "The result could not be encoded." });
  }
  if (Buffer.byteLength(line) > MAX_REPLY_BYTES) {
    line = JSON.stringify({ id, ok: false, error: "The result is too large to return." });
  }
  return line + "\n";
}

function write(text) {
  return new Promise((resolve) => {
    if (process.stdout.write(text)) resolve();
    else process.stdout.once("drain", resolve);
  });
}

async function handle(line) {
  let request;
  try {
    request = JSON.parse(line);
  } catch {
    await write(replyLine(null, { ok: false, error: "Invalid runtime request." }));
    return;
  }
  const id = request && typeof request.id === "string" ? request.id : null;
  try {
    const result = await dispatch(request ?? {});
    await write(replyLine(id, { ok: true, result }));
  } catch (error) {
    const text = error instanceof Error && error.message ? error.message : "AI Browser operation failed.";
    await write(replyLine(id, { ok: false, error: text }));
  }
}

// Requests are answered strictly one after another. Lines end at LF (a CR
// before it is dropped); the text decoder keeps a character that a read
// splits whole.
let queue = Promise.resolve();
let pending = "";
process.stdin.setEncoding("utf8");
process.stdin.on("data", (chunk) => {
  pending += chunk;
  let end;
  while ((end = pending.indexOf("\n")) !== -1) {
    const line = pending.charCodeAt(end - 1) === 13 ? pending.slice(0, end - 1) : pending.slice(0, end);
    pending = pending.slice(end + 1);
    queue = queue.then(() => handle(line));
  }
});
process.stdin.on("end", () => {
  // A last request without its LF is still answered.
  if (pending !== "") {
    const line = pending;
    pending = "";
    queue = queue.then(() => handle(line));
  }
  queue
    .then(async () => {
      if (browserModule) await (await browser()).closeBrowser();
    })
    .catch(() => {})
    .finally(() => process.exit(0));
});
process.stdout.on("error", () => process.exit(0));
