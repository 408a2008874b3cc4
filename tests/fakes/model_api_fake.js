// A fake of the three model APIs the assistant calls (OpenAI Responses,
// Anthropic Messages, an OpenAI-compatible chat-completions server) for the
// end-to-end tests: a node:http server on 127.0.0.1 that answers canned
// replies by path and records every request's method, path, headers and body.
import { createServer } from "node:http";

export const RESPONSES = "/v1/responses";
export const MESSAGES = "/v1/messages";
export const CHAT = "/v1/chat/completions";

export function responsesReply(output, usage = { input_tokens: 10, output_tokens: 5, total_tokens: 15 }, status = "completed") {
  return JSON.stringify({ id: "resp_1", object: "response", status, error: null, output, usage });
}
export function messageItem(...texts) {
  return {
    type: "message",
    id: "msg_1",
    role: "assistant",
    status: "completed",
    content: texts.map((text) => ({ type: "output_text", text, annotations: [] })),
  };
}
export function messagesReply(...texts) {
  return JSON.stringify({ id: "msg_1", type: "message", role: "assistant", content: texts.map((text) => ({ type: "text", text })) });
}
export function chatReply(content) {
  return JSON.stringify({ id: "chat_1", object: "chat.completion", choices: [{ index: 0, message: { role: "assistant", content } }] });
}

export async function startModelApiFake() {
  const routes = new Map();
  const requests = [];
  const server = createServer((req, res) => {
    const chunks = [];
    req.on("data", (chunk) => chunks.push(chunk));
    req.on("end", () => {
      requests.push({ method: req.method, path: req.url, headers: req.headers, body: Buffer.concat(chunks).toString("utf8"), at: Date.now() });
      const route = routes.get(req.url.split("?")[0]) ?? { status: 404, body: "not found" };
      // `bodies` answers one reply per request in turn, repeating the last;
      // `hold` (a promise) keeps the replies back until it settles.
      const body = route.bodies ? (route.bodies.length > 1 ? route.bodies.shift() : route.bodies[0]) : route.body;
      const send = () => {
        res.writeHead(route.status ?? 200, { "content-type": route.contentType ?? "application/json" });
        res.end(body ?? "");
      };
      if (route.hold) route.hold.then(send, send);
      else send();
    });
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  return {
    port,
    baseUrl: `http://127.0.0.1:${port}`,
    requests,
    route(path, reply) {
      routes.set(path, reply);
    },
    close() {
      return new Promise((resolve) => server.close(resolve));
    },
  };
}
