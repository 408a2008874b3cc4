// Shared pieces of the inscription walks through the real program: the fake
// inscription service (real commit PSBTs for the posted key), a fake Xverse
// for the Wallet Bridge page that signs with a key the test holds, and the
// plug-in manager and Tools menu steps.
import { spawn } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join, resolve } from "node:path";
import { createInterface } from "node:readline";
import { releasedPackage } from "./released_packages.js";

const ROOT = resolve(import.meta.dirname, "..", "..");
const FAKE = join(ROOT, "build", "fakes", "zantro-fake-inscribe");
const webRequire = createRequire(join(ROOT, "web", "package.json"));
export const btc = await import(webRequire.resolve("@scure/btc-signer"));
export const { base64, hex } = await import(webRequire.resolve("@scure/base"));
export const { secp256k1 } = await import(webRequire.resolve("@noble/curves/secp256k1.js"));

// The test's own payment key and what Xverse would show for it.
export const KEY = new Uint8Array(32).fill(7);
export const PUBLIC_KEY = secp256k1.getPublicKey(KEY, true);
export const PAYMENT = btc.p2wpkh(PUBLIC_KEY).address;
export const ORDINALS = "bc1p5cyxnuxmeuwuvkwfem96lqzszd02n6xdcjrs20cac6yqjjwudpxqkedrcr";
export const WALLET = { payment: PAYMENT, publicKey: hex.encode(PUBLIC_KEY), ordinals: ORDINALS };

/** The fake service as a program; with `psbt` its builds are real commit PSBTs. */
/** The program's environment for a walk: the fakes' addresses, the recording Chrome first on PATH, config and cache inside the data folder. */
export function inscribeEnv(dataHome, chrome, bases) {
  const endpoints = join(dataHome, "endpoints.json");
  writeFileSync(endpoints, JSON.stringify(bases));
  mkdirSync(join(dataHome, "config"), { recursive: true });
  return {
    ZANTRO_ENDPOINTS_FILE: endpoints,
    PATH: `${chrome.folder}:${process.env.PATH}`,
    XDG_CONFIG_HOME: join(dataHome, "config"),
    XDG_CACHE_HOME: join(dataHome, "cache"),
  };
}

export async function startInscribeFake({ psbt = true } = {}) {
  const args = psbt ? ["--psbt", process.execPath, join(ROOT, "tests", "fakes", "inscribe_psbt.mjs")] : [];
  const child = spawn(FAKE, args, { stdio: ["pipe", "pipe", "inherit"] });
  const line = await new Promise((resolveLine, reject) => {
    createInterface({ input: child.stdout }).once("line", resolveLine);
    child.once("error", reject);
  });
  const bases = JSON.parse(line);
  const requests = async () => (await fetch(`${bases.inscriptions}/__fake/requests`)).json();
  /** The step's next request fails with this status and error text. */
  const failNext = async (step, status, error) => {
    const reply = await fetch(`${bases.inscriptions}/__fake/fail-next`, {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify({ step, status, error }),
    });
    if (!reply.ok) throw new Error(`the fake refused the order: ${reply.status}`);
  };
  return { bases, requests, failNext, stop: () => child.kill("SIGTERM") };
}

// Xverse as Sats Connect calls it (run in the bridge page before its own
// script); signPsbt hands the PSBT to the test's key.
export function xverseWallet({ payment, publicKey, ordinals }) {
  const calls = [];
  const reply = (id, result) => ({ jsonrpc: "2.0", id, result });
  window.XverseProviders = {
    BitcoinProvider: {
      async request(method, params) {
        calls.push({ method, params });
        const id = String(calls.length);
        if (method === "getInfo") return reply(id, { version: "1.5.0", platform: "web", methods: [], supports: [] });
        if (method === "wallet_connect") {
          return reply(id, {
            id: "w",
            walletType: "software",
            addresses: [
              { address: ordinals, purpose: "ordinals", addressType: "p2tr", publicKey: "03aa" },
              { address: payment, purpose: "payment", addressType: "p2wpkh", publicKey },
            ],
            network: { bitcoin: { name: "Mainnet" } },
          });
        }
        if (method === "signPsbt") return reply(id, { psbt: await window.signWithTestKey(params.psbt) });
        return { jsonrpc: "2.0", id, error: { code: -32601, message: "Method not found" } };
      },
    },
  };
  window.__walletCalls = calls;
}

export function signWithTestKey(psbt) {
  const tx = btc.Transaction.fromPSBT(base64.decode(psbt));
  tx.signIdx(KEY, 0);
  return base64.encode(tx.toPSBT());
}


export const menuButton = (menu) => `//button[contains(@class,'zantro-menu-button') and .='${menu}']`;
export const menuEntry = (label) => `//div[@role='menu']//button[span[@class='zantro-menu-label' and .='${label}']]`;
const managerText = "document.querySelector('.zantro-plugin-manager')?.textContent ?? ''";

/** Installs the packed plug-ins through Settings → Plugins, as a user picks and reviews them. */
export async function installPlugins(session, ids) {
  await session.click(menuButton("Settings"));
  await session.click(menuEntry("Plugins"));
  await session.waitFor(`return (${managerText}).includes('No plugins installed.')`);
  for (const id of ids) {
    await session.execute(
      `const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
       const transfer = new DataTransfer();
       transfer.items.add(new File([bytes], arguments[1]));
       const input = document.querySelector('[data-testid=plugin-file]');
       input.files = transfer.files;
       input.dispatchEvent(new Event("change", { bubbles: true }));`,
      [releasedPackage(id).toString("base64"), `${id}.zantroplugin`],
    );
    await session.waitFor(`return (${managerText}).includes('Review installation')`);
    await session.click("//div[contains(@class,'zantro-plugin-manager')]//button[.='Install']");
    await session.waitFor(`return (${managerText}).includes('Plugin installed.') && !(${managerText}).includes('Review installation')`);
  }
  await session.click("//button[@aria-label='Close Plugins']");
}

/** A package panel's entry in an open menu (its check mark shows while the panel is on screen). */
export const packageEntry = (label) => `//div[@role='menu']//button[contains(@class,'zantro-menu-item') and span[contains(@class,'zantro-menu-check')] and normalize-space(substring-after(., '✓'))='${label}']`;

/** Shows a package's panel from the Tools menu unless the restored layout already shows it. */
export async function showFromTools(session, label) {
  await session.click(menuButton("Tools"));
  await session.waitFor("return (document.querySelector('[role=menu]')?.textContent ?? '').includes(arguments[0])", { args: [label] });
  const shown = await session.execute(
    `return [...document.querySelectorAll('[role=menu] button.zantro-menu-item')]
       .some((b) => b.textContent.replace('✓', '').trim() === arguments[0] && b.querySelector('.zantro-menu-check.is-active'))`,
    [label],
  );
  await session.click(shown ? menuButton("Tools") : packageEntry(label));
}

/** Sets the select under `css` that offers `value` to it, as a user's choice would (React sees the change). */
export function choose(session, css, value) {
  return session.execute(
    `const select = [...document.querySelectorAll(arguments[0] + " select")].find((s) => [...s.options].some((o) => o.value === arguments[1]));
     Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set.call(select, arguments[1]);
     select.dispatchEvent(new Event("change", { bubbles: true }));`,
    [css, value],
  );
}
