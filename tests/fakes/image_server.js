// A fake picture host for the page's picture downloads: a few well-formed
// pictures and the answers a download must survive (a web page, an empty
// body, an endless chunked body, a body that never ends). It allows the
// page's origin by CORS, sets a cookie on every answer and records each
// request's path and headers, so tests can check what reached it.
import { createServer } from "node:http";
import { deflateSync } from "node:zlib";

function crc32(bytes) {
  let crc = ~0;
  for (const byte of bytes) {
    crc ^= byte;
    for (let bit = 0; bit < 8; bit += 1) crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
  }
  return ~crc >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, "ascii");
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

/** A solid-colour RGB PNG of the given size. */
export function solidPng(width, height, [red, green, blue]) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const row = Buffer.alloc(1 + width * 3);
  for (let x = 0; x < width; x += 1) row.set([red, green, blue], 1 + x * 3);
  const raw = Buffer.concat(Array.from({ length: height }, () => row));
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(raw)),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

export const svgPicture = Buffer.from(
  '<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><rect width="16" height="16" fill="#0a0"/></svg>',
);

/**
 * A PNG whose header and size read well but whose image data is damaged: an
 * image element loads it, only a full decode finds the fault.
 */
export function damagedPng() {
  const png = solidPng(8, 8, [60, 60, 60]);
  const data = png.indexOf("IDAT") + 4;
  for (let index = data + 2; index < data + 10; index += 1) png[index] ^= 0x5a;
  return png;
}

const oversizeBytes = 10 * 1024 * 1024 + 64 * 1024;

/**
 * Starts the fake on 127.0.0.1. Paths: /png, /png/<r>-<g>-<b>, /png-damaged, /svg, /html,
 * /empty, /huge (chunked, no length, over 10 MiB), /stall (headers, then
 * nothing), /notfound. Returns { origin, host, requests, close() }.
 */
export async function startImageServer({ allowOrigin = "*" } = {}) {
  const requests = [];
  const stalled = new Set();
  const server = createServer((request, response) => {
    requests.push({ path: request.url, headers: { ...request.headers } });
    const common = {
      "Access-Control-Allow-Origin": allowOrigin,
      "Set-Cookie": "fake-session=secret; Path=/; SameSite=None",
      "Cache-Control": "no-store",
    };
    const send = (type, body) => {
      response.writeHead(200, { ...common, "Content-Type": type, "Content-Length": body.length });
      response.end(body);
    };
    const colour = /^\/png\/(\d+)-(\d+)-(\d+)/.exec(request.url ?? "");
    if (colour) return send("image/png", solidPng(8, 8, colour.slice(1).map(Number)));
    switch ((request.url ?? "").split("?")[0]) {
      case "/png":
        return send("image/png; charset=binary", solidPng(8, 8, [200, 40, 40]));
      case "/png-damaged":
        return send("image/png", damagedPng());
      case "/svg":
        return send("image/svg+xml", svgPicture);
      case "/html":
        return send("text/html", Buffer.from("<html><body>not a picture</body></html>"));
      case "/empty":
        return send("image/png", Buffer.alloc(0));
      case "/huge": {
        response.writeHead(200, { ...common, "Content-Type": "image/png" });
        const piece = Buffer.alloc(256 * 1024, 7);
        let sent = 0;
        const pump = () => {
          while (sent < oversizeBytes * 2) {
            sent += piece.length;
            if (!response.write(piece)) return response.once("drain", pump);
          }
          response.end();
        };
        response.on("close", () => (sent = Infinity));
        return pump();
      }
      case "/stall":
        response.writeHead(200, { ...common, "Content-Type": "image/png" });
        response.write(solidPng(8, 8, [1, 2, 3]).subarray(0, 20));
        stalled.add(response);
        response.on("close", () => stalled.delete(response));
        return undefined;
      default:
        response.writeHead(404, common);
        return response.end();
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  return {
    origin: `http://127.0.0.1:${port}`,
    host: `127.0.0.1:${port}`,
    requests,
    /** Whether a stalled answer is still open (the page never gave up on it). */
    stalledOpen: () => stalled.size,
    close: () =>
      new Promise((resolve) => {
        for (const response of stalled) response.destroy();
        server.closeAllConnections?.();
        server.close(resolve);
      }),
  };
}
