// Calvane installed alone, through the real program: its sandboxed frame gets
// a channel from the host; over a recovery record it cannot read it refuses
// to open and the record stays; its wallet action opens the recording Chrome
// and its cancel ends that session; a prepared job is saved by the host
// under the inscription tool's shared key, then signed on the plug-in's own
// bridge page and finished.
import { test } from "node:test";
import assert from "node:assert/strict";
import { launchBrowser, makeFakeChrome, openBridgePage, portRefuses } from "./bridges.js";
import { WALLET, choose, signWithTestKey, installPlugins, menuButton, menuEntry, packageEntry, showFromTools, startInscribeFake, xverseWallet, inscribeEnv } from "./inscribe_walk.js";
import { makeDataHome, removeDataHome, startProgram } from "./webdriver.js";

const JOB_KEY = "vorlix:zantro:bitcoin-inscribe:job:v1";
const FRAME = "return !!document.querySelector('main.zantro-shell') && !document.querySelector('.zantro-startup')";
const PLUGIN_FRAME = "iframe.zantro-plugin-frame";
const text = (css) => `(document.querySelector('${css}')?.textContent ?? '')`;
const button = (label) => `//div[contains(@class,'zantro-bitcoin-inscribe')]//button[.='${label}']`;

async function enterFrame(session) {
  const id = await session.locate("css selector", PLUGIN_FRAME);
  await session.request("POST", session.s("/frame"), { id: { "element-6066-11e4-a52e-4f735466cecf": id } });
}
const leaveFrame = (session) => session.request("POST", session.s("/frame/parent"), {});

test("Calvane alone: channel, a kept unreadable record, the wallet action and its cancel, recovery under the shared key", async () => {
  const dataHome = makeDataHome();
  const fake = await startInscribeFake();
  const chrome = makeFakeChrome();
  const env = inscribeEnv(dataHome, chrome, fake.bases);
  let session;
  let browser;
  try {
    session = await startProgram({ dataHome, env });
    await session.waitFor(FRAME);
    const broken = JSON.stringify({ id: "not a job" });
    await session.execute("localStorage.setItem(arguments[0], arguments[1])", [JOB_KEY, broken]);
    await installPlugins(session, ["calvane"]);
    await showFromTools(session, "Calvane");
    await session.waitFor(`return !!document.querySelector('${PLUGIN_FRAME}')`);
    assert.equal(await session.execute(`return document.querySelector('${PLUGIN_FRAME}').getAttribute('sandbox')`), "allow-scripts allow-downloads");
    // Without the AI package the built-in tool is not in the workspace.
    assert.equal(await session.execute("return document.querySelectorAll('.zantro-bitcoin-inscribe').length"), 0);

    await enterFrame(session);
    const failure = await session.waitFor(`return ${text(".calvane-failure")}`);
    assert.equal(failure, "Calvane could not open: Cannot load inscription recovery: Invalid saved inscription job.. Your saved recovery data has been kept.");
    await leaveFrame(session);
    assert.equal(await session.execute("return localStorage.getItem(arguments[0])", [JOB_KEY]), broken);

    // Without the record the page opens: the tool answers only after the
    // host handed out the channel and answered the recovery load on it.
    await session.execute("localStorage.removeItem(arguments[0])", [JOB_KEY]);
    await session.click(menuButton("Tools"));
    await session.click(packageEntry("Calvane"));
    await session.waitFor(`return !document.querySelector('${PLUGIN_FRAME}')`);
    await showFromTools(session, "Calvane");
    await session.waitFor(`return !!document.querySelector('${PLUGIN_FRAME}')`);
    await enterFrame(session);
    await session.waitFor(`return ${text(".zantro-inscribe-wallet")} === 'Wallet not connectedConnect Xverse'`);
    // Xverse only: no signer choice.
    assert.equal(await session.execute("return document.querySelector('.zantro-bitcoin-inscribe').textContent.includes('Signing wallet')"), false);

    // The wallet action opens Chrome on the bridge page; cancel ends that session.
    await session.click(button("Connect Xverse"));
    const first = new URL((await chrome.urls(1))[0]);
    assert.equal(first.hostname, "127.0.0.1");
    await session.waitFor(`return ${text(".zantro-inscribe-status")} === 'Connect Xverse in the Wallet Bridge browser tab…'`);
    await session.click("//button[.='Cancel wallet request']");
    assert.ok(await portRefuses(Number(first.port)), "the cancelled bridge session stops listening");
    const cancelled = await session.waitFor(`return ${text(".zantro-inscribe-error")}`);
    assert.equal(cancelled, "Wallet request cancelled. Nothing was broadcast by Zantro.");
    assert.equal(await session.execute(`return ${text(".zantro-inscribe-wallet")}`), "Wallet not connectedConnect Xverse");

    // Connected for real, a text prepared: the host keeps the job under the shared key.
    browser = await launchBrowser();
    await session.click(button("Connect Xverse"));
    const connect = await openBridgePage(browser, (await chrome.urls(2))[1], xverseWallet, WALLET);
    await connect.page.waitForFunction(() => !document.getElementById("approve").disabled);
    await connect.page.click("#approve");
    await session.waitFor(`return ${text(".zantro-bitcoin-inscribe")}.includes('Xverse connected')`);
    assert.deepEqual(connect.problems, []);
    await connect.close();
    await choose(session, ".zantro-bitcoin-inscribe", "text");
    await session.type("//textarea[@aria-label='Inscription text']", "from the plug-in");
    await session.click(button("Continue"));
    assert.equal(await session.execute("return document.querySelector('input[type=number]').disabled"), false, "the fee rate is editable");
    await session.click(button("Prepare inscription"));
    await session.waitFor(`return ${text(".zantro-inscribe-main")} === 'Review and sign in Xverse'`);
    const jobLine = await session.execute(`return ${text(".zantro-inscribe-job")}`);
    await leaveFrame(session);
    const preparedRecord = JSON.parse(await session.execute("return localStorage.getItem(arguments[0])", [JOB_KEY]));

    const stored = preparedRecord;
    assert.match(stored.id, /^[0-9a-f]{32}$/);
    assert.ok(jobLine.startsWith(`Job: ${stored.id}`));
    assert.equal(stored.destination, WALLET.ordinals);
    assert.equal(stored.wallet.paymentAddress, WALLET.payment);
    assert.equal(stored.build.totalSats, 12_546);
    assert.equal(stored.sources, undefined, "the plug-in keeps no item names");
    const sent = await fake.requests();
    assert.deepEqual(sent.map((request) => request.target.slice("/api/inscribe/".length)), ["plan", "prepare", "commit/build"]);
    // No AI Wallet id ever travels from the plug-in.
    assert.equal(JSON.parse(sent[2].body).agentWalletId, undefined);

    // Signed on the plug-in's own bridge page, finished, and the reveal shown in Chrome.
    await enterFrame(session);
    await session.click(button("Review and sign in Xverse"));
    const sign = await openBridgePage(browser, (await chrome.urls(3))[2], xverseWallet, WALLET, { signWithTestKey });
    await sign.page.waitForFunction(() => !document.getElementById("approve").disabled);
    assert.match(await sign.page.textContent("#summary"), /Total including postage: 12,546 sats/);
    await sign.page.click("#approve");
    await session.waitFor(`return ${text(".zantro-inscribe-main")} === 'New inscription'`);
    assert.deepEqual(sign.problems, []);
    await sign.close();
    assert.match(await session.execute(`return ${text(".zantro-inscribe-job")}`), /Inscription complete(b1e2d3c4){8}i0View transaction$/);
    await session.click(button("View transaction"));
    assert.equal((await chrome.urls(4))[3], `https://mempool.space/tx/${"b1e2d3c4".repeat(8)}`);
    await leaveFrame(session);
    const finished = JSON.parse(await session.execute("return localStorage.getItem(arguments[0])", [JOB_KEY]));
    assert.equal(finished.id, stored.id);
    assert.equal(finished.result.revealTxid, "b1e2d3c4".repeat(8));
  } catch (error) {
    if (session) error.message += `\n--- program output ---\n${session.output().slice(-4000)}`;
    throw error;
  } finally {
    await browser?.close();
    await session?.close();
    fake.stop();
    chrome.remove();
    removeDataHome(dataHome);
  }
});

test("a job prepared in the built-in tool is signed and finished in Calvane once Zantro AI is disabled", async () => {
  const dataHome = makeDataHome();
  const fake = await startInscribeFake();
  const chrome = makeFakeChrome();
  const env = inscribeEnv(dataHome, chrome, fake.bases);
  let session;
  let browser;
  try {
    session = await startProgram({ dataHome, env });
    await session.waitFor(FRAME);
    browser = await launchBrowser();
    await installPlugins(session, ["zantro-ai", "calvane"]);
    await showFromTools(session, "Calvane");
    await session.waitFor("return !!document.querySelector('.zantro-bitcoin-inscribe')");
    await session.click(button("Connect Xverse"));
    const connect = await openBridgePage(browser, (await chrome.urls(1))[0], xverseWallet, WALLET);
    await connect.page.waitForFunction(() => !document.getElementById("approve").disabled);
    await connect.page.click("#approve");
    await session.waitFor(`return ${text(".zantro-bitcoin-inscribe")}.includes('Xverse connected')`);
    await connect.close();
    await choose(session, ".zantro-bitcoin-inscribe", "text");
    await session.type("//textarea[@aria-label='Inscription text']", "begun in the built-in tool");
    await session.click(button("Continue"));
    await session.click(button("Prepare inscription"));
    await session.waitFor(`return ${text(".zantro-inscribe-main")} === 'Review and sign in Xverse'`);
    const begun = JSON.parse(await session.execute("return localStorage.getItem(arguments[0])", [JOB_KEY]));
    assert.equal(begun.sources.length, 1, "the built-in tool keeps the item names");

    // Without the AI package the same panel is Calvane's frame, over the same record.
    await session.click(menuButton("Settings"));
    await session.click(menuEntry("Plugins"));
    await session.click("//li[contains(@class,'zantro-plugin-entry') and h3='Zantro AI']//button[.='Disable']");
    await session.waitFor("return (document.querySelector('.zantro-plugin-manager')?.textContent ?? '').includes('Plugin disabled.')");
    await session.click("//button[@aria-label='Close Plugins']");
    await session.waitFor(`return !!document.querySelector('${PLUGIN_FRAME}')`);
    assert.equal(await session.execute("return document.querySelectorAll('.zantro-bitcoin-inscribe').length"), 0);
    await enterFrame(session);
    await session.waitFor(`return ${text(".zantro-inscribe-main")} === 'Review and sign in Xverse'`);
    assert.ok((await session.execute(`return ${text(".zantro-inscribe-job")}`)).startsWith(`Job: ${begun.id}`));
    await session.click(button("Review and sign in Xverse"));
    const sign = await openBridgePage(browser, (await chrome.urls(2))[1], xverseWallet, WALLET, { signWithTestKey });
    await sign.page.waitForFunction(() => !document.getElementById("approve").disabled);
    await sign.page.click("#approve");
    await session.waitFor(`return ${text(".zantro-inscribe-main")} === 'New inscription'`);
    await sign.close();
    await leaveFrame(session);

    const finished = JSON.parse(await session.execute("return localStorage.getItem(arguments[0])", [JOB_KEY]));
    assert.equal(finished.id, begun.id);
    assert.deepEqual(finished.build, begun.build);
    assert.deepEqual(finished.result.inscriptionIds, [`${"b1e2d3c4".repeat(8)}i0`]);
    const sent = await fake.requests();
    assert.deepEqual(
      sent.map((request) => request.target.slice("/api/inscribe/".length)),
      ["plan", "prepare", "commit/build", "commit/finalize", "reveal"],
    );
  } catch (error) {
    if (session) error.message += `\n--- program output ---\n${session.output().slice(-4000)}`;
    throw error;
  } finally {
    await browser?.close();
    await session?.close();
    fake.stop();
    chrome.remove();
    removeDataHome(dataHome);
  }
});
