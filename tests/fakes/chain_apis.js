// A fake of the chain APIs on one loopback port: the Alchemy NFT v3 owner
// listing, TRONSCAN holdings and contract pages, a Helius DAS JSON-RPC
// endpoint, the Hiro holdings and metadata paths and an IPFS gateway picture.
// It sends the CORS headers the real services send (the page fetches Helius,
// Hiro and the gateway itself) and records every request with its headers.
import { createServer } from "node:http";
import { solidPng } from "./image_server.js";

/**
 * `fake.data` (settable after start, when the data needs the base address) holds what the fake serves: `alchemy` (owner → list of Alchemy
 * entries, served `pageSize` per page with cursors "p2", "p3", ...),
 * `tron` (owner → {holdings, contracts: contract → entries}), `solana`
 * (owner → DAS assets), `stacks` (principal → holdings).
 */
export async function startChainApis(initial = {}) {
  const requests = [];
  const fake = { data: initial };
  const picture = solidPng(4, 4, [200, 40, 40]);
  const server = createServer((request, response) => {
    let body = "";
    request.on("data", (chunk) => (body += chunk));
    request.on("end", () => {
      const url = new URL(request.url, "http://127.0.0.1");
      const { data } = fake;
      requests.push({ method: request.method, path: url.pathname, query: Object.fromEntries(url.searchParams), headers: request.headers, body });
      const cors = {
        "Access-Control-Allow-Origin": "*",
        "Access-Control-Allow-Headers": "Content-Type, Authorization",
        "Access-Control-Allow-Methods": "GET, POST, OPTIONS",
      };
      const json = (value, status = 200) => {
        response.writeHead(status, { ...cors, "Content-Type": "application/json" });
        response.end(JSON.stringify(value));
      };
      if (request.method === "OPTIONS") {
        response.writeHead(204, cors);
        response.end();
        return;
      }
      // Alchemy NFT v3: /nft/v3/<key>/getNFTsForOwner
      const alchemy = /^\/nft\/v3\/[^/]+\/getNFTsForOwner$/.exec(url.pathname);
      if (alchemy) {
        const all = data.alchemy?.[url.searchParams.get("owner")?.toLowerCase()] ?? [];
        const size = Number(url.searchParams.get("pageSize") ?? 100);
        const page = Number((url.searchParams.get("pageKey") ?? "p1").slice(1));
        const ownedNfts = all.slice((page - 1) * size, page * size);
        const answer = { ownedNfts, totalCount: all.length };
        if (page * size < all.length) answer.pageKey = `p${page + 1}`;
        json(answer);
        return;
      }
      if (url.pathname === "/api/account/tokens") {
        const holdings = data.tron?.[url.searchParams.get("address")]?.holdings ?? [];
        json({ code: 200, total: holdings.length, data: holdings });
        return;
      }
      if (url.pathname === "/api/trc721/token") {
        const owner = url.searchParams.get("ownerAddress");
        const entries = data.tron?.[owner]?.contracts?.[url.searchParams.get("contract")] ?? [];
        json({ code: 200, total: entries.length, data: entries });
        return;
      }
      if (url.pathname === "/extended/v1/tokens/nft/holdings") {
        const all = data.stacks?.[url.searchParams.get("principal")] ?? [];
        const offset = Number(url.searchParams.get("offset"));
        const limit = Number(url.searchParams.get("limit"));
        json({ limit, offset, total: all.length, results: all.slice(offset, offset + limit) });
        return;
      }
      if (url.pathname.startsWith("/metadata/v1/nft/")) {
        json({ token_uri: "ipfs://meta/1.json", metadata: { name: "Enriched", image: "ipfs://picture.png" } });
        return;
      }
      if (url.pathname.startsWith("/ipfs/")) {
        response.writeHead(200, { ...cors, "Content-Type": "image/png", "Content-Length": picture.length });
        response.end(picture);
        return;
      }
      if (request.method === "POST" && url.pathname === "/") {
        let call;
        try {
          call = JSON.parse(body);
        } catch {
          json({ jsonrpc: "2.0", error: { code: -32700, message: "Parse error" } }, 400);
          return;
        }
        if (call.method === "getAssetsByOwner") {
          const all = data.solana?.[call.params.ownerAddress] ?? [];
          const { page, limit } = call.params;
          json({ jsonrpc: "2.0", id: call.id, result: { total: all.length, limit, page, items: all.slice((page - 1) * limit, page * limit) } });
          return;
        }
        json({ jsonrpc: "2.0", id: call.id, error: { code: -32601, message: "Method not found" } });
        return;
      }
      json({ error: "not found" }, 404);
    });
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const base = `http://127.0.0.1:${server.address().port}`;
  return Object.assign(fake, {
    base,
    requests,
    close: () => new Promise((resolve) => server.close(resolve)),
  });
}
