// A fake of the CoinGecko API the page calls itself: GET /api/v3/coins/list
// and GET /api/v3/simple/price (form-encoded ids and vs_currencies), answered
// with a CORS header like the public API. Records every request; `mode`
// makes the price route answer 500, non-JSON text, zero prices or hang.
import { createServer } from "node:http";

export async function startCoinGeckoFake() {
  const requests = [];
  const fake = {
    requests,
    /** "ok" | "status500" | "notJson" | "zero" | "hang" */
    mode: "ok",
    catalogMode: "ok",
    prices: { bitcoin: { eur: 90000, usd: 100000 }, ethereum: { eur: 3000, usd: 3500 }, solana: { eur: 150, usd: 200 } },
    catalog: [
      { id: "bitcoin", symbol: "btc", name: "Bitcoin" },
      { id: "sol", symbol: "sol", name: "Sol token" },
      { id: "solana", symbol: "sol", name: "Solana" },
      { id: "wrapped-solana", symbol: "wsol", name: "Wrapped Solana" },
    ],
    base: "",
    close: () => new Promise((resolve) => server.close(resolve)),
  };
  const hanging = [];
  const server = createServer((req, res) => {
    const url = new URL(req.url, "http://127.0.0.1");
    if (req.method === "OPTIONS") {
      res.writeHead(204, {
        "access-control-allow-origin": "*",
        "access-control-allow-methods": "GET",
        "access-control-allow-headers": "accept",
      });
      res.end();
      return;
    }
    requests.push({ method: req.method, path: url.pathname, query: Object.fromEntries(url.searchParams), headers: req.headers });
    const headers = { "access-control-allow-origin": "*", "content-type": "application/json" };
    const send = (status, body) => {
      res.writeHead(status, headers);
      res.end(typeof body === "string" ? body : JSON.stringify(body));
    };
    const mode = url.pathname === "/api/v3/coins/list" ? fake.catalogMode : fake.mode;
    if (mode === "hang") {
      hanging.push(res);
      return;
    }
    if (mode === "status500") return send(500, { error: "down" });
    if (mode === "notJson") return send(200, "<html>busy</html>");
    if (url.pathname === "/api/v3/coins/list") return send(200, fake.catalog);
    if (url.pathname === "/api/v3/simple/price") {
      const ids = (url.searchParams.get("ids") ?? "").split(",").filter(Boolean);
      const reply = {};
      for (const id of ids) {
        if (fake.mode === "zero") reply[id] = { eur: 0, usd: 0 };
        else if (fake.prices[id]) reply[id] = fake.prices[id];
      }
      return send(200, reply);
    }
    send(404, { error: "not found" });
  });
  server.on("close", () => hanging.forEach((res) => res.destroy()));
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  fake.base = `http://127.0.0.1:${server.address().port}`;
  const close = () =>
    new Promise((resolve) => {
      hanging.splice(0).forEach((res) => res.destroy());
      server.closeAllConnections?.();
      server.close(resolve);
    });
  fake.close = close;
  return fake;
}
