// Fakes for the AI runtime worker on 127.0.0.1, each recording what it got:
// websites for the AI Browser (a permitted one, a read-only one whose page
// tries a script, a self-submitting form and a POST beacon, an unlisted one,
// and redirects towards the unlisted one), a Bitcoin Rozi JSON-RPC node and
// the inscription service's plan endpoint.
"use strict";
const http = require("node:http");

function listen(handler) {
  return new Promise((resolve) => {
    const requests = [];
    const server = http.createServer((req, res) => {
      const chunks = [];
      req.on("data", (chunk) => chunks.push(chunk));
      req.on("end", () => {
        const body = Buffer.concat(chunks).toString("utf8");
        requests.push({ method: req.method, url: req.url, headers: req.headers, body });
        handler(req, res, body);
      });
    });
    server.listen(0, "127.0.0.1", () => {
      const origin = `http://127.0.0.1:${server.address().port}`;
      resolve({
        origin,
        requests,
        paths: () => requests.map((request) => `${request.method} ${request.url}`),
        close: () => new Promise((done) => { server.closeAllConnections(); server.close(() => done()); }),
      });
    });
  });
}

const page = (title, body) => `<!doctype html><html><head><title>${title}</title></head><body>${body}</body></html>`;

// The unlisted site answers everything: a request that reaches it is a leak.
async function startWebsites() {
  const unlisted = await listen((req, res) => {
    res.writeHead(200, { "content-type": "text/html" });
    res.end(page("Unlisted", "<h1>Unlisted</h1>"));
  });
  const readOnly = await listen((req, res) => {
    res.writeHead(200, { "content-type": "text/html" });
    if (req.url === "/") {
      res.end(
        page(
          "Read Only Site",
          `<h1>Read only</h1><a href="/next">Next page</a>
           <form id="f" method="post" action="/submitted"><input name="q" aria-label="Query" value="x"><button>Send</button></form>
           <script>
             fetch("/script-ran");
             navigator.sendBeacon("/beacon", "data");
             document.getElementById("f").submit();
           </script>`,
        ),
      );
    } else {
      res.end(page("Next", "<h1>Next</h1>"));
    }
  });
  const permitted = await listen((req, res) => {
    if (req.url === "/to-unlisted") {
      res.writeHead(302, { location: `${unlisted.origin}/via-redirect` });
      return res.end();
    }
    if (req.url === "/hop") {
      res.writeHead(302, { location: "/to-unlisted" });
      return res.end();
    }
    if (req.url === "/same-site") {
      res.writeHead(301, { location: "/landing" });
      return res.end();
    }
    if (req.url === "/image-elsewhere") {
      res.writeHead(200, { "content-type": "text/html" });
      return res.end(page("Embeds", `<img src="${unlisted.origin}/pixel.png"><h1>Embeds</h1>`));
    }
    res.writeHead(200, { "content-type": "text/html" });
    res.end(page("Fake Site", `<h1>Hello</h1><label>Name <input name="n"></label><script>fetch("/script-ran")</script>`));
  });
  return {
    permitted,
    readOnly,
    unlisted,
    close: () => Promise.all([permitted.close(), readOnly.close(), unlisted.close()]),
  };
}

const roziMethods = {
  getblockchaininfo: () => ({ chain: "main", blocks: 840000 }),
  getnetworkinfo: () => ({ version: 270000 }),
  getmempoolinfo: () => ({ size: 12 }),
  getblockcount: () => 840000,
  getblockhash: ([height]) => `hash-${height}`,
  getblock: ([hash, verbosity]) => ({ hash, verbosity }),
  getrawtransaction: ([txid]) => ({ txid }),
  gettxout: ([txid, vout]) => ({ txid, vout }),
  estimatesmartfee: ([blocks]) => ({ feerate: 0.0001, blocks }),
};

// A JSON-RPC node with basic auth; the methods "stall" and "oversize" and
// the status "fail" drive its failures through the method name it records.
async function startRoziNode({ user = "rozi", password = "rozi-secret" } = {}) {
  const expected = "Basic " + Buffer.from(`${user}:${password}`).toString("base64");
  const node = await listen((req, res, body) => {
    if (req.headers.authorization !== expected) {
      res.writeHead(401);
      return res.end();
    }
    const call = JSON.parse(body);
    const method = node.mode ?? call.method;
    if (method === "stall") return; // never answers
    if (method === "fail") {
      res.writeHead(500, { "content-type": "application/json" });
      return res.end(JSON.stringify({ result: null, error: { code: -5, message: "Block not found" }, id: call.id }));
    }
    if (method === "oversize") {
      res.writeHead(200, { "content-type": "application/json" });
      return res.end(JSON.stringify({ result: "x".repeat(3_100_000), error: null, id: call.id }));
    }
    const answer = roziMethods[call.method];
    res.writeHead(200, { "content-type": "application/json" });
    res.end(JSON.stringify({ result: answer ? answer(call.params) : null, error: null, id: call.id }));
  });
  return node;
}

// The inscription service: POST /api/inscribe/plan answers a plan echoing
// what it got.
async function startInscriptionService() {
  return listen((req, res, body) => {
    if (req.method === "POST" && req.url === "/api/inscribe/plan") {
      res.writeHead(200, { "content-type": "application/json" });
      return res.end(JSON.stringify({ plan: { feeSats: 1234 }, received: JSON.parse(body) }));
    }
    res.writeHead(404, { "content-type": "application/json" });
    res.end(JSON.stringify({ error: "not found" }));
  });
}

module.exports = { startWebsites, startRoziNode, startInscriptionService };
