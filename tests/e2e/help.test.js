// Welcome, guide and context help in the real program: the welcome on a
// first start and its "Don’t show again" across a restart, Help › Meet Mirel
// and its setup buttons, the sandboxed guide frame, and help mode explaining
// File › Save without saving.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { setTimeout as delay } from "node:timers/promises";
import { makeDataHome, removeDataHome, startProgram, DEADLINE_MS } from "./webdriver.js";

const FRAME = "return !!document.querySelector('main.zantro-shell') && !document.querySelector('.zantro-startup')";
const WELCOME_OPEN = "const d = document.querySelector('dialog.zantro-welcome'); return !!d && d.open";
const menuButton = (menu) => `//button[contains(@class,'zantro-menu-button') and .='${menu}']`;
const entry = (label) => `//div[@role='menu']//button[span[@class='zantro-menu-label' and .='${label}']]`;
const ESCAPE = "\uE00C";
const NETWORK_EMPTY = 0;

test("welcome: first start, the video plays, Don’t show again across a restart, Meet Mirel and Add wallet", async (t) => {
  const dataHome = makeDataHome();
  t.after(() => removeDataHome(dataHome));
  let session = await startProgram({ dataHome, welcome: true });
  try {
    await session.waitFor(FRAME);
    await session.waitFor(WELCOME_OPEN);
    assert.equal(await session.execute("return document.activeElement.textContent"), "Skip");
    assert.equal(
      await session.execute("return document.querySelector('dialog.zantro-welcome h2').textContent"),
      "Welcome to your workspace.",
    );
    // Nothing of the video is loaded before play: the element has no source yet.
    // (The web view keeps no resource timing for the app: scheme, so the
    // element's own state is what tells.)
    assert.deepEqual(
      await session.execute(
        "const v = document.querySelector('dialog.zantro-welcome video'); return [v.networkState, v.currentSrc];",
      ),
      [NETWORK_EMPTY, ""],
    );
    // Count the page's fetches of the video from here on.
    await session.execute(
      `const fetchOnce = window.fetch;
       window.__videoFetches = 0;
       window.fetch = (url, ...rest) => {
         if (String(url).endsWith('/welcome/mirel-introduction.mp4')) window.__videoFetches += 1;
         return fetchOnce(url, ...rest);
       };`,
    );
    // Asked to play, the video really plays in the program's web view, from a
    // blob of the embedded file, and the workspace shows no start-up error box.
    await session.click("//dialog[contains(@class,'zantro-welcome')]//button[.='Meet Mirel — play introduction']");
    const outcome = await session.waitFor(
      `const v = document.querySelector('dialog.zantro-welcome video');
       if (!v) return document.querySelector('img.zantro-welcome-poster') ? 'poster' : '';
       return v.currentTime > 0 ? 'plays' : '';`,
      { timeout: DEADLINE_MS },
    );
    assert.equal(outcome, "plays");
    const blobUrl = await session.execute("return document.querySelector('dialog.zantro-welcome video').currentSrc");
    assert.match(blobUrl, /^blob:/);
    // Playing again through the video's own control fetches nothing more.
    await session.execute("const v = document.querySelector('dialog.zantro-welcome video'); v.pause(); return v.play();");
    assert.equal(await session.execute("return window.__videoFetches"), 1);
    await delay(300);
    assert.equal(await session.execute("return document.getElementById('zantro-startup-error')"), null);

    // Two columns in the program's window (it cannot be made 700 px narrow:
    // help_layout.test.js checks the stacked layout in chromium).
    assert.equal(
      await session.execute(
        "return getComputedStyle(document.querySelector('.zantro-welcome-body')).gridTemplateColumns.split(' ').length",
      ),
      2,
    );

    await session.click("//dialog[contains(@class,'zantro-welcome')]//input[@type='checkbox']");
    assert.equal(await session.execute("return localStorage.getItem('vorlix:zantro:welcome:hidden')"), "1");
    await session.click("//button[.='Start exploring']");
    assert.equal(await session.execute(WELCOME_OPEN), false);
    // Closing freed the video's blob.
    assert.equal(
      await session.executeAsync(
        "const done = arguments[arguments.length - 1]; fetch(arguments[0]).then(() => done('read'), () => done('gone'));",
        [blobUrl],
      ),
      "gone",
    );
  } finally {
    await session.close();
  }

  session = await startProgram({ dataHome, welcome: true });
  try {
    await session.waitFor(FRAME);
    await delay(1500);
    assert.equal(await session.execute(WELCOME_OPEN), false);
    await session.click(menuButton("Help"));
    await session.click(entry("Meet Mirel"));
    await session.waitFor(WELCOME_OPEN);
    assert.equal(
      await session.execute("return document.querySelector('dialog.zantro-welcome input[type=checkbox]').checked"),
      true,
    );
    // Escape runs the welcome's own close.
    await session.keys(ESCAPE);
    await session.releaseActions();
    assert.equal(await session.execute(WELCOME_OPEN), false);

    await session.click(menuButton("Help"));
    await session.click(entry("Meet Mirel"));
    await session.waitFor(WELCOME_OPEN);
    await session.click("//dialog[contains(@class,'zantro-welcome')]//button[.='Add wallet']");
    assert.equal(await session.execute(WELCOME_OPEN), false);
    await session.waitFor("return !!document.querySelector('[role=dialog][aria-label=\"Import from Wallet\"]')");
  } finally {
    await session.close();
  }
});

test("guide frame and context help: sandboxed guide, File › Save explained and not run, Escape leaves", async (t) => {
  const dataHome = makeDataHome();
  const work = mkdtempSync(join(tmpdir(), "zantro-help-"));
  t.after(() => {
    removeDataHome(dataHome);
    rmSync(work, { recursive: true, force: true });
  });
  const saved = join(work, "explained.qelt");
  const session = await startProgram({ dataHome, env: { ZANTRO_TEST_DIALOG_ANSWERS: JSON.stringify([saved]) } });
  try {
    await session.waitFor(FRAME);

    // The guide: a frame without permissions, sized to the window, with the guide's index in it.
    await session.click(menuButton("Help"));
    await session.click(entry("Zantro Guide"));
    const frame = await session.waitFor(
      `const f = document.querySelector('iframe[title="Zantro Guide"]');
       if (!f) return null;
       const style = getComputedStyle(f);
       return { src: f.getAttribute('src'), sandbox: f.getAttribute('sandbox'), border: style.borderTopWidth,
                height: f.getBoundingClientRect().height, want: Math.min(innerHeight * 0.68, 650),
                reachable: (() => { try { return f.contentDocument !== null; } catch { return false; } })() };`,
    );
    assert.equal(frame.src, "/zantro-guide/index.html");
    assert.equal(frame.sandbox, "");
    assert.equal(frame.border, "0px");
    assert.ok(Math.abs(frame.height - frame.want) < 1, JSON.stringify(frame));
    assert.equal(frame.reachable, false);
    const frameId = await session.find("//iframe[@title='Zantro Guide']");
    await session.request("POST", session.s("/frame"), { id: { "element-6066-11e4-a52e-4f735466cecf": frameId } });
    const inside = await session.waitFor(
      "return document.readyState === 'complete' && document.querySelector('main h1') && [document.title, document.querySelectorAll('section').length]",
    );
    assert.deepEqual(inside, ["Zantro Guide", 14]);
    await session.request("POST", session.s("/frame/parent"), {});
    await session.keys(ESCAPE);
    await session.releaseActions();
    await session.waitFor("return !document.querySelector('iframe[title=\"Zantro Guide\"]')");

    // Help mode: the toggle (after the selection toolbar's buttons), File opens its menu, Save is explained and not run.
    await session.execute("window.dispatchEvent(new CustomEvent('zantro:open-workspace-panel', { detail: 'selection' }))");
    await session.waitFor("return document.querySelector('.zantro-selection-toolbar .zantro-context-help-toggle') !== null");
    await session.click("//button[contains(@class,'zantro-context-help-toggle')]");
    assert.equal(await session.execute("return document.documentElement.classList.contains('zantro-context-help-active')"), true);
    await session.click(menuButton("File"));
    await session.waitFor("return document.querySelector('[role=menu]') !== null");
    await session.click(entry("Save"));
    const explained = await session.execute(
      "return [document.getElementById('zantro-context-help-heading').textContent, document.querySelector('.zantro-context-help-panel [role=status]').textContent]",
    );
    assert.equal(explained[0], "Save");
    assert.match(explained[1], /Open Help → Zantro Guide/);
    assert.equal(await session.execute("return document.querySelector('[role=menu]') !== null"), true);

    // The highlight sits 2 px outside the explained control and never takes the pointer.
    const geometry = await session.execute(
      `const h = document.querySelector('.zantro-context-help-highlight').getBoundingClientRect();
       const b = [...document.querySelectorAll('[role=menu] button')].find((x) => x.textContent.startsWith('Save')).getBoundingClientRect();
       const hit = document.elementFromPoint(h.left + h.width / 2, h.top + h.height / 2);
       return { dx: b.left - h.left, dw: h.width - b.width, hitIsHighlight: hit.classList.contains('zantro-context-help-highlight') };`,
    );
    assert.deepEqual(geometry, { dx: 2, dw: 4, hitIsHighlight: false });

    // Ctrl with the wheel is stopped (no zoom); a plain wheel is left to scroll.
    const wheel = await session.execute(
      `const target = document.querySelector('.zantro-canvas-viewport');
       const ctrl = new WheelEvent('wheel', { ctrlKey: true, deltaY: 100, bubbles: true, cancelable: true });
       const plain = new WheelEvent('wheel', { deltaY: 100, bubbles: true, cancelable: true });
       target.dispatchEvent(ctrl); target.dispatchEvent(plain);
       return [ctrl.defaultPrevented, plain.defaultPrevented];`,
    );
    assert.deepEqual(wheel, [true, false]);

    // The highlight follows the pointer to the explainable element under it.
    const file = await session.execute(
      `const r = [...document.querySelectorAll('.zantro-menu-button')].find((b) => b.textContent === 'Edit').getBoundingClientRect();
       return { x: r.left + r.width / 2, y: r.top + r.height / 2, left: r.left };`,
    );
    await session.mouse([{ x: file.x, y: file.y }]);
    await session.releaseActions();
    const followed = await session.waitFor(
      "const h = document.querySelector('.zantro-context-help-highlight'); return h && h.getBoundingClientRect().left",
    );
    assert.equal(followed, file.left - 2);

    await delay(500);
    assert.equal(existsSync(saved), false);

    // Escape leaves help mode and gives the focus back to the toggle.
    await session.keys(ESCAPE);
    await session.releaseActions();
    assert.equal(await session.execute("return document.documentElement.classList.contains('zantro-context-help-active')"), false);
    assert.equal(await session.execute("return document.querySelector('.zantro-context-help-panel')"), null);
    assert.equal(
      await session.execute("return document.activeElement.classList.contains('zantro-context-help-toggle')"),
      true,
    );
  } finally {
    await session.close();
  }
});
