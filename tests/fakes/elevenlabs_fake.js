// A fake ElevenLabs API for the end-to-end tests: a node:http server on
// 127.0.0.1. /v1/user answers an account for any key except those starting
// with "rejected", which get 401; speech answers SPEECH as audio/mpeg; the
// voice and model catalogues answer VOICES and MODELS; every request's method,
// path and headers are recorded.
import { createServer } from "node:http";

// The bytes every speech request gets back.
export const SPEECH = Buffer.from("ID3 fake speech \u0000\u00ff bytes", "latin1");

// The catalogues in the provider's own shapes.
export const VOICES = { voices: [{ voice_id: "voice1", name: "Rachel", category: "premade" }], has_more: false };
export const MODELS = [{ model_id: "eleven_multilingual_v2", name: "Multilingual v2", can_do_text_to_speech: true }];

export async function startElevenLabsFake() {
  const requests = [];
  const server = createServer((request, response) => {
    const chunks = [];
    request.on("data", (chunk) => chunks.push(chunk));
    request.on("end", () => {
      requests.push({ method: request.method, path: request.url, headers: request.headers, body: Buffer.concat(chunks) });
      const key = String(request.headers["xi-api-key"] ?? "");
      if (request.url === "/v1/user") {
        if (key.startsWith("rejected")) {
          response.writeHead(401, { "content-type": "application/json" }).end('{"detail":"invalid key"}');
        } else {
          response.writeHead(200, { "content-type": "application/json" }).end('{"user_id":"user-1"}');
        }
        return;
      }
      if (request.url.startsWith("/v2/voices")) {
        response.writeHead(200, { "content-type": "application/json" }).end(JSON.stringify(VOICES));
        return;
      }
      if (request.url === "/v1/models") {
        response.writeHead(200, { "content-type": "application/json" }).end(JSON.stringify(MODELS));
        return;
      }
      if (request.url.startsWith("/v1/text-to-speech/")) {
        response.writeHead(200, { "content-type": "audio/mpeg" }).end(SPEECH);
        return;
      }
      response.writeHead(404).end();
    });
  });
  await new Promise((resolveListen) => server.listen(0, "127.0.0.1", resolveListen));
  const { port } = server.address();
  return { base: `http://127.0.0.1:${port}`, requests, stop: () => server.close() };
}
