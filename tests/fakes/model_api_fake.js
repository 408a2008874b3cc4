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

export function functionCallItem(name, args, callId) {
  return {
    type: "function_call",
    id: `fc_${callId}`,
    call_id: callId,
    name,
    arguments: typeof args === "string" ? args : JSON.stringify(args),
    status: "completed",
  };
}

// True when a Responses body is an image question: no tools offered and an
// input_image part in its input (an agent step with screenshots offers tools).
function isImageQuestion(body) {
  if (!Array.isArray(body?.input) || (Array.isArray(body.tools) && body.tools.length > 0)) return false;
  return body.input.some((item) => Array.isArray(item?.content) && item.content.some((part) => part?.type === "input_image"));
}

// The scripted agent: each agent step (a Responses request with tools) takes
// the next step of the script; image questions get the image answer. A step is
// { call: name, arguments: object or raw string }, { calls: [such calls] },
// { text }, or a function (parsed body, fake) returning one of those. When the
// script runs out the model answers "Done.".
function scriptedReply(script, body, fake) {
  if (isImageQuestion(body)) {
    fake.imageQuestions.push(body);
    const answer = typeof script.image === "function" ? script.image(body, fake) : (script.image ?? "A small test image.");
    return responsesReply([messageItem(answer)]);
  }
  fake.steps.push(body);
  for (const item of Array.isArray(body?.input) ? body.input : []) {
    if (item?.type !== "function_call_output" || fake.seenOutputs.has(item.call_id)) continue;
    fake.seenOutputs.add(item.call_id);
    const call = fake.calls.find((entry) => entry.call_id === item.call_id);
    let parsed;
    try {
      parsed = JSON.parse(item.output);
    } catch {
      parsed = item.output;
    }
    fake.toolOutputs.push({ call_id: item.call_id, name: call?.name, arguments: call?.arguments, output: item.output, parsed });
  }
  let step = script.steps.length > 0 ? script.steps.shift() : { text: "Done." };
  if (typeof step === "function") step = step(body, fake) ?? { text: "Done." };
  if (typeof step.text === "string") return responsesReply([messageItem(step.text)]);
  const calls = step.calls ?? [step];
  const items = calls.map((call) => {
    const callId = `call_${++fake.callCounter}`;
    const item = functionCallItem(call.call, call.arguments ?? {}, callId);
    fake.calls.push({ call_id: callId, name: call.call, arguments: item.arguments });
    return item;
  });
  return responsesReply(items);
}

export async function startModelApiFake() {
  const routes = new Map();
  const requests = [];
  let script = null;
  const scripted = {
    steps: [],
    imageQuestions: [],
    calls: [],
    toolOutputs: [],
    seenOutputs: new Set(),
    callCounter: 0,
  };
  const server = createServer((req, res) => {
    const chunks = [];
    req.on("data", (chunk) => chunks.push(chunk));
    req.on("end", () => {
      const text = Buffer.concat(chunks).toString("utf8");
      requests.push({ method: req.method, path: req.url, headers: req.headers, body: text, at: Date.now() });
      if (script && req.url.split("?")[0] === RESPONSES) {
        let body = null;
        try {
          body = JSON.parse(text);
        } catch {
          // An unreadable body still gets an answer; the test sees it in requests.
        }
        res.writeHead(200, { "content-type": "application/json" });
        res.end(scriptedReply(script, body, scripted));
        return;
      }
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
    /**
     * Answers Responses requests from a script from now on (see scriptedReply).
     * The fake records the parsed body of every agent step (`steps`), every
     * image question (`imageQuestions`), every call it made (`calls`) and each
     * function_call_output the page sent back, once per call (`toolOutputs`,
     * with `parsed` holding the output's JSON value).
     */
    script({ steps = [], image } = {}) {
      script = { steps: [...steps], image };
    },
    stopScript() {
      script = null;
    },
    steps: scripted.steps,
    imageQuestions: scripted.imageQuestions,
    calls: scripted.calls,
    toolOutputs: scripted.toolOutputs,
    close() {
      return new Promise((resolve) => server.close(resolve));
    },
  };
}
