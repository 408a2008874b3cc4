// An accepted Xverse import of 60,000 inscriptions (about 18 MB): from the
// start of the post to the record arriving at a page listener of the real
// program, against the same bytes posted to a bare Node `http` server that
// parses them, in the same run, rounds alternating. Needs a display:
//   xvfb-run -a -s "-screen 0 1920x1080x24" node bench/wallet_import_bench.mjs [rounds]
import { createServer, request as httpRequest } from "node:http";
import { makeDataHome, removeDataHome, startProgram } from "../tests/e2e/webdriver.js";
import { makeFakeChrome } from "../tests/e2e/bridges.js";

const rounds = Number(process.argv[2] ?? 5);
const inscriptions = Array.from({ length: 60_000 }, (_, i) => ({
  inscriptionId: `${"0123456789abcdef".repeat(4)}i${i}`,
  inscriptionNumber: String(70_000_000 + i),
  collectionName: i % 3 ? `C${i % 97}` : null,
  contentType: "image/png",
  address: "bc1qar0srrr7xfkvy5l643lydnw9re59gtzzwf5mdq",
  output: `${"fedcba9876543210".repeat(4)}:${i % 5}`,
  offset: "0",
  postage: "546",
}));
const body = JSON.stringify({
  schema: "vorlix-xverse-import",
  version: 1,
  blockchain: "bitcoin",
  walletAddress: "bc1p5d7rjq7g6rdk2yhzks9smlaqtedr4dekq08ge8ztwac72sfr9rusxg3297",
  network: "Mainnet",
  exportedAt: Date.now(),
  total: inscriptions.length,
  inscriptions,
});
console.log(`record: ${(body.length / 1e6).toFixed(1)} MB, ${inscriptions.length} inscriptions`);

// Posts the record with exactly these headers (fetch would drop Origin).
function post(address, headers) {
  return new Promise((done, fail) => {
    const outgoing = httpRequest(address, { method: "POST", headers: { ...headers, "Content-Length": Buffer.byteLength(body) } }, (answer) => {
      answer.resume();
      answer.on("end", () => done(answer.statusCode));
    });
    outgoing.on("error", fail);
    outgoing.end(body);
  });
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const dataHome = makeDataHome();
const chrome = makeFakeChrome();
const session = await startProgram({ dataHome, env: { PATH: `${chrome.folder}:${process.env.PATH}` } });
await session.waitFor("return document.readyState === 'complete'");
await session.executeAsync(
  `const done = arguments[0];
   window.__arrivals = [];
   window.__ZANTRO_SHELL__.listen('vorlix-wallet-import', (payload) =>
     window.__arrivals.push({ at: Date.now(), count: payload.inscriptions.length })).then(() => done(true));`,
);

let parsedAt = 0;
const bare = createServer((request, response) => {
  const chunks = [];
  request.on("data", (chunk) => chunks.push(chunk));
  request.on("end", () => {
    const record = JSON.parse(Buffer.concat(chunks).toString("utf8"));
    if (record.inscriptions.length === inscriptions.length) parsedAt = Date.now();
    response.end("ok");
  });
});
await new Promise((done) => bare.listen(0, "127.0.0.1", done));
const barePort = bare.address().port;

const ours = [];
const theirs = [];
for (let round = 0; round < rounds; round++) {
  const started = await session.invoke("start_wallet_import", {});
  if (!started.ok) throw new Error(started.err);
  const url = new URL((await chrome.urls(round + 1)).at(-1));
  const token = url.hash.slice(1);
  const before = Date.now();
  const status = await post(`${url.origin}/import`, {
    "Content-Type": "application/json",
    "X-Vorlix-Token": token,
    Origin: url.origin,
  });
  if (status !== 200) throw new Error(`bridge answered ${status}`);
  const arrival = await session.waitFor(`return window.__arrivals[${round}] ?? null`, { timeout: 60_000 });
  if (arrival.count !== inscriptions.length) throw new Error("the page got a different record");
  ours.push(arrival.at - before);

  const bareStart = Date.now();
  await post(`http://127.0.0.1:${barePort}/`, { "Content-Type": "application/json" });
  theirs.push(parsedAt - bareStart);
}
console.log(`import to page listener: ${ours.join(", ")} ms; median ${median(ours)} ms`);
console.log(`bare Node http + parse:  ${theirs.join(", ")} ms; median ${median(theirs)} ms`);
console.log(`ratio: ${(median(ours) / median(theirs)).toFixed(2)}`);

bare.close();
await session.close();
chrome.remove();
removeDataHome(dataHome);
