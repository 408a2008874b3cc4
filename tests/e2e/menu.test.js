// The menu bar in the real window with the dock beside it: a Tools entry
// toggles its panel, the check mark follows what the dock announces, Escape
// and a press outside close the menu, and the theme entries keep it open.
import { test } from "node:test";
import assert from "node:assert/strict";
import { makeDataHome, removeDataHome, startProgram } from "./webdriver.js";

const FRAME = "return !!document.querySelector('main.zantro-shell') && !document.querySelector('.zantro-startup')";
const menuButton = (menu) => `//button[contains(@class,'zantro-menu-button') and .='${menu}']`;
const entry = (label) => `//div[@role='menu']//button[span[@class='zantro-menu-label' and .='${label}']]`;
const menuOpen = "return document.querySelector('[role=menu]') !== null";
const counterChecked = `return [...document.querySelectorAll('[role=menu] .zantro-menu-item')]
  .find((b) => b.textContent.includes('Counter')).querySelector('.zantro-menu-check').classList.contains('is-active')`;

async function pressKey(session, key) {
  await session.request("POST", session.s("/actions"), {
    actions: [{ type: "key", id: "keyboard", actions: [{ type: "keyDown", value: key }, { type: "keyUp", value: key }] }],
  });
  await session.request("DELETE", session.s("/actions"));
}

test("Tools entries toggle dock panels with their check marks; Escape, outside presses and themes", async (t) => {
  const dataHome = makeDataHome();
  t.after(() => removeDataHome(dataHome));
  const session = await startProgram({ dataHome });
  try {
    await session.waitFor(FRAME);
    await session.click(menuButton("Tools"));
    assert.equal(await session.execute(counterChecked), false);
    await session.click(entry("Counter"));
    assert.equal(await session.execute(menuOpen), false);
    await session.waitFor("return document.querySelector('[data-zantro-tool=\"counter\"]') !== null");
    await session.click(menuButton("Tools"));
    assert.equal(await session.execute(counterChecked), true);
    await session.click(entry("Counter"));
    await session.waitFor("return document.querySelector('[data-zantro-tool=\"counter\"]') === null");

    await session.click(menuButton("View"));
    await session.click(entry("Dark"));
    assert.equal(await session.execute("return document.documentElement.getAttribute('data-theme')"), "dark");
    assert.equal(await session.execute(menuOpen), true);
    await pressKey(session, "\uE00C");
    assert.equal(await session.execute(menuOpen), false);

    await session.click(menuButton("Help"));
    await session.click("//div[contains(@class,'zantro-canvas-viewport')]");
    assert.equal(await session.execute(menuOpen), false);
  } finally {
    await session.close();
  }
});
