// The Phantom agent wallet through the real program: both packages installed
// by real npm from a fake registry on 127.0.0.1, the stand-in MCP server run
// by the real bridge script under Node.js 22, a fake Solana JSON-RPC endpoint;
// connect with an App ID, then refresh the SOL balance, once answered and once
// refused with 429.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startNpmRegistry } from "../fakes/npm_registry.js";
import { makeDataHome, removeDataHome, startProgram, DEADLINE_MS } from "./webdriver.js";
import {
  FRAME, PANEL, SETTINGS, count, fixtures, floatPanel, installZantroAi, nodeBin, npmEnvironment, text, waitText,
} from "./agent_wallet_walk.js";

const SOLANA = "So11111111111111111111111111111111111111112";

test("Phantom: connect with an App ID, refresh the SOL balance, keep it when the endpoint refuses", async (t) => {
  const dataHome = makeDataHome();
  const outside = mkdtempSync(join(tmpdir(), "zantro-phantom-"));
  const registry = await startNpmRegistry([
    {
      name: "@phantom/mcp-server",
      version: "1.2.10",
      files: { "dist/bin.js": readFileSync(join(fixtures, "phantom-mcp", "bin.js"), "utf8") },
    },
    { name: "@phantom/cli", version: "3.0.1", files: { "bin.js": "// cli\n" } },
  ]);
  // The Solana endpoint: the raw 64-bit lamport count, or 429 once told so.
  const rpc = { status: 200, bodies: [] };
  const solana = createServer((req, res) => {
    let body = "";
    req.on("data", (chunk) => (body += chunk));
    req.on("end", () => {
      rpc.bodies.push(body);
      if (rpc.status !== 200) return res.writeHead(rpc.status).end("Too Many Requests");
      res.writeHead(200, { "Content-Type": "application/json" });
      res.end('{"jsonrpc":"2.0","result":{"context":{"slot":7},"value":18446744073709551615},"id":1}');
    });
  });
  await new Promise((resolve) => solana.listen(0, "127.0.0.1", resolve));
  t.after(async () => {
    await registry.close();
    solana.closeAllConnections();
    await new Promise((resolve) => solana.close(resolve));
    rmSync(outside, { recursive: true, force: true });
    removeDataHome(dataHome);
  });
  const fake = join(outside, "fake");
  mkdirSync(fake);
  // A sign-in that waits a moment for the user's approval.
  writeFileSync(join(fake, "config.json"), JSON.stringify({ loginDelayMs: 2000 }));
  const endpoints = join(outside, "endpoints.json");
  writeFileSync(
    endpoints,
    JSON.stringify({ "npm-registry": registry.url, "solana-rpc": `http://127.0.0.1:${solana.address().port}` }),
  );
  mkdirSync(join(dataHome, "config"), { recursive: true });

  const session = await startProgram({
    dataHome,
    env: {
      PATH: `${nodeBin}:${process.env.PATH}`,
      XDG_CONFIG_HOME: join(dataHome, "config"),
      ZANTRO_ENDPOINTS_FILE: endpoints,
      ZANTRO_FAKE_PHANTOM: fake,
      ...npmEnvironment(outside),
    },
  });
  try {
    await session.waitFor(FRAME);
    await installZantroAi(session);
    await waitText(session, PANEL, "No Agent Wallets yet");
    await session.click(`${PANEL}//button[.='Create a wallet']`);
    await waitText(session, SETTINGS, "Choose a wallet");
    await session.click(`${SETTINGS}//button[strong[.='Phantom Agent Kit']]`);
    await waitText(session, SETTINGS, "Connect Phantom Agent Kit");

    await session.type(`${SETTINGS}//label[contains(.,'Phantom Portal App ID')]/input`, "  my-app_1  ");
    await session.click(`${SETTINGS}//button[.='Sign in with Phantom']`);
    await session.waitFor(`return ${count(`${SETTINGS}//button[.='Connecting…' and @disabled]`).slice(7)} === 1`);
    await waitText(
      session,
      `${SETTINGS}//p[@role='status']`,
      "First-time setup may take a few minutes. Complete Phantom approval in your browser.",
    );
    assert.equal(await session.execute(count(`${SETTINGS}//input[@disabled]`)), 1);

    // Approved: the list shows the wallet and the AI Wallet panel has it selected.
    await waitText(session, `${SETTINGS}//button[contains(@class,'zantro-wallet-card')]`, "Phantom · Solana Mainnet", 180_000);
    assert.match(await session.execute(text(`${SETTINGS}//button[contains(@class,'zantro-wallet-card')]`)), new RegExp(SOLANA));
    await waitText(session, PANEL, "Solana");
    const started = readFileSync(join(fake, "log.jsonl"), "utf8").split("\n").filter(Boolean).map((l) => JSON.parse(l))[0];
    assert.deepEqual(started.phantom, { PHANTOM_APP_ID: "my-app_1" });
    assert.ok(registry.requests.includes("/@phantom/mcp-server/-/mcp-server-1.2.10.tgz"));

    // A refresh shows the endpoint's amount to the last lamport.
    await floatPanel(session);
    const solRow = `${PANEL}//button[@aria-label='Copy Solana address']`;
    await session.click(`${PANEL}//button[@aria-label='Refresh wallet balance']`);
    await waitText(session, solRow, "18446744073.709551615 SOL", 60_000);
    assert.deepEqual(JSON.parse(rpc.bodies.at(-1)).params[0], SOLANA);
    assert.equal(await session.execute(count(`${PANEL}//span[contains(@class,'zantro-wallet-cached')]`)), 0);

    // Refused with 429: the amount stays, marked as cached.
    rpc.status = 429;
    await session.click(`${PANEL}//button[@aria-label='Refresh wallet balance']`);
    await session.waitFor(`return ${count(`${PANEL}//span[contains(@class,'zantro-wallet-cached') and .='Cached']`).slice(7)} === 1`, {
      timeout: DEADLINE_MS,
    });
    assert.match(await session.execute(text(solRow)), /18446744073\.709551615 SOL/);
  } catch (error) {
    if (process.env.ZANTRO_E2E_SHOT) writeFileSync(process.env.ZANTRO_E2E_SHOT, await session.screenshot().catch(() => Buffer.alloc(0)));
    error.message += `\n--- program output ---\n${session.output().slice(-4000)}`;
    throw error;
  } finally {
    await session.close();
  }
});
