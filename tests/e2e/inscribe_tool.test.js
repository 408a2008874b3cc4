// The Inscribe Tool panel through the real program, shown under Calvane's
// name once the Zantro AI and Calvane packages are installed: Xverse
// connected on the Wallet Bridge page (a recording Chrome gets its address,
// Debian's chromium answers as Xverse with a key the test holds), a text
// prepared against the fake service with real commit PSBTs, the program quit
// and started again with the job waiting to be signed, a failed finalize, and
// the resumed job finished without a second signature; then the assistant
// preparing and creating an inscription with the user's Xverse.
import { test } from "node:test";
import assert from "node:assert/strict";
import { launchBrowser, makeFakeChrome, openBridgePage } from "./bridges.js";
import { WALLET, base64, btc, choose, installPlugins, showFromTools, signWithTestKey, startInscribeFake, xverseWallet, inscribeEnv } from "./inscribe_walk.js";
import { makeDataHome, removeDataHome, startProgram, DEADLINE_MS } from "./webdriver.js";
import { RESPONSES, messageItem, responsesReply, startModelApiFake } from "../fakes/model_api_fake.js";
import { saveOpenAi, textShown } from "./zantro_ai_setup.js";

const JOB_KEY = "vorlix:zantro:bitcoin-inscribe:job:v1";
const REVEAL = "b1e2d3c4".repeat(8);
const FRAME = "return !!document.querySelector('main.zantro-shell') && !document.querySelector('.zantro-startup')";
const TOOL = ".zantro-bitcoin-inscribe";
const text = (css) => `return document.querySelector('${css}')?.textContent ?? ''`;
const waitMain = (session, label, timeout = DEADLINE_MS) =>
  session.waitFor(`return document.querySelector('${TOOL} .zantro-inscribe-main')?.textContent === arguments[0]`, { args: [label], timeout });
const button = (label) => `//div[contains(@class,'zantro-bitcoin-inscribe')]//button[.='${label}']`;
const storedJob = (session) => session.execute(`return JSON.parse(localStorage.getItem("${JOB_KEY}") ?? "null")`);

test("inscribe a text in the panel, quit before signing, resume after a failed finalize without signing again", async () => {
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
    // With the AI package the panel is the built-in tool, titled with the plug-in's name.
    await session.waitFor(`return !!document.querySelector('${TOOL}')`);
    assert.match(await session.execute(text(TOOL)), /^NetworkBitcoin MainnetWallet not connectedConnect Xverse/);

    await session.click(button("Connect Xverse"));
    await session.waitFor(text(".zantro-inscribe-status"));
    assert.equal(await session.execute(text(".zantro-inscribe-status")), "Connect Xverse in the Wallet Bridge browser tab…");
    const connect = await openBridgePage(browser, (await chrome.urls(1))[0], xverseWallet, WALLET);
    await connect.page.waitForFunction(() => !document.getElementById("approve").disabled);
    await connect.page.click("#approve");
    await session.waitFor(`return (${text(TOOL).slice(7)}).includes('Xverse connected')`);
    assert.match(await session.execute(text(TOOL)), new RegExp(`Payment address: ${WALLET.payment}`));
    assert.deepEqual(connect.problems, []);
    await connect.close();

    await choose(session, TOOL, "text");
    await session.type("//textarea[@aria-label='Inscription text']", "gm from the walk");
    await session.waitFor(`return (${text(".zantro-inscribe-count").slice(7)}) === '1 inscription'`);
    await session.click(button("Continue"));
    assert.equal(await session.execute(`return document.querySelector('${TOOL} input[placeholder="bc1p…"]').value`), WALLET.ordinals);
    await waitMain(session, "Prepare inscription");
    await session.click(button("Prepare inscription"));
    await waitMain(session, "Review and sign in Xverse", 30_000);
    const costs = await session.execute(
      `return [...document.querySelectorAll('${TOOL} .zantro-inscribe-costs > div')].map((row) => row.querySelector('dt').textContent + ': ' + row.querySelector('dd').textContent)`,
    );
    assert.deepEqual(costs, ["Inscriptions: 1", "Postage: 546 sats", "Service fee: 1,000 sats", "Network fee: 11,000 sats", "Total: 12,546 sats"]);
    const prepared = await storedJob(session);
    assert.match(prepared.id, /^[0-9a-f]{32}$/);
    assert.match(await session.execute(text(".zantro-inscribe-job")), new RegExp(`^Job: ${prepared.id}Payment: ${WALLET.payment}`));
    assert.equal(prepared.signedPsbt, undefined);
    const sent = await fake.requests();
    assert.deepEqual(sent.map((request) => request.target.slice("/api/inscribe/".length)), ["plan", "prepare", "commit/build"]);
    assert.match(sent[1].body, /name="content"; filename="text-0.txt"\r\nContent-Type: text\/plain;charset=utf-8\r\n\r\ngm from the walk\r\n/);
  } catch (error) {
    if (session) error.message += `\n--- program output ---\n${session.output().slice(-4000)}`;
    throw error;
  } finally {
    await session?.close();
  }

  try {
    // Started again: the job is back, waiting for the signature.
    session = await startProgram({ dataHome, env });
    await session.waitFor(FRAME);
    await showFromTools(session, "Calvane");
    await waitMain(session, "Review and sign in Xverse");
    const job = await storedJob(session);
    assert.match(await session.execute(text(".zantro-inscribe-job")), new RegExp(`^Job: ${job.id}`));
    assert.match(await session.execute(text(".zantro-inscribe-costs")), /Total12,546 sats/);

    await fake.failNext("commit/finalize", 502, "Commit broadcast rejected by the mempool.");
    await session.click(button("Review and sign in Xverse"));
    const signUrl = (await chrome.urls(2))[1];
    await session.waitFor(text(".zantro-inscribe-status"));
    assert.equal(await session.execute(text(".zantro-inscribe-status")), "Waiting for Wallet Bridge…");
    const sign = await openBridgePage(browser, signUrl, xverseWallet, WALLET, { signWithTestKey });
    await sign.page.waitForFunction(() => !document.getElementById("approve").disabled);
    assert.match(await sign.page.textContent("#summary"), /Total including postage: 12,546 sats/);
    await sign.page.click("#approve");
    await session.waitFor(text(".zantro-inscribe-error"));
    await sign.close();
    assert.equal(await session.execute(text(".zantro-inscribe-error")), "Commit broadcast rejected by the mempool.");
    await waitMain(session, "Resume inscription");
    const signed = await storedJob(session);
    assert.ok(btc.Transaction.fromPSBT(base64.decode(signed.signedPsbt)).getInput(0).partialSig.length === 1);
    assert.equal(signed.commitTxid, undefined);
    // Signed jobs cannot be discarded.
    assert.equal(await session.execute(`return [...document.querySelectorAll('${TOOL} button')].some((b) => b.textContent === 'Discard preparation')`), false);

    await session.click(button("Resume inscription"));
    await session.waitFor(`return (${text(".zantro-inscribe-job").slice(7)}).includes('Inscription complete')`);
    assert.match(await session.execute(text(".zantro-inscribe-job")), new RegExp(`Inscription complete${REVEAL}i0View transaction$`));
    assert.equal(await session.execute(text(".zantro-inscribe-error")), "");
    await waitMain(session, "New inscription");
    const finished = await storedJob(session);
    assert.deepEqual(finished.result.inscriptionIds, [`${REVEAL}i0`]);

    // One build, one signature: both finalize attempts carry the same signed commit.
    const sent = await fake.requests();
    assert.deepEqual(
      sent.map((request) => request.target.slice("/api/inscribe/".length)),
      ["plan", "prepare", "commit/build", "commit/finalize", "commit/finalize", "reveal"],
    );
    assert.equal(JSON.parse(sent[3].body).signedPsbt, signed.signedPsbt);
    assert.equal(JSON.parse(sent[4].body).signedPsbt, signed.signedPsbt);
    assert.deepEqual(JSON.parse(sent[5].body), { inscribeId: job.id });

    await session.click(button("View transaction"));
    assert.deepEqual((await chrome.urls(3)).slice(2), [`https://mempool.space/tx/${REVEAL}`]);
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

async function grant(session, labels) {
  await session.execute("window.dispatchEvent(new CustomEvent('zantro:open-workspace-panel', { detail: 'tool-gateway' }))");
  await session.waitFor("return document.querySelector('[role=tablist][aria-label=\"AI settings pages\"]') !== null");
  await session.click("//button[@role='tab' and .='Permissions']");
  for (const label of labels) {
    const css = `input[aria-label='${label}']`;
    await session.waitFor(`return document.querySelector("${css}") && !document.querySelector("${css}").disabled`);
    await session.clickCss(css);
  }
  await session.click("//button[normalize-space()='Apply']");
  await session.waitFor(textShown("Permissions saved for this provider and model."));
}

test("the assistant reads status, prepares a text with Xverse, is held to its limit and creates the inscription", async () => {
  const dataHome = makeDataHome();
  const fake = await startInscribeFake();
  const model = await startModelApiFake();
  const chrome = makeFakeChrome();
  const env = inscribeEnv(dataHome, chrome, { ...fake.bases, openai: model.baseUrl });
  let session;
  let browser;
  try {
    session = await startProgram({ dataHome, env });
    await session.waitFor(FRAME);
    browser = await launchBrowser();
    model.route(RESPONSES, { body: responsesReply([messageItem("OK")]) });
    await installPlugins(session, ["zantro-ai", "calvane"]);
    await session.waitFor("return !document.querySelector('.zantro-plugin-manager') && !document.querySelector('[role=dialog]')");
    await saveOpenAi(session, "gpt-e2e", "sk-e2e-inscribe-7070");
    await grant(session, ["Prepare inscription write", "Create inscription write"]);

    const prepared = () => model.toolOutputs.find((entry) => entry.parsed?.result?.prepared)?.parsed.result;
    const create = (margin) => () => ({
      call: "zantro_inscription_create",
      arguments: { inscribeId: prepared().inscribeId, maxTotalSats: prepared().totalSats + margin },
    });
    model.script({
      steps: [
        { call: "zantro_inscription_prepare", arguments: { action: "status", destination: null, text: null } },
        { call: "zantro_inscription_prepare", arguments: { action: "prepare", destination: null, text: "gm from the assistant", walletId: "browser" } },
        create(-1),
        create(0),
        { text: "Your inscription is complete." },
      ],
    });
    await session.execute("window.dispatchEvent(new CustomEvent('zantro:open-workspace-panel', { detail: 'ai-terminal' }))");
    await session.waitFor("return !!document.querySelector('textarea[aria-label=\"Ask Zantro AI\"]:not([disabled])')");
    await session.type("//textarea[@aria-label='Ask Zantro AI']", "Inscribe 'gm from the assistant' with my Xverse.");
    await session.click("//form[contains(@class,'zantro-ai-terminal')]//button[.='Send']");

    // The connection and then the signature are the user's, on the bridge page.
    const connect = await openBridgePage(browser, (await chrome.urls(1, 60_000))[0], xverseWallet, WALLET);
    await session.waitFor(textShown("Approve the Xverse connection in your wallet. Zantro AI is waiting for your public account data."));
    await connect.page.waitForFunction(() => !document.getElementById("approve").disabled);
    await connect.page.click("#approve");
    const sign = await openBridgePage(browser, (await chrome.urls(2, 60_000))[1], xverseWallet, WALLET, { signWithTestKey });
    await session.waitFor(
      textShown("Review and approve the prepared transaction in your own Xverse wallet. Zantro AI cannot sign for you and is waiting."),
    );
    await sign.page.waitForFunction(() => !document.getElementById("approve").disabled);
    await sign.page.click("#approve");
    await session.waitFor(textShown("Your inscription is complete."));
    await connect.close();
    await sign.close();

    const [status, made, overBudget, created] = model.toolOutputs.map((entry) => entry.parsed);
    assert.equal(status.result.inscribeId, null);
    assert.equal(status.result.signingMode, null);
    assert.match(made.result.inscribeId, /^[0-9a-f]{32}$/);
    assert.deepEqual(
      [made.result.totalSats, made.result.prepared, made.result.signed, made.result.signingMode, made.result.requiresUserSignature, made.result.destination],
      [12_546, true, false, "xverse-browser-bridge", true, WALLET.ordinals],
    );
    assert.deepEqual(overBudget, { ok: false, error: "The prepared cost exceeds maxTotalSats. Do not execute this job." });
    assert.deepEqual(created.result.result.inscriptionIds, [`${REVEAL}i0`]);
    assert.equal(created.result.commitTxid, "c0ffee00".repeat(8));
    // One build and one signature for the job; the refused call sent nothing.
    const sent = await fake.requests();
    assert.deepEqual(
      sent.map((request) => request.target.slice("/api/inscribe/".length)),
      ["plan", "prepare", "commit/build", "commit/finalize", "reveal"],
    );
    assert.deepEqual((await chrome.urls(2)).length, 2);
    // The panel under Calvane's name shows the assistant's job.
    await session.waitFor(`return (document.querySelector('${TOOL} .zantro-inscribe-job')?.textContent ?? '').includes('Inscription complete')`);
  } catch (error) {
    if (session) error.message += `\n--- program output ---\n${session.output().slice(-4000)}`;
    throw error;
  } finally {
    await browser?.close();
    await session?.close();
    await model.close();
    fake.stop();
    chrome.remove();
    removeDataHome(dataHome);
  }
});
