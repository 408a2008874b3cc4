// A bulk batch of 100 text lines (380,000 bytes) from "Prepare inscription"
// to the built job through the page's session (items, JSON and multipart
// bodies, base64, the reply checks with the PSBT decoded), each request
// posted to the fake inscription service program on 127.0.0.1, against the
// same three requests sent with curl to the same fake in the same run. The
// back end's own proxy cost is build/bench/inscribe_bench's. The fake builds
// no real PSBT, so the session is handed a matching build reply after the
// fake has answered commit/build.
// Run by hand, from the repository root, after the build:
//   web/node_modules/.bin/vitest bench --run --root . --config web/vite.config.ts bench/inscription_prepare.bench.ts
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, writeFileSync } from "node:fs";
import { request } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { afterAll, bench, describe } from "vitest";
import { installFakeShell } from "../web/src/zantro/testing/fakeShell";
import { browserWallet, buildReply, ordinalsAddress } from "../web/src/zantro/plugins/inscribe/inscribeFixtures";
import { builtInSessionOptions, createInscribeSession } from "../web/src/zantro/plugins/inscribe/inscribeSession";

const fake = spawn(join(process.cwd(), "build", "fakes", "zantro-fake-inscribe"), [], { stdio: ["pipe", "pipe", "inherit"] });
const origin: string = JSON.parse(
  await new Promise<string>((resolve) => createInterface({ input: fake.stdout! }).once("line", resolve)),
).inscriptions;
afterAll(() => {
  fake.kill("SIGTERM");
});

function post(path: string, body: Buffer, contentType: string): Promise<{ status: number; data: unknown }> {
  return new Promise((resolve, reject) => {
    const sent = request(`${origin}${path}`, { method: "POST", headers: { "Content-Type": contentType, Accept: "application/json" } }, (reply) => {
      const chunks: Buffer[] = [];
      reply.on("data", (chunk: Buffer) => chunks.push(chunk));
      reply.on("end", () => resolve({ status: reply.statusCode ?? 0, data: JSON.parse(Buffer.concat(chunks).toString() || "null") }));
    });
    sent.on("error", reject);
    sent.end(body);
  });
}

const build = buildReply({ count: 100 });
installFakeShell({
  zantro_inscribe_request: async (args) => {
    const endpoint = String(args.endpoint);
    const reply = await post(`/api/inscribe/${endpoint}`, Buffer.from(String(args.body), "base64"), String(args.contentType));
    return endpoint === "commit/build" ? { status: 200, data: build } : reply;
  },
});

// 100 lines of 3,799 characters and their line breaks: 380,000 bytes of text.
const text = Array.from({ length: 100 }, (_, i) => String(i % 10).repeat(3799)).join("\n");

// The same three bodies for curl, written once.
const folder = mkdtempSync(join(tmpdir(), "zantro-prepare-bench-"));
const items = Array.from({ length: 100 }, () => ({ size: 3799, contentType: "text/plain;charset=utf-8" }));
writeFileSync(join(folder, "plan.json"), JSON.stringify({ destination: ordinalsAddress, feeRate: 1, items }));
writeFileSync(join(folder, "build.json"), JSON.stringify({ inscribeId: "0".repeat(32), paymentAddress: browserWallet.paymentAddress, paymentPublicKey: browserWallet.paymentPublicKey }));
for (let i = 0; i < 100; i++) writeFileSync(join(folder, `text-${i}.txt`), String(i % 10).repeat(3799));
const formArgs = ["-F", `destination=${ordinalsAddress}`, "-F", "feeRate=1"];
for (let i = 0; i < 100; i++) formArgs.push("-F", `content=@${join(folder, `text-${i}.txt`)};type=text/plain;charset=utf-8`);
const curl = (args: string[]) => execFileSync("curl", ["-s", "-o", "/dev/null", ...args]);

describe("100-line bulk batch to the built job", () => {
  bench("session: plan, prepare, commit/build", async () => {
    const session = createInscribeSession({ ...builtInSessionOptions, store: { load: () => null, save: () => {}, remove: () => {} } });
    session.setState({ wallet: browserWallet, destination: ordinalsAddress, tab: "text", mode: "bulk", text });
    await session.prepare();
    if (!session.getState().job?.build) throw new Error("no build");
  });
  bench("curl: the same three requests", () => {
    const json = ["-H", "Content-Type: application/json", "-H", "Accept: application/json"];
    curl([...json, "--data-binary", `@${join(folder, "plan.json")}`, `${origin}/api/inscribe/plan`]);
    curl([...formArgs, `${origin}/api/inscribe/prepare`]);
    curl([...json, "--data-binary", `@${join(folder, "build.json")}`, `${origin}/api/inscribe/commit/build`]);
  });
});
