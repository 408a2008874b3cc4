// The workspace through the real program: first start, a change kept across
// a restart, undo and redo by keys, a broken stored document, and closing
// while the store refuses writes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { makeDataHome, removeDataHome, startProgram, DEADLINE_MS, queryStore } from "./webdriver.js";

const FRAME = "return !!document.querySelector('main.zantro-shell') && !document.querySelector('.zantro-startup')";
const folders = "return window.__ZANTRO_AUTOMATION__.getProjectState().explorer.folders.map((f) => f.name)";

function databasePath(dataHome) {
  return join(dataHome, "com.vorlix.zantro", "zantro.sqlite3");
}

const sqlite = queryStore;

const WALLET = "bitcoin:bc1qprojectwallet";
const walletProject = {
  schema: "vorlix-zantro",
  version: 1,
  sources: [{ id: WALLET, label: "Vault", address: "bc1qprojectwallet", enabled: true, color: "#f7931a", createdAt: 1 }],
  items: {},
  explorer: { folders: [], folderItems: {} },
  canvas: { activeCanvasId: "canvas-1", canvases: [{ id: "canvas-1", name: "Canvas 1", topZ: 0, cards: [] }] },
  drafts: {},
  notes: {},
  updatedAt: 1,
};

/** Stores a project with one wallet and loads the page again, so the explorer shows that wallet. */
async function openWalletProject(session) {
  assert.deepEqual(await session.invoke("zantro_project_store_save", { document: JSON.stringify(walletProject) }), { ok: null });
  await session.refresh();
  await session.waitFor(FRAME);
}

/** Creates a folder in the wallet as the user does: its row's "Create folder" button and the name prompt. */
async function createFolder(session, name) {
  const wallet = `//div[@data-source-id='${WALLET}']`;
  await session.execute("window.prompt = () => arguments[0]; return null", [name]);
  if (!(await session.execute("return !!document.querySelector('.zantro-explorer-category-row')"))) {
    await session.click(`${wallet}//button[@aria-label='Expand wallet']`);
  }
  await session.click(`${wallet}//button[@aria-label='Create folder']`);
}

async function pressKeys(session, keys) {
  const down = keys.map((value) => ({ type: "keyDown", value }));
  const up = [...keys].reverse().map((value) => ({ type: "keyUp", value }));
  await session.request("POST", session.s("/actions"), {
    actions: [{ type: "key", id: "keyboard", actions: [...down, ...up] }],
  });
  await session.request("DELETE", session.s("/actions"));
}

/** Waits until the program has ended: the session loses its browser. */
async function windowClosed(session) {
  const closeBy = Date.now() + DEADLINE_MS;
  while (Date.now() < closeBy) {
    try {
      await session.execute("return 1");
    } catch {
      return;
    }
    await new Promise((r) => setTimeout(r, 200));
  }
  assert.fail("the window should have closed");
}

const CONTROL = "\uE009";
const SHIFT = "\uE008";

test("a change is saved, undone and redone by keys, and survives a restart", async (t) => {
  const dataHome = makeDataHome();
  t.after(() => removeDataHome(dataHome));
  let session = await startProgram({ dataHome });
  try {
    await session.waitFor(FRAME);
    await openWalletProject(session);
    await createFolder(session, "Grails");
    await session.executeAsync("window.__ZANTRO_AUTOMATION__.flushProjectSaves().then(arguments[0])");
    assert.deepEqual(await session.execute(folders), ["Grails"]);

    await pressKeys(session, [CONTROL, "z"]);
    assert.deepEqual(await session.execute(folders), []);
    await pressKeys(session, [CONTROL, SHIFT, "z"]);
    assert.deepEqual(await session.execute(folders), ["Grails"]);
    await session.executeAsync("window.__ZANTRO_AUTOMATION__.flushProjectSaves().then(arguments[0])");
    const shot = await session.screenshot();
    mkdirSync(join(import.meta.dirname, "artifacts"), { recursive: true });
    writeFileSync(join(import.meta.dirname, "artifacts", "workspace-frame.png"), shot);
  } finally {
    await session.close();
  }

  session = await startProgram({ dataHome });
  try {
    await session.waitFor(FRAME);
    assert.deepEqual(await session.execute(folders), ["Grails"]);
    const stored = JSON.parse(sqlite(dataHome, "SELECT document FROM zantro_project_state WHERE id = 1"));
    assert.equal(stored.schema, "vorlix-zantro");
    assert.deepEqual(stored.explorer.folders.map((f) => f.name), ["Grails"]);
  } finally {
    await session.close();
  }
});

test("a broken stored document shows the error screen with Retry", async (t) => {
  const dataHome = makeDataHome();
  t.after(() => removeDataHome(dataHome));
  mkdirSync(join(dataHome, "com.vorlix.zantro"), { recursive: true });
  sqlite(
    dataHome,
    "CREATE TABLE zantro_project_state (id INTEGER PRIMARY KEY CHECK (id = 1), document TEXT NOT NULL CHECK (json_valid(document)));" +
      `INSERT INTO zantro_project_state VALUES (1, '{"schema":"something-else","version":9}');`,
  );
  const session = await startProgram({ dataHome });
  try {
    const text = await session.waitFor(
      "const a = document.querySelector('.zantro-startup-failure'); return a && a.textContent",
    );
    assert.match(text, /^Zantro project could not be opened\. Unsupported Zantro project format\.Retry$/);
    // Retry opens again, and fails the same way while the document is broken.
    await session.execute("document.querySelector('.zantro-startup-failure button').click(); return null");
    await session.waitFor("return !!document.querySelector('.zantro-startup-failure')");
  } finally {
    await session.close();
  }
});

test("the window stays open while saving fails, and closes after Retry Save", async (t) => {
  const dataHome = makeDataHome();
  t.after(() => removeDataHome(dataHome));
  const session = await startProgram({ dataHome });
  let locker;
  try {
    await session.waitFor(FRAME);
    await openWalletProject(session);
    // Another process holds the database's write lock: saves fail with
    // "database is locked" once the busy time-out passes.
    locker = spawn("sqlite3", [databasePath(dataHome)], { stdio: ["pipe", "ignore", "ignore"] });
    locker.stdin.write("BEGIN IMMEDIATE;\nCREATE TABLE IF NOT EXISTS e2e_lock (x);\n");
    // The lock is held once another writer is refused at once.
    const end = Date.now() + DEADLINE_MS;
    while (!/database is locked/.test(spawnSync("sqlite3", [databasePath(dataHome), "BEGIN IMMEDIATE; ROLLBACK;"], { encoding: "utf8" }).stderr)) {
      assert.ok(Date.now() < end, "the other process took the write lock");
      await new Promise((r) => setTimeout(r, 100));
    }
    await createFolder(session, "Unsaved");
    const banner = await session.waitFor(
      "const b = document.querySelector('.zantro-project-storage-error'); return b && b.textContent",
    );
    assert.match(banner, /^Project changes are still in memory\. Saving failed\. database is locked/);

    await session.invoke("plugin:zantro-test|request-close");
    await new Promise((r) => setTimeout(r, 6_500));
    assert.ok(await session.execute("return !!document.querySelector('.zantro-project-storage-error')"));
    assert.deepEqual(await session.execute(folders), ["Unsaved"]);

    locker.stdin.end("ROLLBACK;\n.quit\n");
    await new Promise((r) => locker.once("exit", r));
    await session.execute(
      "document.querySelector('.zantro-project-storage-error button').click(); return null",
    );
    await session.waitFor("return !document.querySelector('.zantro-project-storage-error')");
    // The window may be gone before the reply of this call comes back.
    await session.invoke("plugin:zantro-test|request-close").catch(() => null);
    // The program ends: the session loses its browser.
    await windowClosed(session);
    const stored = JSON.parse(sqlite(dataHome, "SELECT document FROM zantro_project_state WHERE id = 1"));
    assert.deepEqual(stored.explorer.folders.map((f) => f.name), ["Unsaved"]);
  } finally {
    locker?.kill();
    await session.close();
  }
});

test("a change is drawn before its save goes out, a burst is written once, and closing writes what is pending", async (t) => {
  const dataHome = makeDataHome();
  t.after(() => removeDataHome(dataHome));
  const session = await startProgram({ dataHome });
  try {
    await session.waitFor(FRAME);
    const host = "bitcoin:bc1qsaves";
    await session.executeAsync(
      `const [host, done] = arguments;
       const api = window.__ZANTRO_AUTOMATION__;
       api.updateProjectState((state) => ({ ...state,
         sources: [{ id: host, label: 'Xverse Bitcoin', address: 'bc1qsaves', enabled: true, color: '#3366ff', createdAt: 1 }] }));
       api.flushProjectSaves().then(done);`,
      [host],
    );
    await session.click(`//div[@data-source-id='${host}']//button[@aria-label='Expand wallet']`);
    // Every document the page hands to the back end for a save, in order, with
    // its folder names. The bridge sends "<id> <parts> <message>", then each
    // long text argument beside the message.
    await session.execute(`
      window.__saves = [];
      const record = (text) => window.__saves.push(JSON.parse(text).explorer.folders.map((f) => f.name));
      let documentPart = false;
      window.addEventListener('zantro-bridge-call', (event) => {
        const detail = String(event.detail);
        const message = JSON.parse(detail.slice(detail.indexOf(' ', detail.indexOf(' ') + 1) + 1));
        documentPart = message.cmd === 'zantro_project_store_save' && message.side.includes('document');
        if (message.cmd === 'zantro_project_store_save' && !documentPart) record(message.args.document);
      });
      window.addEventListener('zantro-bridge-part', (event) => {
        if (documentPart) record(event.detail);
        documentPart = false;
      });
      return null;`);
    const createFolders = (names) =>
      session.executeAsync(
        `const [sourceId, names, done] = arguments;
         const button = document.querySelector('[data-source-id="' + sourceId + '"] button[aria-label="Create folder"]');
         for (const name of names) { window.prompt = () => name; button.click(); }
         const sentBefore = window.__saves.length;
         // The frame that follows the clicks: the rows are there, the save not yet sent.
         requestAnimationFrame(() => done({
           sentAtClick: sentBefore,
           sentAtFrame: window.__saves.length,
           rows: [...document.querySelectorAll('[data-source-id="' + sourceId + '"] .zantro-explorer-folder-name')].map((e) => e.textContent),
         }));`,
        [host, names],
      );

    const single = await createFolders(["One"]);
    assert.deepEqual(single, { sentAtClick: 0, sentAtFrame: 0, rows: ["One"] });
    await session.waitFor("return window.__saves.length === 1");
    assert.deepEqual(await session.execute("return window.__saves"), [["One"]]);

    // Three changes in one go are written as one document.
    const burst = await createFolders(["Two", "Three", "Four"]);
    assert.deepEqual(burst, { sentAtClick: 1, sentAtFrame: 1, rows: ["One", "Two", "Three", "Four"] });
    await session.executeAsync("window.__ZANTRO_AUTOMATION__.flushProjectSaves().then(arguments[0])");
    assert.deepEqual(await session.execute("return window.__saves"), [["One"], ["One", "Two", "Three", "Four"]]);

    // A change made just before the window is asked to close is stored before it goes.
    await session.execute(
      `const button = document.querySelector('[data-source-id="' + arguments[0] + '"] button[aria-label="Create folder"]');
       window.prompt = () => 'Last';
       button.click();
       window.__ZANTRO_SHELL__.invoke('plugin:zantro-test|request-close').catch(() => null);
       return null;`,
      [host],
    );
    await windowClosed(session);
    const stored = JSON.parse(sqlite(dataHome, "SELECT document FROM zantro_project_state WHERE id = 1"));
    assert.deepEqual(stored.explorer.folders.map((f) => f.name), ["One", "Two", "Three", "Four", "Last"]);
  } finally {
    await session.close();
  }
});

// A project of many items of varied text: the save builds the document's text
// from each item's kept text, and what it stores must be exactly what
// JSON.stringify gives for the page's document.
function variedProject(count) {
  const items = {};
  for (let index = 0; index < count; index += 1) {
    const id = index % 4 === 0 ? String(count - index) : `${WALLET}:item-${index}`;
    items[id] = {
      id,
      chain: "bitcoin",
      sourceId: WALLET,
      name: `Ünïcode "№${index}" \u{1f600} </script>\n\t\\`,
      traits: [{ type: "Eyes", value: index % 3 ? `Blue ${index}` : index, frequency: { count: index, total: 10_000 } }],
      number: index % 5 ? index * 1.25 : 1e21 + index,
      rawThumbnail: index % 2 ? { key: `thumb-${index}`, mime: "image/webp", version: "1" } : null,
      explorerVisible: true,
    };
  }
  return { ...walletProject, items, notes: { [String(count)]: "ß → ✓" }, futureField: { kept: [1, null, "x"] } };
}

test("a large document of varied items is stored byte for byte as the page holds it, after a change and on closing", async (t) => {
  const dataHome = makeDataHome();
  t.after(() => removeDataHome(dataHome));
  const session = await startProgram({ dataHome });
  try {
    await session.waitFor(FRAME);
    // Long enough that a save goes in several pieces.
    const project = JSON.stringify(variedProject(2400));
    assert.ok(project.length > 600_000);
    assert.deepEqual(await session.invoke("zantro_project_store_save", { document: project }), { ok: null });
    await session.refresh();
    await session.waitFor(FRAME);
    const stored = () => sqlite(dataHome, "SELECT document FROM zantro_project_state WHERE id = 1");
    const held = "return JSON.stringify(window.__ZANTRO_AUTOMATION__.getProjectState())";

    // The save that follows a change, built in turns after the frame.
    await createFolder(session, "Först");
    await session.waitFor(
      "return window.__ZANTRO_AUTOMATION__.getProjectState().explorer.folders.length === 1",
    );
    const afterChange = await session.execute(held);
    // The scheduled save lands on its own; waiting on the page's flush would make it urgent.
    const savedBy = Date.now() + DEADLINE_MS;
    while (stored() !== afterChange && Date.now() < savedBy) await new Promise((r) => setTimeout(r, 200));
    assert.equal(stored(), afterChange);

    // The save that closing waits for, built at once.
    await createFolder(session, "Zweiter");
    const beforeClose = await session.execute(held);
    await session.invoke("plugin:zantro-test|request-close").catch(() => null);
    await windowClosed(session);
    assert.equal(stored(), beforeClose);
    assert.deepEqual(JSON.parse(beforeClose).explorer.folders.map((f) => f.name), ["Först", "Zweiter"]);
  } finally {
    await session.close();
  }
});

test("a long document goes to the back end in pieces, split nowhere inside a character, and a save cut short is never written", async (t) => {
  const dataHome = makeDataHome();
  t.after(() => removeDataHome(dataHome));
  const session = await startProgram({ dataHome });
  try {
    await session.waitFor(FRAME);
    const stored = () => sqlite(dataHome, "SELECT document FROM zantro_project_state WHERE id = 1");
    await session.execute(`
      window.__pieces = 0;
      window.addEventListener('zantro-bridge-part-of', () => { window.__pieces += 1; });
      return null;`);
    // Emoji are two UTF-16 units each; a prefix of odd length puts every cut
    // in the middle of one, one of even length between two.
    for (const prefix of ["", "x"]) {
      const document = JSON.stringify({ ...walletProject, notes: { n: prefix + "\u{1f600}".repeat(280_000) } });
      const before = await session.execute("return window.__pieces");
      assert.deepEqual(await session.invoke("zantro_project_store_save", { document }), { ok: null });
      assert.ok((await session.execute("return window.__pieces")) - before >= 2, "the text went in pieces");
      assert.equal(stored(), document, `prefix ${JSON.stringify(prefix)}`);
    }
    // A text the page gives in pieces arrives as their concatenation, also when
    // a given piece ends inside a character; a short one goes inside the message.
    const given = `const [pieces, done] = arguments;
      const shell = window.__ZANTRO_SHELL__;
      let parts = 0;
      const count = () => { parts += 1; };
      window.addEventListener('zantro-bridge-part-of', count);
      shell.invoke('zantro_project_store_save', { document: shell.textInPieces(pieces) }).then(
        (ok) => done({ ok, parts }), (err) => done({ err: String(err), parts }));
      window.removeEventListener('zantro-bridge-part-of', count);`;
    const emoji = JSON.stringify({ ...walletProject, notes: { n: "\u{1f600}".repeat(200_000) } });
    const cut = (text, at) => at.map((start, index) => text.slice(start, at[index + 1]));
    const inside = emoji.indexOf("\u{1f600}") + 1; // between the halves of the first emoji
    const pieces = cut(emoji, [0, inside, inside + 300_001, inside + 300_002]);
    const sent = await session.executeAsync(given, [pieces]);
    assert.equal(sent.ok, null);
    assert.ok(sent.parts >= 2, "the text went in pieces");
    assert.equal(stored(), emoji);
    const short = JSON.stringify({ ...walletProject, notes: { n: "short" } });
    assert.deepEqual(await session.executeAsync(given, [cut(short, [0, 10, 20])]), { ok: null, parts: 0 });
    assert.equal(stored(), short);
    // A paced text (its pieces wait for the time frames leave) arrives the
    // same, also when it is hurried while its pieces wait.
    const paced = `const [pieces, hurry, done] = arguments;
      const shell = window.__ZANTRO_SHELL__;
      shell.invoke('zantro_project_store_save', { document: shell.textInPieces(pieces, { paced: true }) }).then(
        (ok) => done({ ok }), (err) => done({ err: String(err) }));
      if (hurry) shell.hurry();`;
    for (const hurry of [false, true]) {
      const text = JSON.stringify({ ...walletProject, notes: { n: String(hurry) + "\u{1f600}".repeat(400_000) } });
      assert.deepEqual(await session.executeAsync(paced, [cut(text, [0, 300_001, 700_000]), hurry]), { ok: null });
      assert.equal(stored(), text, `hurried: ${hurry}`);
    }
    // A growing text: the call goes out once the text is long, while pieces
    // are still being added (each a task later), and the command runs with
    // their concatenation once it ends; one that ends short goes inside the
    // message, as a text given whole would.
    const growing = `const [pieces, done] = arguments;
      const shell = window.__ZANTRO_SHELL__;
      const text = shell.growingText();
      let early = false;
      let parts = 0;
      const count = () => { parts += 1; };
      window.addEventListener('zantro-bridge-part-of', count);
      shell.invoke('zantro_project_store_save', { document: text.value }).then(
        (ok) => done({ ok, early, parts }), (err) => done({ err: String(err), early, parts }));
      (async () => {
        for (const piece of pieces) {
          text.add(piece);
          await new Promise((resolve) => setTimeout(resolve, 0));
        }
        early = parts > 0;
        text.end();
        window.removeEventListener('zantro-bridge-part-of', count);
      })();`;
    const grown = JSON.stringify({ ...walletProject, notes: { n: "\u{1f600}".repeat(300_000) } });
    const cutAt = grown.indexOf("\u{1f600}") + 1;
    const sentGrowing = await session.executeAsync(growing, [cut(grown, [0, cutAt, cutAt + 20_000, cutAt + 400_001, cutAt + 400_002])]);
    assert.equal(sentGrowing.ok, null);
    assert.ok(sentGrowing.early, "pieces went before the text ended");
    assert.equal(stored(), grown);
    const shortGrown = JSON.stringify({ ...walletProject, notes: { n: "short grown" } });
    assert.deepEqual(await session.executeAsync(growing, [cut(shortGrown, [0, 10, 20])]), { ok: null, early: false, parts: 0 });
    assert.equal(stored(), shortGrown);
    const kept = stored();

    // A call whose last piece never comes: its first piece alone is a whole
    // document, and it still must not be written. Later calls go on as usual.
    const cutShort = JSON.stringify({ ...walletProject, notes: { n: "cut short" } });
    const send = `const [id, text, end] = arguments;
      if (end === null) {
        const message = JSON.stringify({ cmd: 'zantro_project_store_save', kind: 'json', args: {}, side: ['document'], options: null });
        window.dispatchEvent(new CustomEvent('zantro-bridge-call', { detail: id + ' 1 ' + message }));
      } else {
        window.dispatchEvent(new CustomEvent('zantro-bridge-part-of', { detail: id + ' ' + end }));
        window.dispatchEvent(new CustomEvent('zantro-bridge-part', { detail: text }));
      }
      return null;`;
    const id = 1_000_000;
    await session.execute(send, [id, "", null]);
    await session.execute(send, [id, cutShort, 0]);
    // A round trip after it: the shell has seen the pieces by the time it answers.
    assert.deepEqual(await session.invoke("zantro_project_store_open", { initial: "{}" }), { ok: kept });
    assert.equal(stored(), kept);
    // A new page never finishes the old one's call.
    await session.refresh();
    await session.waitFor(FRAME);
    await session.execute(send, [id, "", 1]);
    assert.deepEqual(await session.invoke("zantro_project_store_open", { initial: "{}" }), { ok: kept });
    assert.equal(stored(), kept);
  } finally {
    await session.close();
  }
});

