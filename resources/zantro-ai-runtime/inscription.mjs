// Inscription cost plans: the tool's input is posted unchanged as JSON to the
// inscription service's "plan" address and its reply passed back.
import { postJson, ServiceError } from "./limitedFetch.mjs";

const TIMEOUT_MS = Number(process.env.ZANTRO_AI_SERVICE_TIMEOUT_MS) || 25_000;
const MAX_REPLY_BYTES = 2 * 1024 * 1024;
const NAME = "The inscription service";

export async function inscriptionPlan(input, config) {
  if (!config || typeof config.inscriptionUrl !== "string") throw new Error("The inscription service is not configured.");
  const url = config.inscriptionUrl + "plan";
  let reply;
  try {
    reply = await postJson(url, input, { timeoutMs: TIMEOUT_MS, maxBytes: MAX_REPLY_BYTES, serviceName: NAME });
  } catch (error) {
    throw new Error(error instanceof ServiceError ? error.message : "The inscription plan request failed.");
  }
  if (reply.status < 200 || reply.status >= 300) {
    const detail = typeof reply.json?.error === "string" ? `: ${reply.json.error.slice(0, 300)}` : ".";
    throw new Error(`The inscription service answered HTTP ${reply.status}${detail}`);
  }
  if (reply.json === undefined) throw new Error("The inscription service did not answer with JSON.");
  return reply.json;
}
