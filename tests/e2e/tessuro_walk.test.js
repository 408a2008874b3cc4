// Tessuro through the real program: installed from its released package
// file, opened from Tools → Analysis, its sandboxed frame analyses the
// example history, its CSV export is saved where the save dialog says (and
// not opened), and the frame cannot navigate anywhere outside the app.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { makeDataHome, removeDataHome, startProgram, DEADLINE_MS } from "./webdriver.js";
import { manager, managerText, pickPluginFile, releasedPackage, startWatchers, tryToLeave } from "./plugin_frames_walk.js";
import { menuButton, menuEntry, workspaceReady } from "./zantro_ai_setup.js";

const frame = "//iframe[contains(@class,'zantro-plugin-frame') and @title='Tessuro']";
const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

async function waitUntil(check, timeout = DEADLINE_MS) {
  const end = Date.now() + timeout;
  while (!check()) {
    if (Date.now() > end) throw new Error(`timed out waiting for: ${check}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

test("Tessuro installs, opens from Analysis with the example forecast, and its frame stays put", async (t) => {
  const dataHome = makeDataHome();
  const watchers = await startWatchers();
  t.after(() => {
    watchers.close();
    removeDataHome(dataHome);
  });
  const saved = join(dataHome, "history.csv");
  const session = await startProgram({ dataHome, env: { ...watchers.env, ZANTRO_TEST_DIALOG_ANSWERS: JSON.stringify([saved]) } });
  try {
    await session.waitFor(workspaceReady);
    await session.click(menuButton("Settings"));
    await session.click(menuEntry("Plugins"));
    await pickPluginFile(session, releasedPackage("tessuro"), "tessuro.zantroplugin");
    await session.waitFor(managerText("Tessuro · 0.1.0-dev"));
    // Tessuro is a local tool, not a wallet plug-in.
    await session.waitFor(managerText("Local HTML/WASM tool."));
    await session.click(`${manager}//button[.='Install']`);
    await session.waitFor(managerText("Plugin installed."));
    await session.click("//button[@aria-label='Close Plugins']");

    await session.click(menuButton("Tools"));
    const section = await session.execute(
      "return [...document.querySelectorAll('[role=menu] *')].some((node) => node.children.length === 0 && node.textContent === 'Analysis')",
    );
    assert.equal(section, true, "the Tools menu has an Analysis section");
    await session.click("//div[@role='menu']//button[contains(@class,'zantro-menu-item') and contains(., 'Tessuro')]");
    await session.waitFor(`return !!document.evaluate(${JSON.stringify(frame)}, document, null, 9).singleNodeValue`);
    assert.equal(await session.execute(`return document.evaluate(arguments[0], document, null, 9).singleNodeValue.getAttribute('sandbox')`, [frame]), "allow-scripts allow-downloads");

    // Inside the frame: the forecast module loads, the example fills the
    // history and the analysis shows its forecast end value.
    const id = await session.find(frame);
    await session.request("POST", session.s("/frame"), { id: { [ELEMENT]: id } });
    try {
      await session.waitFor("return document.querySelector('#engine')?.hidden === true && document.querySelectorAll('#rows tr').length === 14");
      await session.execute(
        "const page = document.querySelector('#page'); page.value = 'analysis'; page.dispatchEvent(new Event('change', { bubbles: true })); return null",
      );
      const figures = await session.waitFor(
        "const section = document.querySelector('section[data-page=analysis]'); return section && !section.hidden && document.querySelector('#figures').innerText",
      );
      assert.match(figures, /FORECAST · End value\s+12\.28 Ops/);
      assert.match(figures, /PAST · Average\s+7\.36 Ops\s+14 historical observations/);

      // A CSV export from the frame goes where the save dialog says and is not opened.
      await session.execute(
        "const page = document.querySelector('#page'); page.value = 'export'; page.dispatchEvent(new Event('change', { bubbles: true })); return null",
      );
      await session.clickCss("#export-csv");
      await waitUntil(() => existsSync(saved) && /\r\ntarget;\d{4}-\d\d-\d\d;20;"Operations per day"$/.test(readFileSync(saved, "utf8")));
      const csv = readFileSync(saved, "utf8").split("\r\n");
      assert.equal(csv[0], "\uFEFFphase;date;value;metric");
      assert.equal(csv.filter((line) => line.startsWith("history;")).length, 14);
    } finally {
      await session.request("POST", session.s("/frame/parent"), {});
    }

    const outcome = await tryToLeave(session, frame, watchers.base);
    assert.equal(outcome.popup, "null", JSON.stringify(outcome));
    assert.equal(outcome.stayed, true, JSON.stringify(outcome));
    assert.match(outcome.topUrl, /^app:\/\/localhost\//);
    assert.deepEqual(watchers.hits, [], "nothing reached the loopback server");
    assert.deepEqual(watchers.opened(), [], "nothing was handed to the desktop opener");
    // The frame is still Tessuro's page.
    await session.waitFor(`return !!document.evaluate(${JSON.stringify(frame)}, document, null, 9).singleNodeValue`);
  } finally {
    await session.close();
  }
});
