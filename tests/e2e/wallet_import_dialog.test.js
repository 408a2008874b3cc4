// The wallet import dialog through the real program against fake chain APIs:
// keys typed into Wallet Bridge / APIs, a MetaMask connection on Base whose
// NFTs load through the back end, an Xverse record shaped as sats-connect
// delivers it, a Coinbase Wallet Bitcoin address, a Solana inventory read by
// the page itself, and after a restart the TRONSCAN key still serves the
// TRON panel.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { makeDataHome, removeDataHome, startProgram } from "./webdriver.js";
import { makeFakeChrome, postToBridge } from "./bridges.js";
import { startChainApis } from "../fakes/chain_apis.js";

const FRAME = "return !!document.querySelector('main.zantro-shell') && !document.querySelector('.zantro-startup')";
const menuButton = (menu) => `//button[contains(@class,'zantro-menu-button') and .='${menu}']`;
const entry = (label) => `//div[@role='menu']//button[span[@class='zantro-menu-label' and .='${label}']]`;
const button = (name) => `//button[normalize-space()='${name}']`;
const chain = (title) => `//button[contains(@class,'wallet-import-chain')][span[.='${title}']]`;
const textShown = (text) => `return document.body.innerText.includes(${JSON.stringify(text)})`;

const BASE_KEY = "e2e-base-Qm4r7Tz";
const HELIUS_KEY = "e2e-helius-Vx93kLp";
const TRON_KEY = "e2e-tronscan-Hw52sNd";
const EVM_OWNER = "0x52908400098527886E0F7030069857D2E4169EE7";
const CONTRACT = "0x00000000000000000000000000000000000000cc";
const SOLANA_OWNER = "9xQeWvG816bUx9EPjHmaT23yvVM2ZWbrrpZb9PusVFin";
const ORDINALS = "bc1p5d7rjq7g6rdk2yhzks9smlaqtedr4dekq08ge8ztwac72sfr9rusxg3297";
const COINBASE_BTC = "bc1qar0srrr7xfkvy5l643lydnw9re59gtzzwf5mdq";
const TRON_OWNER = "TJRabPrwbZy45sbavfcjinPJC18kjpRTv8";
const TRON_CONTRACT = "TCzUYnFSwtH9bvRKGE3SRbNEn2Nt7KnkEN";
const INSCRIPTION = `${"ab".repeat(32)}i0`;

function chainData(base) {
  const nft = (n) => ({
    contract: { address: CONTRACT, name: "Fakes" },
    tokenId: String(n),
    tokenType: "ERC721",
    name: `Fake ${n}`,
    image: { cachedUrl: `${base}/ipfs/fake-${n}.png` },
  });
  const asset = (id, name) => ({
    id,
    interface: "V1_NFT",
    ownership: { owner: SOLANA_OWNER },
    content: { metadata: { name }, links: { image: `${base}/ipfs/${name}.png` } },
    compression: { compressed: name === "Compressed" },
  });
  return {
    alchemy: { [EVM_OWNER.toLowerCase()]: [1, 2, 3].map(nft) },
    solana: {
      [SOLANA_OWNER]: [
        asset("So11111111111111111111111111111111111111112", "Plain"),
        asset("AssetBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB", "Compressed"),
      ],
    },
    tron: {
      [TRON_OWNER]: {
        holdings: [{ tokenType: "trc721", tokenId: TRON_CONTRACT, tokenName: "Tron Apes" }],
        contracts: {
          [TRON_CONTRACT]: ["1", "2"].map((id) => ({ owner_address: TRON_OWNER, token_id: id, token_name: `Ape ${id}` })),
        },
      },
    },
  };
}

function filesHolding(folder, text) {
  const found = [];
  const walk = (dir) => {
    for (const name of readdirSync(dir)) {
      const path = join(dir, name);
      const info = statSync(path, { throwIfNoEntry: false });
      if (!info) continue;
      if (info.isDirectory()) walk(path);
      else if (info.isFile() && readFileSync(path).includes(text)) found.push(path);
    }
  };
  walk(folder);
  return found;
}

/** The n-th bridge address (1-based) "Chrome" was given. */
async function bridgeUrl(chrome, n) {
  for (let lines = n; ; lines += 1) {
    const urls = (await chrome.urls(lines)).filter((line) => line.startsWith("http://127.0.0.1:"));
    if (urls.length >= n) return urls[n - 1];
  }
}

// Chain buttons sit in the dialog's scrolling body; pressing one by script
// avoids the driver's view checks, and the button must be enabled.
async function chooseChain(session, title) {
  const pressed = await session.execute(
    `const found = document.evaluate(arguments[0], document, null, 9, null).singleNodeValue;
     if (!found || found.disabled) return false;
     found.click();
     return true;`,
    [chain(title)],
  );
  assert.equal(pressed, true, `chain ${title} can be chosen`);
  await session.waitFor(`return document.evaluate(${JSON.stringify(chain(title))}, document, null, 9, null).singleNodeValue?.getAttribute('aria-pressed') === 'true'`);
}

async function openWalletImport(session) {
  await session.click(menuButton("File"));
  await session.click(entry("Import from Wallet..."));
  await session.waitFor(textShown("Import a collection snapshot into Zantro."));
}

async function project(session) {
  return session.executeAsync(
    `const done = arguments[arguments.length - 1];
     const hooks = window.__ZANTRO_AUTOMATION__;
     hooks.flushProjectSaves().then(() => {
       const state = hooks.getProjectState();
       done({ sources: state.sources, items: state.items });
     }, (error) => done({ error: String(error) }));`,
  );
}

test("wallets connect, inventories load and imports are stored; the TRONSCAN key outlives a restart", async (t) => {
  const dataHome = makeDataHome();
  const fake = await startChainApis();
  Object.assign(fake, { data: chainData(fake.base) });
  const chrome = makeFakeChrome();
  t.after(async () => {
    await fake.close();
    chrome.remove();
    removeDataHome(dataHome);
  });
  const endpoints = join(dataHome, "endpoints.json");
  writeFileSync(
    endpoints,
    JSON.stringify({
      "alchemy-nft-base": fake.base,
      tronscan: fake.base,
      helius: fake.base,
      hiro: fake.base,
      "ipfs-gateway": fake.base,
      inscriptions: fake.base,
    }),
  );
  const env = {
    ZANTRO_ENDPOINTS_FILE: endpoints,
    XDG_CONFIG_HOME: join(dataHome, "config"),
    XDG_CACHE_HOME: join(dataHome, "cache"),
    PATH: `${chrome.folder}:${process.env.PATH}`,
  };

  let session = await startProgram({ dataHome, env });
  try {
    await session.waitFor(FRAME);
    // Keys go in through the settings form.
    await session.click(menuButton("Settings"));
    await session.click(entry("Wallet Bridge / APIs"));
    await session.waitFor("return !!document.evaluate(\"//label[contains(., 'Base Alchemy API Key')]//input\", document, null, 9, null).singleNodeValue");
    await session.type("//label[contains(., 'Base Alchemy API Key')]//input", BASE_KEY);
    await session.type("//div[h3='Solana']//label[contains(., 'API Key')]//input", HELIUS_KEY);
    await session.type("//div[h3='TRON']//label[contains(., 'API Key')]//input", TRON_KEY);
    await session.click(button("Save API Settings"));
    await session.waitFor(textShown("API settings saved locally."));
    await session.click("//button[@aria-label='Close']");

    // MetaMask on Base: the bridge address goes to "Chrome"; the record is posted as its page would.
    await openWalletImport(session);
    await chooseChain(session, "Base");
    await session.click(button("Import from MetaMask"));
    const metaMaskUrl = await bridgeUrl(chrome, 1);
    const record = { schema: "vorlix-metamask-import", version: 1, blockchain: "ethereum", chainId: 8453, walletAddress: EVM_OWNER, exportedAt: Date.now() };
    assert.equal(await postToBridge(metaMaskUrl, record), 200);
    await session.waitFor(textShown("Base wallet connected."));
    await session.click(button("Load NFTs"));
    await session.waitFor(textShown("Base inventory loaded: 3 NFTs."));
    const alchemy = fake.requests.filter((entry) => entry.path.endsWith("/getNFTsForOwner"));
    assert.deepEqual(alchemy.map((entry) => entry.path), [`/nft/v3/${BASE_KEY}/getNFTsForOwner`]);
    assert.equal(alchemy[0].query.owner, EVM_OWNER);
    await session.click("//input[@aria-label='Select Fake 2']");
    await session.click(button("Import 1 Selected NFTs to Zantro"));
    await session.waitFor(textShown("1 Base NFTs added, 0 refreshed, 0 ownership conflicts skipped. 0 images could not be cached."));

    // Xverse: sats-connect delivers the inscription number and postage as decimal strings.
    await chooseChain(session, "Bitcoin");
    await session.click(button("Import from Xverse"));
    const xverseUrl = await bridgeUrl(chrome, 2);
    const inscriptions = [
      { inscriptionId: INSCRIPTION, inscriptionNumber: "-7", collectionName: null, contentType: "text/plain", address: ORDINALS, output: `${"cd".repeat(32)}:1`, offset: 0, postage: "546" },
    ];
    const xverse = { schema: "vorlix-xverse-import", version: 1, blockchain: "bitcoin", walletAddress: ORDINALS, network: "Mainnet", exportedAt: Date.now(), total: 1, inscriptions };
    assert.equal(await postToBridge(xverseUrl, xverse), 200);
    await session.waitFor(textShown("Wallet data received. Review the import below."));
    await session.click(button("Import 1 Inscriptions to Zantro"));
    await session.waitFor(textShown("1 added, 0 refreshed, 0 ownership conflicts skipped."));

    // Coinbase Wallet Bitcoin: an address typed in upper case.
    await session.click(button("Import from Coinbase Wallet"));
    await session.type("//label[contains(., 'Bitcoin Mainnet address')]//input", COINBASE_BTC.toUpperCase());
    await session.click(button("Import Wallet"));
    await session.waitFor(textShown("Coinbase Wallet Bitcoin address is available in Explorer."));

    // Solana: the page reads Helius itself, across origins.
    await chooseChain(session, "Solana");
    await session.click(button("Import from Phantom"));
    const phantomUrl = await bridgeUrl(chrome, 3);
    const phantom = { schema: "vorlix-phantom-import", version: 1, blockchain: "solana", network: "mainnet-beta", walletAddress: SOLANA_OWNER, exportedAt: Date.now() };
    assert.equal(await postToBridge(phantomUrl, phantom), 200);
    await session.waitFor(textShown("Solana wallet connected. NFT inventory has not been imported yet."));
    await session.click(button("Load NFTs"));
    await session.waitFor(textShown("Solana inventory loaded: 2 NFTs."));
    await session.waitFor(textShown("V1_NFT - Compressed NFT"));
    const das = fake.requests.find((entry) => entry.method === "POST" && entry.path === "/");
    assert.equal(das.query["api-key"], HELIUS_KEY);
    await session.click("//input[@aria-label='Select Compressed']");
    await session.click(button("Import 1 Selected NFTs to Zantro"));
    await session.waitFor(textShown("1 Solana NFTs added, 0 refreshed, 0 ownership conflicts skipped. 0 images could not be cached."));

    const stored = await project(session);
    assert.deepEqual(stored.sources.map((source) => source.id).sort(), [
      `base:8453:${EVM_OWNER.toLowerCase()}`,
      `bitcoin:${ORDINALS}`,
      `bitcoin:${COINBASE_BTC}`,
      `solana:${SOLANA_OWNER}`,
    ]);
    assert.equal(stored.items[INSCRIPTION].postage, 546);
    assert.equal(stored.items[INSCRIPTION].number, -7);
    assert.equal(stored.items[`base:8453:${CONTRACT}:2`].rawThumbnail.mime, "image/png");
  } finally {
    await session.close();
  }
  assert.deepEqual(filesHolding(dataHome, TRON_KEY), [], "the TRONSCAN key is never stored in the clear");

  session = await startProgram({ dataHome, env });
  try {
    await session.waitFor(FRAME);
    const stored = await project(session);
    assert.ok(stored.items[`base:8453:${CONTRACT}:2`], "the imported NFT is still there after a restart");
    await openWalletImport(session);
    await chooseChain(session, "TRON");
    await session.type("//label[contains(., 'TRON address')]//input", TRON_OWNER);
    await session.click(button("Load NFTs"));
    await session.waitFor(textShown("2 TRC-721 NFTs found."));
    const tronscan = fake.requests.filter((entry) => entry.path === "/api/account/tokens" || entry.path === "/api/trc721/token");
    assert.ok(tronscan.length >= 2);
    assert.ok(tronscan.every((entry) => entry.headers["tron-pro-api-key"] === TRON_KEY), JSON.stringify(tronscan.map((entry) => [entry.path, entry.headers["tron-pro-api-key"]])));
    await session.click(button("Import Selected NFTs"));
    await session.waitFor(textShown("2 added, 0 refreshed, 0 ownership conflicts skipped. Existing folders and notes retained."));
    const after = await project(session);
    assert.equal(after.sources.find((source) => source.id === `tron:mainnet:${TRON_OWNER}`)?.label, "TRON Wallet");
  } finally {
    await session.close();
  }
});

// A wallet of tens of thousands of inscriptions is a record of many megabytes
// on its way from the bridge to the page; it must arrive whole, byte for byte
// in every text, and import like a small one.
test("a large Xverse record reaches the review whole and imports every inscription", async (t) => {
  const dataHome = makeDataHome();
  const chrome = makeFakeChrome();
  t.after(() => {
    chrome.remove();
    removeDataHome(dataHome);
  });
  const count = 20_000;
  // Texts that JSON and scripts treat specially: quotes, backslashes, line
  // and paragraph separators, characters beyond the BMP.
  const odd = ['text/plain;name="a\\\\b"', "text/plain;x=\u2028\u2029", "image/svg+xml;é😀", "text/html;</script>"];
  const id = (i) => `${i.toString(16).padStart(64, "0")}i${i % 7}`;
  const inscriptions = Array.from({ length: count }, (_, i) => ({
    inscriptionId: id(i),
    inscriptionNumber: String(70_000_000 + i),
    collectionName: i % 3 ? `C${i % 97}` : null,
    contentType: odd[i % odd.length],
    address: ORDINALS,
    output: `${"fe".repeat(32)}:${i % 5}`,
    offset: 0,
    postage: "546",
  }));
  const record = { schema: "vorlix-xverse-import", version: 1, blockchain: "bitcoin", walletAddress: ORDINALS, network: "Mainnet", exportedAt: Date.now(), total: count, inscriptions };

  const session = await startProgram({ dataHome, env: { PATH: `${chrome.folder}:${process.env.PATH}` } });
  try {
    await session.waitFor(FRAME);
    await openWalletImport(session);
    await chooseChain(session, "Bitcoin");
    await session.click(button("Import from Xverse"));
    assert.equal(await postToBridge(await bridgeUrl(chrome, 1), record), 200);
    await session.waitFor(textShown("Wallet data received. Review the import below."));
    await session.waitFor(textShown(`${count} inscriptions · Mainnet`));
    await session.click(button(`Import ${count} Inscriptions to Zantro`));
    await session.waitFor(textShown(`${count} added, 0 refreshed, 0 ownership conflicts skipped.`));

    const stored = await session.execute(
      `const items = window.__ZANTRO_AUTOMATION__.getProjectState().items;
       return arguments[0].map((key) => items[key] ? [items[key].mime, items[key].number] : null);`,
      [[0, 1, 2, 3, count - 1].map(id)],
    );
    assert.deepEqual(stored, [
      [odd[0], 70_000_000],
      [odd[1], 70_000_001],
      [odd[2], 70_000_002],
      [odd[3], 70_000_003],
      [odd[(count - 1) % odd.length], 70_000_000 + count - 1],
    ]);
  } finally {
    await session.close();
  }
});
