// Settings › Zantro Updates in the real program against a fake release
// service on 127.0.0.1: no newer release, a cancelled confirmation, a
// release signed with another key and a feed that cannot be reached. The
// program runs from a copy of its folder, so that nothing can be staged
// beside the build.
import { test } from "node:test";
import assert from "node:assert/strict";
import { copyFileSync, existsSync, mkdirSync, readdirSync } from "node:fs";
import { basename, dirname, join } from "node:path";
import { PROGRAM, makeDataHome, removeDataHome, startProgram, DEADLINE_MS } from "./webdriver.js";
import { RELEASE_PATH, FEED_PATH, makeKeyPair, makeRelease, startUpdateFeed } from "../fakes/update_feed.js";

const FRAME = "return !!document.querySelector('main.zantro-shell') && !document.querySelector('.zantro-startup')";
const menuButton = (menu) => `//button[contains(@class,'zantro-menu-button') and .='${menu}']`;
const entry = (label) => `//div[@role='menu']//button[span[@class='zantro-menu-label' and .='${label}']]`;
const CHECK = "//button[.='Check for Updates']";

/** Waits for the page's alert or confirmation; answers it and returns its text. */
async function answerPrompt(session, accept, timeout = DEADLINE_MS) {
  const end = Date.now() + timeout;
  for (;;) {
    try {
      const text = await session.request("GET", session.s("/alert/text"));
      await session.request("POST", session.s(accept ? "/alert/accept" : "/alert/dismiss"), {});
      return text;
    } catch (error) {
      if (Date.now() > end) throw error;
      await new Promise((r) => setTimeout(r, 100));
    }
  }
}

async function noPrompt(session) {
  await assert.rejects(session.request("GET", session.s("/alert/text")), /no such alert/);
}

test("Zantro Updates: up to date, cancelled, wrong key, unreachable feed", async (t) => {
  const feed = await startUpdateFeed();
  t.after(() => feed.remove());
  const programFolder = join(feed.work, "vorlix-zantro");
  mkdirSync(programFolder);
  const program = join(programFolder, "vorlix-zantro");
  copyFileSync(PROGRAM, program);
  const stagedBeside = () =>
    readdirSync(dirname(programFolder)).filter((name) => name.startsWith(`.${basename(programFolder)}.update`));

  const release = makeKeyPair(feed.work, "release");
  const stranger = makeKeyPair(feed.work, "stranger");
  const dataHome = makeDataHome();
  t.after(() => removeDataHome(dataHome));
  const session = await startProgram({ dataHome, program, env: { ZANTRO_ENDPOINTS_FILE: feed.endpointsFile() } });
  try {
    await session.waitFor(FRAME);
    await session.click(menuButton("Settings"));
    await session.click(entry("Zantro Updates"));
    const version = await session.waitFor(
      "const p = document.querySelector('.zantro-updates-version'); return p && !p.textContent.endsWith('...') && p.textContent",
    );
    assert.equal(version, "Current version: 1.3.2");
    assert.equal(await session.execute("return document.querySelector('.zantro-updates-product').textContent"), "Vorlix Zantro Desktop Dravenko");

    // The running version is announced: one alert, nothing downloaded.
    feed.publish("1.3.2", makeRelease(feed.work, "1.3.2", release));
    await session.click(CHECK);
    assert.equal(await answerPrompt(session, true), "Vorlix Zantro is up to date.");
    await noPrompt(session);
    assert.deepEqual(feed.requests, [FEED_PATH]);

    // A newer release, and the user cancels: nothing downloaded.
    feed.publish("1.4.0", makeRelease(feed.work, "1.4.0", release));
    await session.click(CHECK);
    assert.equal(
      await answerPrompt(session, false),
      "Vorlix Zantro 1.4.0 is available.\n\nSave your current project before updating.\n" +
        "The application will close during installation.\n\nInstall update now?",
    );
    await noPrompt(session);
    assert.ok(!feed.requests.includes(RELEASE_PATH));

    // Signed with a key the program does not trust: downloaded, refused, nothing staged.
    feed.publish("1.4.0", makeRelease(feed.work, "1.4.0", stranger));
    await session.click(CHECK);
    assert.match(await answerPrompt(session, true), /^Vorlix Zantro 1\.4\.0 is available\./);
    assert.equal(await answerPrompt(session, true), "Update check failed.");
    assert.ok(feed.requests.includes(RELEASE_PATH));
    assert.deepEqual(stagedBeside(), []);

    // The service is gone: the same sentence, and the dialog is still there for another try.
    await feed.close();
    await session.click(CHECK);
    assert.equal(await answerPrompt(session, true), "Update check failed.");
    assert.equal(await session.execute("return !!document.querySelector('.zantro-updates')"), true);
    assert.deepEqual(stagedBeside(), []);
    assert.ok(existsSync(program));
  } finally {
    await session.close();
  }
});
