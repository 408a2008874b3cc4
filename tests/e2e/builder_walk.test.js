// The builder through the real program, with Zantro AI installed: the
// example project is tested, installed and archived as a local package that
// the plug-in manager reviews (and refuses once edited by hand); its panel's
// sandbox runs it and cannot navigate out; the example data tool is installed
// and its panel runs; the installed copy is archived again at start; the
// rainbow theme survives a restart and the default comes back exactly; the
// archived file brings a deleted project back; project code reaching for the
// network or leaving its frame gets nowhere.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import { makeDataHome, removeDataHome, startProgram, DEADLINE_MS } from "./webdriver.js";
import { managerText, pickPluginFile, startWatchers, tryToLeave } from "./plugin_frames_walk.js";
import { installZantroAi, menuButton, menuEntry, textShown, workspaceReady } from "./zantro_ai_setup.js";

const packageEntry = (label) => `//div[@role='menu']//button[contains(@class,'zantro-menu-item') and normalize-space(text())='${label}']`;
const inBuilder = (label) => `//div[contains(@class,'zantro-builder')]//button[normalize-space(.)='${label}']`;
const inThemes = (label) => `//div[contains(@class,'zantro-theme-builder')]//button[normalize-space(.)='${label}']`;
const previewFrame = "//div[contains(@class,'zantro-builder-built')]//iframe[@title='Collection Notes — Preview']";
const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";
const panelPlaced = "return [...document.querySelectorAll('[data-zantro-tool]')].some((frame) => frame.dataset.zantroTool === arguments[0])";
const rootStyle = "return document.documentElement.style.cssText";
const rainbow = { "--bg": "#181325", "--surface": "#241d35", "--accent": "#35e59d", "--text": "#fff5ef" };
const rootColours = `return Object.fromEntries(${JSON.stringify(Object.keys(rainbow))}.map((name) => [name, document.documentElement.style.getPropertyValue(name)]))`;

// Builder panels scroll; a button below the fold is brought into view first,
// once it is there (a panel's content loads when the panel first opens).
async function press(session, xpath) {
  await session.waitFor("return !!document.evaluate(arguments[0], document, null, 9).singleNodeValue", { args: [xpath] });
  await session.execute("document.evaluate(arguments[0], document, null, 9).singleNodeValue.scrollIntoView({ block: 'center' }); return null", [xpath]);
  await session.click(xpath);
}

/** Replaces the selected project's source in the editor and saves it. */
async function saveSource(session, project) {
  await session.execute(
    `const source = document.querySelector('.zantro-builder-source');
     Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(source, arguments[0]);
     source.dispatchEvent(new Event('input', { bubbles: true }));
     return null`,
    [JSON.stringify(project)],
  );
  await press(session, inBuilder("Save source"));
  await session.waitFor(textShown("Source saved."));
}

async function openPackagePanel(session, label) {
  await session.click(menuButton("Tools"));
  await session.click(packageEntry(label));
}

async function waitUntilFile(path, timeout = DEADLINE_MS) {
  const end = Date.now() + timeout;
  while (!existsSync(path)) {
    if (Date.now() > end) throw new Error(`no file at ${path}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

test("projects, data tools and themes of the builder", async (t) => {
  const dataHome = makeDataHome();
  const watchers = await startWatchers();
  t.after(() => {
    watchers.close();
    removeDataHome(dataHome);
  });
  const archive = join(dataHome, "com.vorlix.zantro", "Plugins", "Built", "collection-notes.zantroplugin");
  let session = await startProgram({ dataHome, env: watchers.env });
  let baseline;
  let local;
  try {
    await session.waitFor(workspaceReady);
    baseline = await session.execute(rootStyle);
    await installZantroAi(session);

    // A project: the example, its tests, the tested install and its archive.
    await openPackagePanel(session, "AI Builder");
    await press(session, inBuilder("New example project"));
    await press(session, inBuilder("Run project tests"));
    await session.waitFor(textShown("Project tests passed."));
    await press(session, inBuilder("Install tested plugin"));
    await session.waitFor(`return !!document.evaluate(${JSON.stringify(inBuilder("Open installed plugin"))}, document, null, 9).singleNodeValue`);
    await waitUntilFile(archive);
    local = JSON.parse(readFileSync(archive, "utf8"));
    assert.deepEqual(Object.keys(local), ["schema", "roziApi", "project", "sha256"]);
    assert.equal(local.schema, "zantro-local-plugin-v1");
    assert.equal(local.project.id, "collection-notes");
    assert.match(local.sha256, /^[0-9a-f]{64}$/);

    // The installed panel's sandbox runs the project and cannot leave.
    await press(session, inBuilder("Open installed plugin"));
    await session.waitFor(`return !!document.evaluate(${JSON.stringify(previewFrame)}, document, null, 9).singleNodeValue`);
    await session.request("POST", session.s("/frame"), { id: { [ELEMENT]: await session.find(previewFrame) } });
    try {
      await session.waitFor("return !!document.getElementById('add')");
      await session.execute("document.getElementById('collection').value = 'Runes'; return null");
      await session.click("//button[@id='add']");
      assert.deepEqual(await session.execute("return [...document.querySelectorAll('#notes li')].map((item) => item.textContent)"), ["Runes"]);
    } finally {
      await session.request("POST", session.s("/frame/parent"), {});
    }
    assert.equal(await session.execute("return document.evaluate(arguments[0], document, null, 9).singleNodeValue.getAttribute('sandbox')", [previewFrame]), "allow-scripts");
    const outcome = await tryToLeave(session, previewFrame, watchers.base);
    assert.equal(outcome.popup, "null", JSON.stringify(outcome));
    assert.equal(outcome.stayed, true, JSON.stringify(outcome));
    assert.match(outcome.topUrl, /^app:\/\/localhost\//);
    assert.deepEqual(watchers.hits, [], "nothing reached the loopback server");
    assert.deepEqual(watchers.opened(), [], "nothing was handed to the desktop opener");
    // Its menu entry (under the builder's, by the project's name) puts it away again.
    await openPackagePanel(session, "Collection Notes");
    await session.waitFor(`return !document.evaluate(${JSON.stringify(previewFrame)}, document, null, 9).singleNodeValue`);

    // The plug-in manager reviews the archived file as a local plug-in and
    // refuses a copy whose project was edited without its digest.
    await session.click(menuButton("Settings"));
    await session.click(menuEntry("Plugins"));
    await pickPluginFile(session, readFileSync(archive), "collection-notes.zantroplugin");
    await session.waitFor(managerText("Review local plugin"));
    await session.waitFor(managerText("Collection Notes"));
    const edited = { ...local, project: { ...local.project, name: "Collection Notes (edited)" } };
    await pickPluginFile(session, Buffer.from(JSON.stringify(edited)), "collection-notes.zantroplugin");
    await session.waitFor(managerText("Local plugin package checksum mismatch."));
    assert.equal(await session.execute("return document.body.innerText.includes('Review local plugin')"), false);
    await session.click("//button[@aria-label='Close Plugins']");

    // A data tool: the example draft is installed and its own panel runs it.
    await press(session, inBuilder("Load example"));
    await session.waitFor(textShown("Demonstration draft loaded."));
    await press(session, inBuilder("Install / update tool"));
    await session.waitFor(textShown("Tool installed."));
    await session.click("//ul[contains(@class,'zantro-builder-tools')]/li[span='Duplicate Asset Finder']/button[.='Open']");
    const runTool = "//div[contains(@class,'zantro-data-tool')]//button[.='Run tool']";
    await session.waitFor(`return !!document.evaluate(${JSON.stringify(runTool)}, document, null, 9).singleNodeValue`);
    await session.click(runTool);
    const result = JSON.parse(await session.waitFor("return document.querySelector('.zantro-data-tool .zantro-builder-result')?.textContent"));
    assert.ok(result.length > 0 && result.every((row) => row.id === "asset-1"), JSON.stringify(result));

    // A theme: the rainbow example saved and applied.
    await openPackagePanel(session, "AI Theme Builder");
    await press(session, inThemes("Rainbow example"));
    await press(session, inThemes("Save & apply"));
    await session.waitFor(textShown("Theme action completed."));
    assert.deepEqual(await session.execute(rootColours), rainbow);
  } finally {
    await session.close();
  }

  // The builder writes the installed copies again as it starts.
  rmSync(archive);
  session = await startProgram({ dataHome, env: watchers.env });
  try {
    await session.waitFor(workspaceReady);
    await waitUntilFile(archive);
    assert.deepEqual(JSON.parse(readFileSync(archive, "utf8")), local);
    // The saved theme comes back with the package, before any builder panel is opened.
    await session.waitFor(`${rootColours.replace("return ", "return JSON.stringify(")}) === arguments[0]`, { args: [JSON.stringify(rainbow)] });
    // The workspace keeps its open panels across the restart; the menu entry toggles.
    // A restored panel's frame is placed with the workspace; its content comes
    // when its code has loaded. The menu entry toggles, so ask for the frame.
    if (!(await session.execute(panelPlaced, ["plugin:ai-theme-builder"]))) await openPackagePanel(session, "AI Theme Builder");
    await press(session, inThemes("Reset to Default"));
    await session.waitFor(textShown("Zantro Default restored."));
    assert.equal(await session.execute(rootStyle), baseline);

    // The archived file brings a deleted project back: the manager tests it
    // in the sandbox and installs it.
    // Put the panels floating over AI Builder away first.
    await openPackagePanel(session, "AI Theme Builder");
    await openPackagePanel(session, "Duplicate Asset Finder");
    await session.waitFor("return !document.querySelector('.zantro-theme-builder') && !document.querySelector('.zantro-data-tool')");
    if (!(await session.execute(panelPlaced, ["plugin:ai-builder"]))) await openPackagePanel(session, "AI Builder");
    await press(session, inBuilder("Delete project"));
    await session.waitFor(`return !document.evaluate(${JSON.stringify(inBuilder("Run project tests"))}, document, null, 9).singleNodeValue`);
    await session.click(menuButton("Settings"));
    await session.click(menuEntry("Plugins"));
    await pickPluginFile(session, readFileSync(archive), "collection-notes.zantroplugin");
    await session.waitFor(managerText("Review local plugin"));
    await session.click("//section[@aria-label='Review local plugin']//button[.='Test and install local plugin']");
    await session.waitFor(managerText("Local plugin tested, saved to the plugin folder and installed."));
    await session.click("//button[@aria-label='Close Plugins']");
    await session.waitFor(`return !!document.evaluate(${JSON.stringify(inBuilder("Open installed plugin"))}, document, null, 9).singleNodeValue`);
    assert.deepEqual(JSON.parse(readFileSync(archive, "utf8")), local);

    // Project code that reaches for the network and tries to leave, saved
    // through the source editor and tested in the program's own engine:
    // the policy blocks it and nothing arrives.
    const base = watchers.base;
    const probe = {
      ...local.project,
      files: {
        "panel.html": `<p>probe</p><img src="${base}/markup-image"><form id="form" action="${base}/form"></form>`,
        "style.css": `body { background: url("${base}/css-image"); }`,
        "main.js": `
          fetch("${base}/fetch").catch(() => {});
          new Image().src = "${base}/script-image";
          try { new WebSocket("${base.replace("http:", "ws:")}/socket"); } catch {}
          try { document.getElementById("form").submit(); } catch {}
          try { window.open("${base}/window-open"); } catch {}
          try { top.location.href = "${base}/top"; } catch {}
          setTimeout(() => { location.href = "${base}/self"; }, 100);`,
        "tests.js": 'zantro.test("waits for the attempts", () => new Promise((resolve) => setTimeout(resolve, 800)));',
      },
    };
    await saveSource(session, probe);
    await press(session, inBuilder("Run project tests"));
    const report = await session.waitFor("return document.querySelector('.zantro-builder-report')?.innerText.includes('Revision 2') && document.querySelector('.zantro-builder-report').innerText");
    assert.match(report, /Project tests failed\./);
    assert.match(report, /waits for the attempts\n/);
    assert.match(report, /Blocked by sandbox policy: connect-src/);

    // The shell lets a frame replace itself with a blob: document it made;
    // that document keeps the frame's policy and reaches nothing either.
    const made = `<img src="${base}/from-blob-image"><script>fetch("${base}/from-blob").catch(() => {});<\/script>`;
    await saveSource(session, {
      ...probe,
      files: {
        ...probe.files,
        "panel.html": "<p>leaving</p>",
        "main.js": `setTimeout(() => { location.href = URL.createObjectURL(new Blob([${JSON.stringify(made)}], { type: "text/html" })); }, 50);`,
      },
    });
    await press(session, inBuilder("Preview saved source"));
    const preview = "//div[contains(@class,'zantro-builder')]//iframe[@title='Collection Notes — Preview']";
    await session.waitFor(`return !!document.evaluate(${JSON.stringify(preview)}, document, null, 9).singleNodeValue`);
    await session.request("POST", session.s("/frame"), { id: { [ELEMENT]: await session.find(preview) } });
    try {
      await session.waitFor("return location.href.startsWith('blob:null/')");
    } finally {
      await session.request("POST", session.s("/frame/parent"), {});
    }
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.deepEqual(watchers.hits, [], "nothing reached the loopback server");
    assert.deepEqual(watchers.opened(), [], "nothing was handed to the desktop opener");
  } finally {
    await session.close();
  }
});
