// One POST to an outside service with a deadline and a cap on the reply,
// enforced while reading. Redirects are not followed. Error texts never carry
// the request's headers or body. Connections are kept open between calls
// (node:http's fetch costs about a millisecond more per call here).
import http from "node:http";
import https from "node:https";

export class ServiceError extends Error {}

const agents = {
  "http:": new http.Agent({ keepAlive: true, maxSockets: 4 }),
  "https:": new https.Agent({ keepAlive: true, maxSockets: 4 }),
};

export function postJson(url, body, { headers = {}, timeoutMs, maxBytes, serviceName }) {
  return new Promise((resolve, reject) => {
    let target;
    try {
      target = new URL(url);
    } catch {
      reject(new ServiceError(`${serviceName} is not reachable at the configured address.`));
      return;
    }
    if (target.protocol !== "http:" && target.protocol !== "https:") {
      reject(new ServiceError(`${serviceName} is not reachable at the configured address.`));
      return;
    }
    const payload = Buffer.from(JSON.stringify(body));
    const fail = (text) => reject(new ServiceError(text));
    const request = (target.protocol === "https:" ? https : http).request(target, {
      method: "POST",
      agent: agents[target.protocol],
      headers: {
        "content-type": "application/json",
        accept: "application/json",
        "content-length": payload.length,
        ...headers,
      },
    });
    const timer = setTimeout(() => {
      request.destroy();
      fail(`${serviceName} did not answer in time.`);
    }, timeoutMs);
    const settle = (action) => {
      clearTimeout(timer);
      action();
    };
    request.on("error", () => settle(() => fail(`${serviceName} is not reachable at the configured address.`)));
    request.on("response", (response) => {
      const chunks = [];
      let size = 0;
      response.on("data", (chunk) => {
        size += chunk.length;
        if (size > maxBytes) {
          request.destroy();
          settle(() => fail(`The ${serviceName} reply is too large.`));
          return;
        }
        chunks.push(chunk);
      });
      response.on("aborted", () => settle(() => fail(`${serviceName} closed the connection.`)));
      response.on("error", () => settle(() => fail(`${serviceName} closed the connection.`)));
      response.on("end", () =>
        settle(() => {
          if (size > maxBytes) return;
          const text = Buffer.concat(chunks).toString("utf8");
          let json;
          try {
            json = text ? JSON.parse(text) : undefined;
          } catch {
            json = undefined;
          }
          resolve({ status: response.statusCode, json, text });
        }),
      );
    });
    request.end(payload);
  });
}
