// The bridge pages in Debian's chromium against the real bridge servers,
// each started by its real start command, with fake wallet extensions
// injected before the page runs. Checks what the user sees, what reaches the
// desktop side as `vorlix-wallet-import`, and that no page breaks its
// content security policy.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launchBrowser, openBridgePage, portRefuses, startBridge, statusAfterClick } from "./bridges.js";

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const EVM_ACCOUNT = "0x52908400098527886E0F7030069857D2E4169EE7";

// An EIP-1193 wallet; `announce` names its EIP-6963 rdns, else it is
// injected at `inject` ("ethereum", "trustwallet", "ronin.provider", ...).
function evmWallet({ chainId, switchTo, switchError, accounts, announce, inject, flags }) {
  let current = chainId;
  const calls = [];
  const provider = {
    ...flags,
    async request({ method, params }) {
      calls.push(method);
      if (method === "eth_chainId") return current;
      if (method === "wallet_switchEthereumChain") {
        if (switchError) throw switchError;
        current = switchTo ?? params[0].chainId;
        return null;
      }
      if (method === "eth_requestAccounts") return accounts;
      throw Object.assign(new Error("unsupported"), { code: 4200 });
    },
  };
  window.__walletCalls = calls;
  if (announce) {
    window.addEventListener("eip6963:requestProvider", () => {
      window.dispatchEvent(
        new CustomEvent("eip6963:announceProvider", {
          detail: Object.freeze({ info: { rdns: announce, name: announce, uuid: "1", icon: "" }, provider }),
        }),
      );
    });
  }
  if (inject) {
    const path = inject.split(".");
    let at = window;
    for (const key of path.slice(0, -1)) at = at[key] ??= {};
    at[path.at(-1)] = provider;
  }
}

test("MetaMask by EIP-6963: the address reaches the desktop once and the bridge closes", async () => {
  const bridge = await startBridge("start_metamask_import", {});
  const { page, problems, close } = await openBridgePage(browser, bridge.url, evmWallet, {
    chainId: "0x1",
    accounts: [EVM_ACCOUNT],
    announce: "io.metamask",
  });
  try {
    assert.equal(bridge.status, "Chrome opened. Approve the MetaMask connection.");
    // The token left the address bar at once.
    assert.equal(page.url(), `http://127.0.0.1:${bridge.port}/`);
    assert.equal(await page.title(), "Vorlix Zantro - MetaMask");
    assert.equal(await page.textContent("#import"), "Connect MetaMask");
    assert.equal(await page.textContent("#status"), "Ready. Enable MetaMask in Chrome.");
    assert.equal(
      await page.textContent("#notice"),
      "Read-only Ethereum Mainnet wallet connection. No signatures or transactions.",
    );
    const status = await statusAfterClick(page, /received|unsuccessful/);
    assert.equal(status, "Ethereum Mainnet wallet received by Zantro. Return to Zantro to continue.");
    const { payload } = await bridge.nextEvent();
    assert.deepEqual(Object.keys(payload).sort(), [
      "blockchain", "chainId", "exportedAt", "schema", "version", "walletAddress",
    ]);
    assert.equal(payload.schema, "vorlix-metamask-import");
    assert.equal(payload.walletAddress, EVM_ACCOUNT);
    assert.equal(payload.chainId, 1);
    assert.ok(await portRefuses(bridge.port));
    assert.equal(bridge.events().length, 1);
    assert.deepEqual(problems, []);
  } finally {
    await close();
    bridge.close();
  }
});

test("Trust Wallet on BNB Smart Chain: logo, names, network switch", async () => {
  const bridge = await startBridge("start_bsc_wallet_import", { trust: true });
  const { page, problems, close } = await openBridgePage(browser, bridge.url, evmWallet, {
    chainId: "0x1",
    accounts: [EVM_ACCOUNT.toLowerCase()],
    inject: "trustwallet",
  });
  try {
    const title = "Vorlix Zantro - BNB Smart Chain \u00b7 Trust Wallet";
    assert.equal(await page.title(), title);
    assert.equal(await page.textContent("#heading"), title);
    assert.equal(await page.textContent("#import"), "Connect Trust Wallet");
    assert.equal(await page.$eval("img", (image) => image.complete && image.naturalWidth), 176);
    const status = await statusAfterClick(page, /received|unsuccessful/);
    assert.equal(status, "BNB Smart Chain Mainnet wallet received by Zantro. Return to Zantro to continue.");
    assert.deepEqual(await page.evaluate(() => window.__walletCalls), [
      "eth_chainId", "wallet_switchEthereumChain", "eth_requestAccounts", "eth_chainId",
    ]);
    const { payload } = await bridge.nextEvent();
    assert.equal(payload.schema, "vorlix-trust-wallet-import");
    assert.equal(payload.blockchain, "bsc");
    assert.equal(payload.chainId, 56);
    assert.deepEqual(problems, []);
  } finally {
    await close();
    bridge.close();
  }
});

test("EVM page errors: unknown network, missing wallet, refused network, no switch", async () => {
  const bridge = await startBridge("start_dravenko_wallet_import", { provider: "ronin", blockchain: "evm", chainId: 2020 });
  const cases = [
    { url: bridge.url.replace(":2020:ronin", ":97:ronin"), wallet: null, expect: "Import unsuccessful: Unsupported wallet network." },
    { url: bridge.url, wallet: null, expect: "Import unsuccessful: Ronin Wallet was not found in Chrome." },
    {
      url: bridge.url,
      wallet: { chainId: "0x1", inject: "ronin.provider", switchError: { code: 4902, message: "unknown chain" } },
      expect: "Import unsuccessful: Add Ronin Mainnet to Ronin Wallet and try again.",
    },
    {
      url: bridge.url,
      wallet: { chainId: "0x1", inject: "ronin.provider", switchTo: "0x1", accounts: [EVM_ACCOUNT] },
      expect: "Import unsuccessful: Ronin Wallet did not switch this connection to Ronin Mainnet.",
    },
    {
      url: bridge.url,
      wallet: { chainId: "0x7e4", inject: "ronin.provider", accounts: ["0x1234"] },
      expect: "Import unsuccessful: No valid wallet address returned.",
    },
  ];
  try {
    for (const c of cases) {
      const { page, problems, close } = await openBridgePage(browser, c.url, c.wallet ? evmWallet : null, c.wallet);
      try {
        assert.equal(await statusAfterClick(page, /unsuccessful|received/), c.expect);
        assert.equal(await page.isEnabled("#import"), true);
        assert.deepEqual(problems, []);
      } finally {
        await close();
      }
    }
    assert.equal(bridge.events().length, 0);
  } finally {
    bridge.close();
  }
});

// Xverse as Sats Connect calls it: JSON-RPC 2.0 replies from
// XverseProviders.BitcoinProvider.request(method, params).
function xverseWallet({ total, grow, network, stacks }) {
  const calls = [];
  const reported = total;
  const items = (from, count) =>
    Array.from({ length: count }, (_, i) => ({
      inscriptionId: `${"ab".repeat(32)}i${from + i}`,
      inscriptionNumber: String(1000 + from + i),
      collectionName: (from + i) % 2 ? "Collection" : undefined,
      contentType: "image/png",
      contentLength: 10,
      address: "bc1pordinals",
      output: `${"cd".repeat(32)}:0`,
      offset: "0",
      postage: "546",
      timestamp: 1,
      genesisTransaction: "ef",
    }));
  const reply = (id, result) => ({ jsonrpc: "2.0", id, result });
  window.XverseProviders = {
    BitcoinProvider: {
      async request(method, params) {
        calls.push(method);
        const id = String(calls.length);
        if (method === "getInfo") return reply(id, { version: "1.5.0", platform: "web", methods: [], supports: [] });
        if (method === "wallet_connect") {
          const addresses = stacks
            ? [{ address: stacks, purpose: "stacks", addressType: "stacks", publicKey: "02" }]
            : [
                { address: "bc1pordinals", purpose: "ordinals", addressType: "p2tr", publicKey: "02" },
                { address: "bc1qpayment", purpose: "payment", addressType: "p2wpkh", publicKey: "02" },
              ];
          return reply(id, { id: "w", walletType: "software", addresses, network: { bitcoin: { name: network ?? "Mainnet" } } });
        }
        if (method === "ord_getInscriptions") {
          // A list that grew after the wallet counted it: more items than the total.
          const listed = reported + (grow ?? 0);
          const page = items(params.offset, Math.max(0, Math.min(params.limit, listed - params.offset)));
          return reply(id, { total: reported, limit: params.limit, offset: params.offset, inscriptions: page });
        }
        return { jsonrpc: "2.0", id, error: { code: -32601, message: "Method not found" } };
      },
    },
  };
  window.__walletCalls = calls;
}

test("Xverse: paged inscriptions reach the desktop as the wallet gave them", async () => {
  const bridge = await startBridge("start_wallet_import", {});
  const { page, problems, close } = await openBridgePage(browser, bridge.url, xverseWallet, { total: 250 });
  try {
    assert.equal(bridge.status, "Chrome opened. Approve the read-only Xverse connection.");
    assert.equal(page.url(), `http://127.0.0.1:${bridge.port}/`);
    assert.equal(await page.title(), "Vorlix Zantro - Xverse Import");
    const status = await statusAfterClick(page, /successfully|unsuccessful/);
    assert.equal(
      status,
      "250 inscriptions sent successfully. Return to Zantro to review and confirm the import. You can close this tab.",
    );
    assert.deepEqual(await page.evaluate(() => window.__walletCalls), [
      "getInfo", "wallet_connect", "ord_getInscriptions", "ord_getInscriptions", "ord_getInscriptions",
    ]);
    const { payload } = await bridge.nextEvent();
    assert.equal(payload.schema, "vorlix-xverse-import");
    assert.equal(payload.walletAddress, "bc1pordinals");
    assert.equal(payload.network, "Mainnet");
    assert.equal(payload.total, 250);
    assert.equal(payload.inscriptions.length, 250);
    assert.deepEqual(payload.inscriptions[0], {
      inscriptionId: `${"ab".repeat(32)}i0`,
      inscriptionNumber: "1000",
      collectionName: null,
      contentType: "image/png",
      address: "bc1pordinals",
      output: `${"cd".repeat(32)}:0`,
      offset: "0",
      postage: "546",
    });
    assert.equal(payload.inscriptions[1].collectionName, "Collection");
    assert.ok(await portRefuses(bridge.port));
    assert.deepEqual(problems, []);
  } finally {
    await close();
    bridge.close();
  }
});

test("Xverse edge cases: no inscriptions, a growing list, a test network, Stacks", async () => {
  const bridge = await startBridge("start_wallet_import", {});
  try {
    const failures = [
      { wallet: { total: 5, grow: 3 }, expect: "Wallet changed during import. Retry from Zantro." },
      { wallet: { total: 5, network: "Testnet" }, expect: "Only Bitcoin mainnet is supported" },
    ];
    for (const c of failures) {
      const { page, problems, close } = await openBridgePage(browser, bridge.url, xverseWallet, c.wallet);
      try {
        assert.equal(
          await statusAfterClick(page, /successfully|unsuccessful/),
          `Import unsuccessful: ${c.expect}\nReturn to Zantro and restart the import.`,
        );
        assert.equal(await page.isEnabled("#import"), true);
        assert.deepEqual(problems, []);
      } finally {
        await close();
      }
    }
    const { page, close } = await openBridgePage(browser, bridge.url, xverseWallet, { total: 0 });
    try {
      assert.match(await statusAfterClick(page, /successfully|unsuccessful/), /^0 inscriptions sent successfully\./);
      const { payload } = await bridge.nextEvent();
      assert.deepEqual(payload.inscriptions, []);
      assert.equal(payload.total, 0);
    } finally {
      await close();
    }
  } finally {
    bridge.close();
  }

  const stacks = await startBridge("start_wallet_import", { stacks: true });
  const address = `SP${"2J6ZY48GV1EZ5V2V5RB9MP66SW86PYKKNR".padEnd(38, "A")}`;
  const { page, problems, close } = await openBridgePage(browser, stacks.url, xverseWallet, { stacks: address });
  try {
    assert.equal(
      await statusAfterClick(page, /received|unsuccessful/),
      "Stacks wallet received. Return to Zantro to load NFTs.",
    );
    const { payload } = await stacks.nextEvent();
    assert.deepEqual(payload, { schema: "vorlix-stacks-import", version: 1, blockchain: "stacks", walletAddress: address });
    assert.deepEqual(problems, []);
  } finally {
    await close();
    stacks.close();
  }
});

function solanaWallet({ at, bytes, phantom }) {
  const key = { toBytes: () => Uint8Array.from(bytes) };
  const provider = { isPhantom: phantom, async connect() { return { publicKey: key }; } };
  const path = at.split(".");
  let where = window;
  for (const part of path.slice(0, -1)) where = where[part] ??= {};
  where[path.at(-1)] = provider;
}

test("Solana: Phantom and Coinbase Wallet public keys in base58", async () => {
  const phantom = await startBridge("start_phantom_import", {});
  const bytes = [0, 0, ...Array.from({ length: 30 }, (_, i) => i + 1)];
  try {
    const { page, problems, close } = await openBridgePage(browser, phantom.url, solanaWallet, {
      at: "phantom.solana",
      bytes,
      phantom: true,
    });
    try {
      assert.equal(await page.title(), "Vorlix Zantro - Solana \u00b7 Phantom");
      assert.equal(await statusAfterClick(page, /connected/), "Wallet connected. You can return to Zantro.");
      const { payload } = await phantom.nextEvent();
      assert.equal(payload.schema, "vorlix-phantom-import");
      assert.equal(payload.network, "mainnet-beta");
      assert.match(payload.walletAddress, /^11[1-9A-HJ-NP-Za-km-z]{30,42}$/);
      assert.equal(await page.isDisabled("#import"), true);
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  } finally {
    phantom.close();
  }

  const coinbase = await startBridge("start_dravenko_wallet_import", { provider: "coinbase", blockchain: "solana" });
  try {
    const short = await openBridgePage(browser, coinbase.url, solanaWallet, { at: "coinbaseSolana", bytes: [1, 2, 3] });
    try {
      assert.equal(await statusAfterClick(short.page, /Invalid|connected/), "Invalid Solana public key.");
      assert.equal(await short.page.isEnabled("#import"), true);
    } finally {
      await short.close();
    }
    const { page, close } = await openBridgePage(browser, coinbase.url, solanaWallet, {
      at: "coinbaseSolana",
      bytes: Array.from({ length: 32 }, (_, i) => 255 - i),
    });
    try {
      assert.equal(await page.title(), "Vorlix Zantro - Solana \u00b7 Coinbase Wallet");
      assert.equal(await statusAfterClick(page, /connected|Invalid/), "Wallet connected. You can return to Zantro.");
      assert.equal((await coinbase.nextEvent()).payload.schema, "vorlix-coinbase-wallet-import");
    } finally {
      await close();
    }
  } finally {
    coinbase.close();
  }
});

function trustBitcoinWallet({ answer }) {
  window.trustwallet = { bitcoin: { async requestAccounts() { return answer; } } };
}

test("Trust Wallet Bitcoin: valid addresses once each, with the dialog's request id", async () => {
  const requestId = "0123456789ABCDEF0123456789abcdef";
  const bridge = await startBridge("start_dravenko_wallet_import", { provider: "trust", blockchain: "bitcoin", requestId });
  const p2pkh = "1BvBMSEYstWetqTFn5Au4m4GFg7xJaNVN2";
  const bech32 = "bc1qar0srrr7xfkvy5l643lydnw9re59gtzzwf5mdq";
  try {
    assert.equal(bridge.status, "Waiting for Trust Wallet Bitcoin address approval in Chrome.");
    const cases = [
      { answer: Array(21).fill(p2pkh), expect: "The wallet did not return Bitcoin accounts. Enter the public BTC address below." },
      { answer: ["1BvBMSEYstWetqTFn5Au4m4GFg7xJaNVN3", "bc1qnot"], expect: "No valid Bitcoin Mainnet account returned. Enter the public BTC address below." },
    ];
    for (const c of cases) {
      const { page, problems, close } = await openBridgePage(browser, bridge.url, trustBitcoinWallet, c);
      try {
        assert.equal(await statusAfterClick(page, /sent/), c.expect);
        assert.deepEqual(problems, []);
      } finally {
        await close();
      }
    }
    const { page, problems, close } = await openBridgePage(browser, bridge.url, trustBitcoinWallet, {
      answer: { accounts: [p2pkh, { address: ` ${bech32.toUpperCase()} ` }, p2pkh, 42] },
    });
    try {
      assert.equal(page.url(), `http://127.0.0.1:${bridge.port}/`);
      assert.equal(await page.title(), "Zantro \u00b7 Trust Wallet \u00b7 Bitcoin");
      assert.equal(await page.$eval("img", (image) => image.complete && image.naturalWidth), 176);
      assert.equal(
        await statusAfterClick(page, /sent/),
        "Addresses sent to Zantro. Return there to choose an address and confirm Import Wallet.",
      );
      const { payload } = await bridge.nextEvent();
      assert.deepEqual(payload.addresses, [p2pkh, bech32]);
      assert.equal(payload.requestId, requestId);
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  } finally {
    bridge.close();
  }
});

function tronWallet({ host, legacyOnly, announce }) {
  const tronWeb = {
    defaultAddress: { base58: "TLa2f6VPqDgRE67v1736s7bJ8Ray5wYjU7" },
    fullNode: { host },
    isAddress: (address) => address.startsWith("T"),
  };
  const calls = [];
  const provider = {
    isTronLink: true,
    tronWeb,
    async request({ method }) {
      calls.push(method);
      if (method === "eth_requestAccounts" && legacyOnly) throw { code: 4200, message: "unsupported" };
      return { code: 200 };
    },
  };
  window.__walletCalls = calls;
  if (announce) {
    window.addEventListener("TIP6963:requestProvider", () => {
      window.dispatchEvent(new CustomEvent("TIP6963:announceProvider", { detail: { info: { name: "TronLink" }, provider } }));
    });
  } else {
    window.tronLink = provider;
  }
}

test("TronLink: mainnet only, older extensions asked the older way", async () => {
  const bridge = await startBridge("start_tron_wallet_import", {});
  try {
    assert.equal(bridge.status, "Waiting for TronLink address approval in Chrome.");
    const testnet = await openBridgePage(browser, bridge.url, tronWallet, { host: "https://nile.trongrid.io", announce: true });
    try {
      assert.equal(await testnet.page.title(), "Vorlix Zantro \u00b7 TronLink");
      assert.equal(
        await statusAfterClick(testnet.page, /sent/),
        "Select TRON Mainnet in TronLink. Testnets and custom nodes are not accepted.",
      );
      assert.deepEqual(testnet.problems, []);
    } finally {
      await testnet.close();
    }
    const { page, problems, close } = await openBridgePage(browser, bridge.url, tronWallet, {
      host: "https://api.trongrid.io",
      legacyOnly: true,
    });
    try {
      assert.equal(await statusAfterClick(page, /sent/), "Address sent to Zantro. You can close this tab.");
      assert.deepEqual(await page.evaluate(() => window.__walletCalls), ["eth_requestAccounts", "tron_requestAccounts"]);
      const { payload } = await bridge.nextEvent();
      assert.equal(payload.schema, "vorlix-tronlink-import");
      assert.equal(payload.walletAddress, "TLa2f6VPqDgRE67v1736s7bJ8Ray5wYjU7");
      assert.ok(await portRefuses(bridge.port));
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  } finally {
    bridge.close();
  }
});
