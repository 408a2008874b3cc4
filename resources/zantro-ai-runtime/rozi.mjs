// Bitcoin Rozi reads: one JSON-RPC call to the node the user configured, for
// a fixed list of read-only methods. Any other method is refused here and
// never sent. The RPC password goes only into the request to the node.
import { postJson, ServiceError } from "./limitedFetch.mjs";

export const READ_ONLY_METHODS = new Set([
  "getblockchaininfo",
  "getnetworkinfo",
  "getmempoolinfo",
  "getblockcount",
  "getblockhash",
  "getblock",
  "getrawtransaction",
  "gettxout",
  "estimatesmartfee",
]);

// Tests shorten the deadline through the environment.
const TIMEOUT_MS = Number(process.env.ZANTRO_AI_SERVICE_TIMEOUT_MS) || 20_000;
// A verbose block is the largest reply these methods give.
const MAX_REPLY_BYTES = 3_000_000;
const NAME = "Bitcoin Rozi";

export async function roziRead(input, config) {
  const method = input?.method;
  if (typeof method !== "string" || !READ_ONLY_METHODS.has(method)) {
    throw new Error("This Bitcoin Rozi method is not allowed. Use one of the read-only methods.");
  }
  const params = input.params ?? [];
  if (!Array.isArray(params)) throw new Error("Provide Bitcoin Rozi params as a JSON array.");
  if (!config || typeof config.rpcUrl !== "string") throw new Error("Bitcoin Rozi is not configured.");

  const headers = {};
  const user = config.rpcUser ?? "";
  const password = config.rpcPassword ?? "";
  if (user !== "" || password !== "") {
    headers.authorization = "Basic " + Buffer.from(`${user}:${password}`).toString("base64");
  }
  let reply;
  try {
    reply = await postJson(config.rpcUrl, { jsonrpc: "1.0", id: "zantro", method, params }, {
      headers,
      timeoutMs: TIMEOUT_MS,
      maxBytes: MAX_REPLY_BYTES,
      serviceName: NAME,
    });
  } catch (error) {
    throw new Error(error instanceof ServiceError ? error.message : `${NAME} request failed.`);
  }
  if (reply.status === 401 || reply.status === 403) {
    throw new Error("Bitcoin Rozi refused the RPC credentials. Check the RPC user and password.");
  }
  const rpcError = reply.json?.error;
  if (rpcError && typeof rpcError.message === "string") {
    throw new Error(`Bitcoin Rozi error: ${rpcError.message.slice(0, 500)}`);
  }
  if (reply.status < 200 || reply.status >= 300 || !reply.json || !("result" in reply.json)) {
    throw new Error(`Bitcoin Rozi answered HTTP ${reply.status} without a result.`);
  }
  return reply.json.result;
}
