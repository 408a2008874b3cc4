// The assistant's agent wallet and Currency Bridge tools through the real
// program: the user installs Zantro AI, saves an OpenAI connection against the
// model fake on 127.0.0.1, grants the tools on the Permissions page and asks
// in the AI Terminal. The scripted model calls the tools; checked is what the
// page sent back to the model: the wallets on disk and a Phantom balance read
// from a fake Solana endpoint, and the quotes of the exchange-rate service the
// user configured (cached and refreshed from a fake CoinGecko).
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { startCoinGeckoFake } from "../fakes/coingecko_fake.js";
import { RESPONSES, messageItem, responsesReply, startModelApiFake } from "../fakes/model_api_fake.js";
import { nodeBin } from "./agent_wallet_walk.js";
import { makeDataHome, removeDataHome, startProgram } from "./webdriver.js";
import { installZantroAi, menuButton, menuEntry, saveOpenAi, textShown, workspaceReady } from "./zantro_ai_setup.js";

const MODEL = "gpt-e2e";
const XVERSE_ID = "11111111-2222-4333-8444-555555555555";
const PHANTOM_ID = "aaaaaaaa-bbbb-4ccc-9ddd-eeeeeeeeeeee";
const SOLANA_ADDRESS = "7EcDhSYGxXyscszYEp35KHN8vvw3svAuLKTzXwCFLtV";
const terminal = "//form[contains(@class,'zantro-ai-terminal')]";

/** Starts a data home, the model fake and the program with Zantro AI installed and OpenAI connected. */
async function connectedProgram(t, endpoints, env = {}) {
  const dataHome = makeDataHome();
  const model = await startModelApiFake();
  model.route(RESPONSES, { body: responsesReply([messageItem("OK")]) });
  const file = join(dataHome, "endpoints.json");
  writeFileSync(file, JSON.stringify({ ...endpoints, openai: model.baseUrl }));
  mkdirSync(join(dataHome, "config"), { recursive: true });
  const session = await startProgram({
    dataHome,
    env: { ZANTRO_ENDPOINTS_FILE: file, XDG_CONFIG_HOME: join(dataHome, "config"), XDG_CACHE_HOME: join(dataHome, "cache"), ...env },
  });
  t.after(async () => {
    await session.close();
    await model.close();
    removeDataHome(dataHome);
  });
  await session.waitFor(workspaceReady);
  await installZantroAi(session);
  await session.waitFor("return !document.querySelector('.zantro-plugin-manager') && !document.querySelector('[role=dialog]')");
  await saveOpenAi(session, MODEL, "sk-e2e-wallet-currency-7731");
  return { dataHome, model, session };
}

/** Tools › AI Settings › Permissions: ticks each "<label> <access>" box and applies. */
async function grant(session, boxes) {
  await session.click(menuButton("Tools"));
  await session.click(menuEntry("AI Settings"));
  await session.waitFor("return document.querySelector('[role=tablist][aria-label=\"AI settings pages\"]') !== null");
  await session.click("//button[@role='tab' and .='Permissions']");
  for (const box of boxes) {
    const css = `input[aria-label='${box}']`;
    await session.waitFor(`return document.querySelector("${css}") && !document.querySelector("${css}").disabled`);
    await session.clickCss(css);
  }
  await session.click("//button[normalize-space()='Apply']");
  await session.waitFor(textShown("Permissions saved for this provider and model."));
}

/** Tools › AI Terminal, then asks and waits for the model's closing answer. */
async function ask(session, prompt, answer) {
  const open = await session.execute("return !!document.querySelector('textarea[aria-label=\"Ask Zantro AI\"]')");
  if (!open) {
    await session.click(menuButton("Tools"));
    await session.click(menuEntry("AI Terminal"));
  }
  await session.waitFor("return !!document.querySelector('textarea[aria-label=\"Ask Zantro AI\"]:not([disabled])')");
  await session.type("//textarea[@aria-label='Ask Zantro AI']", prompt);
  await session.click(`${terminal}//button[.='Send']`);
  await session.waitFor(textShown(answer));
}

function plantWallet(dataHome, record) {
  const folder = join(dataHome, "com.vorlix.zantro", "AgentWallets", record.id);
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, "wallet.json"), JSON.stringify(record));
}

test("the assistant lists the agent wallets and refreshes a Phantom balance", async (t) => {
  // The Solana endpoint answers 1.5 SOL in lamports.
  const rpc = [];
  const solana = createServer((req, res) => {
    let body = "";
    req.on("data", (chunk) => (body += chunk));
    req.on("end", () => {
      rpc.push(JSON.parse(body));
      res.writeHead(200, { "Content-Type": "application/json" });
      res.end('{"jsonrpc":"2.0","result":{"context":{"slot":7},"value":1500000000},"id":1}');
    });
  });
  await new Promise((resolve) => solana.listen(0, "127.0.0.1", resolve));
  t.after(() => {
    solana.closeAllConnections();
    return new Promise((resolve) => solana.close(resolve));
  });
  const { dataHome, model, session } = await connectedProgram(
    t,
    { "solana-rpc": `http://127.0.0.1:${solana.address().port}` },
    { PATH: `${nodeBin}:${process.env.PATH}` },
  );
  const base = { balance: null, balanceUpdatedAt: null, ordinalsAddress: null };
  plantWallet(dataHome, {
    ...base,
    id: XVERSE_ID,
    name: "Vault",
    provider: "xverse",
    network: "bitcoin-mainnet",
    createdAt: 1_700_000_000,
    status: "initializing",
    paymentAddress: null,
    notice: "Setup is incomplete. Use Retry setup to recover this wallet.",
  });
  plantWallet(dataHome, {
    ...base,
    id: PHANTOM_ID,
    name: "Phantom Agent",
    provider: "phantom",
    network: "solana-mainnet",
    createdAt: 1_700_000_100,
    status: "ready",
    paymentAddress: SOLANA_ADDRESS,
    notice: "Phantom connected.",
  });
  await grant(session, ["Read Agent Wallets read", "Read Agent Wallet Balance read"]);

  model.script({
    steps: [
      { call: "agent_wallet_list", arguments: {} },
      { call: "agent_wallet_balance", arguments: { walletId: PHANTOM_ID } },
      { text: "Your wallets are listed." },
    ],
  });
  await ask(session, "Which agent wallets do I have, and what does the Phantom one hold?", "Your wallets are listed.");

  const [list, balance] = model.toolOutputs.map((entry) => entry.parsed);
  assert.equal(list.ok, true, JSON.stringify(list));
  assert.deepEqual(
    list.result.wallets.map((wallet) => [wallet.walletId, wallet.name, wallet.provider, wallet.status, wallet.paymentAddress]),
    [
      [XVERSE_ID, "Vault", "xverse", "initializing", null],
      [PHANTOM_ID, "Phantom Agent", "phantom", "ready", SOLANA_ADDRESS],
    ],
  );
  assert.match(list.result.note, /^Wallet creation and recovery backups are user-only\./);

  assert.equal(balance.ok, true, JSON.stringify(balance));
  assert.equal(balance.result.walletId, PHANTOM_ID);
  assert.equal(balance.result.refreshed, true);
  assert.deepEqual(balance.result.balance, { tokens: [{ amount: "1.5", symbol: "SOL" }] });
  assert.equal(balance.result.units, "token amounts");
  assert.equal(rpc.length, 1);
  // The Activity lines the user sees for the two calls.
  await session.click("//details[contains(@class,'zantro-ai-terminal-activity')]/summary");
  const activity = await session.execute("return document.querySelector('.zantro-ai-terminal-activity').innerText");
  assert.equal(activity.split("Read Agent Wallet data.").length - 1, 2, activity);
});

test("the assistant reads and refreshes the exchange rates the user configured", async (t) => {
  const coingecko = await startCoinGeckoFake();
  t.after(() => coingecko.close());
  const { model, session } = await connectedProgram(t, { coingecko: coingecko.base });
  await grant(session, ["Read Bridge Status read", "Read Currency Quotes read"]);

  // Settings › Exchange Rates / APIs: a first refresh fills the cache from CoinGecko.
  const openRates = async () => {
    await session.click(menuButton("Settings"));
    await session.click(menuEntry("Exchange Rates / APIs"));
    await session.waitFor("return document.querySelector('[role=dialog][aria-label=\"Exchange Rates / APIs\"]') !== null");
  };
  await openRates();
  await session.click("//button[normalize-space()='Refresh Now']");
  await session.waitFor("return (localStorage.getItem('vorlix:currency:cache:v1') || '').includes('90000')");
  await session.click("//button[@aria-label='Close']");

  // A refresh asked by the assistant goes to the configured provider.
  model.script({
    steps: [{ call: "currency_quotes", arguments: { coinIds: ["ethereum"], fiat: "usd", mode: "refresh" } }, { text: "Ethereum quoted." }],
  });
  const before = coingecko.requests.length;
  await ask(session, "What is ETH in dollars right now?", "Ethereum quoted.");
  const [refreshed] = model.toolOutputs.map((entry) => entry.parsed);
  assert.equal(refreshed.ok, true, JSON.stringify(refreshed));
  assert.deepEqual(
    refreshed.result.quotes.map(({ coinId, currency, price, provider, refreshed: fresh }) => [coinId, currency, price, provider, fresh]),
    [["ethereum", "USD", 3500, "coingecko", true]],
  );
  assert.deepEqual(
    coingecko.requests.slice(before).map((request) => [request.path, request.query.ids]),
    [["/api/v3/simple/price", "ethereum"]],
  );

  // The user then switches to a custom provider; the cached EUR quote stays readable.
  await openRates();
  await session.execute(
    "const select = [...document.querySelectorAll('label')].find((l) => l.textContent.startsWith('Rate provider')).querySelector('select');" +
      "const set = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set; set.call(select, 'custom');" +
      "select.dispatchEvent(new Event('change', { bubbles: true }));",
  );
  await session.type("//label[contains(., 'Custom API URL')]//input", "https://rates.invalid/latest");
  await session.click("//button[@aria-label='Close']");
  model.script({
    steps: [
      { call: "zantro_bridge_status", arguments: {} },
      { call: "currency_quotes", arguments: { coinIds: ["bitcoin", "dogecoin"], fiat: "eur", mode: "cached" } },
      { text: "Bitcoin quoted." },
    ],
  });
  await ask(session, "Which rate provider is set, and what was BTC in euros?", "Bitcoin quoted.");
  const [status, cached] = model.toolOutputs.slice(1).map((entry) => entry.parsed);
  assert.deepEqual(status.result.currency, { provider: "custom", quoteCurrencies: ["eur", "usd"] });
  assert.equal(cached.ok, true, JSON.stringify(cached));
  const [quote] = cached.result.quotes;
  assert.deepEqual([quote.coinId, quote.currency, quote.price, quote.provider, quote.refreshed], ["bitcoin", "EUR", 90000, "coingecko", false]);
  assert.equal(typeof quote.fetchedAt, "number");
  assert.deepEqual(cached.result.missing, ["dogecoin"]);
});
