// The AI Wallet panel and the Wallets settings page through the real program:
// the embedded Zantro AI package installed through the plug-in manager, the
// panel opening by itself once, an Xverse wallet created, refreshed, received
// to and backed up by clicks, against the stand-in wallet CLI run by the real
// runner under Node.js 22 from the build tree.
import { test } from "node:test";
import assert from "node:assert/strict";
import { copyFileSync, mkdirSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { makeDataHome, removeDataHome, startProgram, DEADLINE_MS } from "./webdriver.js";
import { releasedPackage } from "./released_packages.js";

const root = join(import.meta.dirname, "..", "..");
const fixtures = join(root, "tests", "agent_wallets", "fixtures");
const webRequire = createRequire(join(root, "web", "package.json"));
const jsQR = webRequire("jsqr");
const { PNG } = webRequire("pngjs");

const PAY = "bc1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyu";
const ORD = "bc1p5cyxnuxmeuwuvkwfem96lqzszd02n6xdcjrs20cac6yqjjwudpxqkedrcr";
const PHRASE = "legal winner thank year wave sausage worth useful legal winner thank yellow";
const SHOWN_KEY = "vorlix:zantro:agent-wallet-tool:v1";

const FRAME = "return !!document.querySelector('main.zantro-shell') && !document.querySelector('.zantro-startup')";
const menuButton = (menu) => `//button[contains(@class,'zantro-menu-button') and .='${menu}']`;
const entry = (label) => `//div[@role='menu']//button[span[@class='zantro-menu-label' and .='${label}']]`;
const PANEL = "//section[@aria-label='AI Wallet']";
const SETTINGS = "//div[contains(@class,'zantro-agent-wallet-settings')]";
const text = (xpath) =>
  `return document.evaluate(${JSON.stringify(xpath)}, document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue?.textContent ?? ''`;
const count = (xpath) =>
  `return document.evaluate(${JSON.stringify(xpath)}, document, null, XPathResult.ORDERED_NODE_SNAPSHOT_TYPE, null).snapshotLength`;

// The wallet runtime as an install leaves it, with the stand-in CLI in place.
function layOutRuntime(dataHome) {
  const storage = join(dataHome, "com.vorlix.zantro", "AgentWallets");
  const cli = join(storage, "runtime/node_modules/@secretkeylabs/xverse-agent-wallet/dist");
  mkdirSync(cli, { recursive: true });
  copyFileSync(join(fixtures, "xverse-cli", "cli.js"), join(cli, "cli.js"));
  const argon2 = join(storage, "runtime/node_modules/argon2");
  mkdirSync(join(argon2, "build", "Release"), { recursive: true });
  copyFileSync(join(fixtures, "argon2", "index.js"), join(argon2, "index.js"));
  writeFileSync(join(argon2, "build", "Release", "argon2.js"), "exports.hash = (text) => 'h' + text;\n");
  writeFileSync(join(storage, "runtime", ".zantro-xverse-ready"), "1.0.1-zantro-2");
}

async function waitText(session, xpath, wanted, timeout = DEADLINE_MS) {
  await session.waitFor(`${text(xpath).replace(/^return /, "return (")}).includes(arguments[0])`, { args: [wanted], timeout });
}

async function installZantroAi(session) {
  const released = releasedPackage("zantro-ai");
  await session.click(menuButton("Settings"));
  await session.click(entry("Plugins"));
  await session.waitFor("return !!document.querySelector('[data-testid=plugin-file]')");
  await session.execute(
    `const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
     const transfer = new DataTransfer();
     transfer.items.add(new File([bytes], "zantro-ai.zantroplugin"));
     const input = document.querySelector('[data-testid=plugin-file]');
     input.files = transfer.files;
     input.dispatchEvent(new Event("change", { bubbles: true }));`,
    [released.toString("base64")],
  );
  const manager = "//div[contains(@class,'zantro-plugin-manager')]";
  await waitText(session, manager, "Zantro AI · 1.0.0");
  await session.click(`${manager}//button[.='Install']`);
  await waitText(session, manager, "Plugin installed.");
  await session.click("//button[@aria-label='Close Plugins']");
}

function decodeQr(dataUrl) {
  assert.match(dataUrl, /^data:image\/png;base64,/);
  const png = PNG.sync.read(Buffer.from(dataUrl.slice(dataUrl.indexOf(",") + 1), "base64"));
  assert.equal(png.width, 256);
  return jsQR(new Uint8ClampedArray(png.data), png.width, png.height)?.data;
}

test("the AI Wallet panel: first showing, create, refresh, receive, backup", async (t) => {
  const dataHome = makeDataHome();
  t.after(() => removeDataHome(dataHome));
  layOutRuntime(dataHome);
  const control = join(dataHome, "xverse-control.json");
  // A slow create, so the busy state can be seen.
  writeFileSync(control, JSON.stringify({ "wallet create": { sleepMs: 1500 } }));
  mkdirSync(join(dataHome, "config"), { recursive: true });
  const session = await startProgram({
    dataHome,
    env: {
      PATH: `${join(root, "build", "node22", "bin")}:${process.env.PATH}`,
      XDG_CONFIG_HOME: join(dataHome, "config"),
      ZANTRO_FAKE_XVERSE_CONTROL: control,
    },
  });
  try {
    await session.waitFor(FRAME);
    // Without the AI package there is no panel and it has never been shown.
    assert.equal(await session.execute(count(PANEL)), 0);
    assert.equal(await session.execute("return localStorage.getItem(arguments[0])", [SHOWN_KEY]), null);

    await installZantroAi(session);
    // The panel opens by itself, empty, and the first showing is remembered.
    await waitText(session, PANEL, "No Agent Wallets yet");
    assert.equal(await session.execute(count(`${PANEL}//button[.='Create a wallet']`)), 1);
    assert.equal(await session.execute("return localStorage.getItem(arguments[0])", [SHOWN_KEY]), "shown");

    // Create a wallet → the provider choice → Xverse → Create Wallet.
    await session.click(`${PANEL}//button[.='Create a wallet']`);
    await waitText(session, SETTINGS, "Choose a wallet");
    await session.click(`${SETTINGS}//button[strong[.='Xverse']]`);
    await waitText(session, SETTINGS, "Create Xverse Bitcoin Wallet");
    await session.click(`${SETTINGS}//button[.='Create Wallet']`);
    await waitText(session, `${SETTINGS}//p[@role='status']`, "First-time wallet setup can take a few minutes. Keep Zantro open.");
    assert.equal(await session.execute(count(`${SETTINGS}//button[.='Preparing wallet…' and @disabled]`)), 1);
    // The list shows the new wallet; the panel shows it with both address rows.
    await waitText(session, `${SETTINGS}//button[contains(@class,'zantro-wallet-card')]`, "Agent wallet", 60_000);
    assert.match(await session.execute(text(`${SETTINGS}//button[contains(@class,'zantro-wallet-card')]`)), /Zantro Agent/);
    await waitText(session, PANEL, "Bitcoin");
    const rows = await session.execute(
      `return [...document.querySelectorAll("section[aria-label='AI Wallet'] .zantro-wallet-address-row")].map((row) => row.title)`,
    );
    assert.deepEqual(rows, [
      `Bitcoin address: ${PAY} — click to copy`,
      `Ordinals address: ${ORD} — click to copy`,
    ]);

    // The panel first sits docked (address rows only); dragged onto the canvas it floats with its actions.
    assert.equal(await session.execute(count(`${PANEL}//button[@aria-label='Refresh wallet balance']`)), 0);
    const grip = "[data-zantro-frame] button[aria-label='Drag AI Wallet']";
    const [dx, dy] = await session.execute(
      `const r = document.querySelector(arguments[0]).getBoundingClientRect();
       return [Math.round(innerWidth * 0.45 - (r.left + r.width / 2)), Math.round(innerHeight * 0.4 - (r.top + r.height / 2))];`,
      [grip],
    );
    await session.dragCss(grip, dx, dy, 12);
    await session.waitFor(`return ${count(`${PANEL}//button[@aria-label='Refresh wallet balance']`).slice(7)} === 1`);

    // A second wallet, made behind the panel's back, comes in with the next list.
    const second = await session.invoke("zantro_agent_wallet_create", { name: "Second wallet" });
    assert.equal(second.ok?.status, "ready");
    assert.doesNotMatch(await session.execute(text(PANEL)), /0\.00001234 BTC/);
    await session.click(`${PANEL}//button[@aria-label='Refresh wallet balance']`);
    await waitText(session, `${PANEL}//button[@aria-label='Copy Bitcoin address']`, "0.00001234 BTC");
    await waitText(session, `${PANEL}//select[@aria-label='Select wallet']`, "2/2 · Second wallet");
    assert.match(await session.execute(text(`${PANEL}//select[@aria-label='Select wallet']/option[1]`)), /^1\/2 · Zantro Agent$/);
    // Send stays disabled.
    assert.equal(await session.execute(count(`${PANEL}//button[.='Send' and @disabled]`)), 1);

    // Receive: the QR code of the payment address on Bitcoin Mainnet.
    await session.click(`${PANEL}//button[.='Receive']`);
    await session.waitFor("return !!document.querySelector('img.zantro-wallet-qr')");
    assert.equal(decodeQr(await session.execute("return document.querySelector('img.zantro-wallet-qr').src")), PAY);
    await waitText(session, PANEL, "Bitcoin Mainnet");
    await session.click(`${PANEL}//button[@aria-label='Close receive']`);

    // Wallet settings → Back up wallet → consent → the phrase, byte for byte.
    writeFileSync(control, JSON.stringify({ "wallet export": { answer: { mnemonic: PHRASE } } }));
    await session.click(`${PANEL}//button[@aria-label='Wallet settings']`);
    await waitText(session, PANEL, ORD);
    // The long addresses wrap inside the panel rather than widening the details.
    assert.equal(
      await session.execute("const c = document.querySelector('.zantro-wallet-content'); return c.scrollWidth <= c.clientWidth"),
      true,
    );
    await session.click(`${PANEL}//summary[.='Back up wallet']`);
    assert.equal(await session.execute(count(`${PANEL}//button[.='Show Recovery Phrase' and @disabled]`)), 1);
    await session.click(`${PANEL}//label[contains(.,'Show recovery words on this screen')]/input`);
    await session.click(`${PANEL}//button[.='Show Recovery Phrase']`);
    await session.waitFor("return document.querySelector('pre.zantro-wallet-recovery')?.textContent === arguments[0]", {
      args: [PHRASE],
      timeout: DEADLINE_MS,
    });

    // Choosing another wallet hides it, and coming back does not bring it back.
    await session.click(`${PANEL}//select[@aria-label='Select wallet']/option[2]`);
    await session.waitFor("return !document.querySelector('pre.zantro-wallet-recovery')");
    assert.doesNotMatch(await session.execute(text(PANEL)), /legal winner/);
    await session.click(`${PANEL}//button[@aria-label='Previous wallet']`);
    await session.click(`${PANEL}//button[@aria-label='Wallet settings']`);
    await session.click(`${PANEL}//summary[.='Back up wallet']`);
    assert.equal(await session.execute(count(`${PANEL}//pre[contains(@class,'zantro-wallet-recovery')]`)), 0);
    assert.equal(await session.execute(`return document.evaluate("${PANEL}//label[contains(.,'Show recovery words')]/input", document, null, 9, null).singleNodeValue.checked`), false);

    // The panel opens by itself only once: closed from the Tools menu and the page loaded again, it stays closed.
    await session.click(menuButton("Tools"));
    await session.click("//div[@role='menu']//button[contains(@class,'zantro-menu-item') and .='✓AI Wallet']");
    await session.waitFor(`return ${count(PANEL).slice(7)} === 0`);
    await session.refresh();
    await session.waitFor(FRAME);
    await session.click(menuButton("Tools"));
    await session.waitFor("return (document.querySelector('[role=menu]')?.textContent ?? '').includes('AI Wallet')");
    await session.click(menuButton("Tools"));
    await new Promise((resolve) => setTimeout(resolve, 1500));
    assert.equal(await session.execute(count(PANEL)), 0);
    assert.equal(await session.execute("return localStorage.getItem(arguments[0])", [SHOWN_KEY]), "shown");
  } catch (error) {
    if (process.env.ZANTRO_E2E_SHOT) writeFileSync(process.env.ZANTRO_E2E_SHOT, await session.screenshot().catch(() => Buffer.alloc(0)));
    error.message += `\n--- program output ---\n${session.output().slice(-4000)}`;
    throw error;
  } finally {
    await session.close();
  }
});
