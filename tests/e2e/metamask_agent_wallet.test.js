// The MetaMask agent wallet through the real program: the runtime installed by
// real npm from a fake registry on 127.0.0.1, the stand-in CLI run by the real
// adapter under Node.js 22, a recording opener on PATH; sign in, set up in
// Guard mode, add the server wallet and refresh its network balances.
import { test } from "node:test";
import assert from "node:assert/strict";
import { chmodSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startNpmRegistry } from "../fakes/npm_registry.js";
import { makeDataHome, removeDataHome, startProgram } from "./webdriver.js";
import {
  FRAME, PANEL, SETTINGS, count, fixtures, floatPanel, installZantroAi, nodeBin, npmEnvironment, text, waitText,
} from "./agent_wallet_walk.js";

const TOKEN = "cliToken-e2e-7f3a:cliRefresh-e2e-91bc";
const ADDRESS = "0xAbCdEf0123456789abcdef0123456789ABCDEF01";
const LOGIN = "https://signin.example/agentic/login?session=abc&state=q%2Bz";
const SETUP = "//section[@aria-label='MetaMask Agent Wallet setup']";
const enabled = (label) => `${SETUP}//button[.='${label}' and not(@disabled)]`;

/** Every file under `dir` whose bytes contain `needle`. */
function filesHolding(dir, needle) {
  const found = [];
  for (const entry of readdirSync(dir, { recursive: true, withFileTypes: true })) {
    if (!entry.isFile()) continue;
    const path = join(entry.parentPath, entry.name);
    try {
      if (readFileSync(path).includes(needle)) found.push(path);
    } catch {}
  }
  return found;
}

test("MetaMask: sign in, Guard set-up, add to Zantro, refresh the network balances", async (t) => {
  const dataHome = makeDataHome();
  // The stand-in CLI's own state (it holds the expected token) lies outside the data folder.
  const outside = mkdtempSync(join(tmpdir(), "zantro-metamask-"));
  const registry = await startNpmRegistry([
    {
      name: "@metamask/agent-wallet",
      version: "8.0.0",
      files: { "dist/index.js": readFileSync(join(fixtures, "metamask-cli", "index.js"), "utf8") },
    },
  ]);
  t.after(async () => {
    await registry.close();
    rmSync(outside, { recursive: true, force: true });
    removeDataHome(dataHome);
  });
  const fake = join(outside, "fake");
  mkdirSync(fake);
  writeFileSync(
    join(fake, "config.json"),
    JSON.stringify({
      token: TOKEN,
      loginUrl: LOGIN,
      wallets: [{ address: ADDRESS, name: "Trading", tradingMode: "guard" }],
      balance: {
        chains: [
          { chainId: "eip155:1", tokens: [{ token: "ETH", amount: "1.25", assetId: "eip155:1/slip44:60" }] },
          { chainId: "8453", tokens: [{ token: "USDC", amount: "12.5", assetId: "eip155:8453/erc20:0x833589fcd6edb6e08f4c7c32d4f71b54bda02913" }] },
        ],
        unprocessedNetworks: [],
      },
    }),
  );
  const bin = join(outside, "bin");
  mkdirSync(bin);
  const opened = join(outside, "opened.txt");
  writeFileSync(join(bin, "xdg-open"), `#!/bin/sh\nprintf '%s\\n' "$@" >> '${opened}'\n`);
  chmodSync(join(bin, "xdg-open"), 0o755);
  const endpoints = join(outside, "endpoints.json");
  writeFileSync(endpoints, JSON.stringify({ "npm-registry": registry.url, "metamask-sign-in": "https://signin.example" }));
  mkdirSync(join(dataHome, "config"), { recursive: true });

  const session = await startProgram({
    dataHome,
    env: {
      PATH: `${bin}:${nodeBin}:${process.env.PATH}`,
      XDG_CONFIG_HOME: join(dataHome, "config"),
      ZANTRO_ENDPOINTS_FILE: endpoints,
      ZANTRO_FAKE_METAMASK: fake,
      ...npmEnvironment(outside),
    },
  });
  try {
    await session.waitFor(FRAME);
    await installZantroAi(session);
    await waitText(session, PANEL, "No Agent Wallets yet");
    await session.click(`${PANEL}//button[.='Create a wallet']`);
    await waitText(session, SETTINGS, "Choose a wallet");
    await session.click(`${SETTINGS}//button[strong[.='MetaMask Agent Wallet']]`);

    // The first status read installs the runtime with real npm, the panel busy meanwhile.
    assert.equal(await session.execute(count(`${SETUP}//button[.='Open MetaMask Sign-In' and @disabled]`)), 1);
    await session.waitFor(`return ${count(enabled("Open MetaMask Sign-In")).slice(7)} === 1`);
    assert.ok(registry.requests.includes("/@metamask/agent-wallet/-/agent-wallet-8.0.0.tgz"), registry.requests.join(" "));

    // The sign-in page goes to the opener exactly as the CLI gave it.
    await session.click(enabled("Open MetaMask Sign-In"));
    await session.waitFor(`return ${count(enabled("Open MetaMask Sign-In")).slice(7)} === 1`);
    assert.equal(readFileSync(opened, "utf8"), `${LOGIN}\n`);

    // A token pasted with spaces around it; the field is emptied at once.
    await session.type(`${SETUP}//input[@type='password']`, `  ${TOKEN}  `);
    await session.click(enabled("Connect MetaMask"));
    await waitText(session, SETUP, "MetaMask signed in · Setup required", 60_000);
    assert.equal(await session.execute(count(`${SETUP}//input`)), 0);

    await session.click(enabled("Set up Agent Wallet · Guard"));
    await waitText(session, SETUP, "MetaMask signed in · Initialized", 60_000);
    await waitText(session, SETUP, "Provider mode: guard");
    assert.match(await session.execute(text(`${SETUP}//div[contains(@class,'zantro-wallet-summary')]`)), new RegExp(ADDRESS));

    // Added: the settings list shows it and the AI Wallet panel has it selected.
    await session.click(enabled("Add to Zantro"));
    await waitText(session, `${SETTINGS}//button[contains(@class,'zantro-wallet-card')]`, "MetaMask Agent Wallet · Ethereum / EVM", 60_000);
    await waitText(session, PANEL, "EVM network balances");
    await waitText(session, PANEL, "Ethereum / EVM");

    await floatPanel(session);
    await session.click(`${PANEL}//button[@aria-label='Refresh wallet balance']`);
    await waitText(session, PANEL, "12.5 USDC", 60_000);
    const networks = await session.execute(
      `return [...document.querySelectorAll("section[aria-label='AI Wallet'] .zantro-wallet-network")].map((row) => row.textContent)`,
    );
    assert.deepEqual(networks, ["Ethereum1.25 ETH", "Base12.5 USDC"]);
    await waitText(session, `${PANEL}//button[@aria-label='Copy EVM address']`, "1.25 ETH");

    // The token reached the CLI, and nothing of it is in the data folder or the program's output.
    const log = readFileSync(join(fake, "log.jsonl"), "utf8").trim().split("\n").map((line) => JSON.parse(line));
    assert.ok(log.some((run) => run.words[0] === "login" && run.tokenMatched && run.env === "prod"));
    assert.ok(log.every((run) => !run.argv.some((arg) => arg.includes(TOKEN))));
    assert.deepEqual(filesHolding(dataHome, TOKEN), []);
    assert.ok(!session.output().includes(TOKEN));
  } catch (error) {
    if (process.env.ZANTRO_E2E_SHOT) writeFileSync(process.env.ZANTRO_E2E_SHOT, await session.screenshot().catch(() => Buffer.alloc(0)));
    error.message += `\n--- program output ---\n${session.output().slice(-4000)}`;
    throw error;
  } finally {
    await session.close();
  }
});
