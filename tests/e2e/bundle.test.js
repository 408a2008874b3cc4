// Project bundles through the real program: Save As writes a .qelt that
// unzip accepts, Open in a fresh data folder restores the document and every
// media record byte for byte (also from a bundle packed by zip), a hostile
// bundle (an escaping path, a member declared or inflating past the limit, a
// stream cut short) changes nothing, and a metadata import renames an item with undo
// and redo by keys.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { deflateRawSync } from "node:zlib";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { makeDataHome, removeDataHome, startProgram, DEADLINE_MS, queryStore } from "./webdriver.js";

const FRAME = "return !!document.querySelector('main.zantro-shell') && !document.querySelector('.zantro-startup')";
const CONTROL = "\uE009";
const inscription = "ab".repeat(32) + "i0";

function run(command, args, options = {}) {
  const result = spawnSync(command, args, { encoding: "utf8", ...options });
  assert.equal(result.status, 0, `${command} ${args.join(" ")}: ${result.stderr}`);
  return result.stdout;
}

/**
 * Rewrites a member's method and uncompressed size in its local header and
 * its central directory entry, leaving its bytes where they are.
 */
function patchMember(zip, name, { method, size }) {
  const bytes = readFileSync(zip);
  const wanted = Buffer.from(name);
  const headers = [
    [0x04034b50, 30, 26, 8, 22],
    [0x02014b50, 46, 28, 10, 24],
  ];
  for (const [signature, fixed, nameAt, methodAt, sizeAt] of headers) {
    let at = -1;
    for (let offset = 0; offset + fixed <= bytes.length; offset += 1) {
      if (bytes.readUInt32LE(offset) !== signature) continue;
      const length = bytes.readUInt16LE(offset + nameAt);
      if (bytes.subarray(offset + fixed, offset + fixed + length).equals(wanted)) at = offset;
    }
    assert.ok(at >= 0, `${name} not found`);
    if (method !== undefined) bytes.writeUInt16LE(method, at + methodAt);
    bytes.writeUInt32LE(size, at + sizeAt);
  }
  writeFileSync(zip, bytes);
}

/** Raw deflate of about `total` zero bytes: one flushed block repeated, then an empty final block. */
function zeroBomb(total) {
  const block = deflateRawSync(Buffer.alloc(16 * 1024 * 1024), { level: 9, finishFlush: 2 /* Z_SYNC_FLUSH */ });
  return Buffer.concat([...Array(Math.ceil(total / (16 * 1024 * 1024))).fill(block), Buffer.from([0x03, 0x00])]);
}

const sqlite = queryStore;

const storedDocument = (dataHome) => JSON.parse(sqlite(dataHome, "SELECT document FROM zantro_project_state WHERE id = 1"));
const storedMedia = (dataHome) =>
  sqlite(dataHome, "SELECT key || '|' || mime || '|' || version || '|' || updated_at || '|' || hex(bytes) FROM zantro_media ORDER BY key");

const menuButton = (menu) => `//button[contains(@class,'zantro-menu-button') and .='${menu}']`;

async function chooseMenu(session, menu, entry) {
  await session.click(menuButton(menu));
  await session.click(`//div[@role='menu']//button[span[@class='zantro-menu-label' and .='${entry}']]`);
}

async function pressKeys(session, keys) {
  const down = keys.map((value) => ({ type: "keyDown", value }));
  const up = [...keys].reverse().map((value) => ({ type: "keyUp", value }));
  await session.request("POST", session.s("/actions"), { actions: [{ type: "key", id: "keyboard", actions: [...down, ...up] }] });
  await session.request("DELETE", session.s("/actions"));
}

/** Waits for a browser alert, answers it, and returns its text. */
async function acceptAlert(session, timeout = DEADLINE_MS) {
  const end = Date.now() + timeout;
  for (;;) {
    try {
      const text = await session.request("GET", session.s("/alert/text"));
      await session.request("POST", session.s("/alert/accept"), {});
      return text;
    } catch (error) {
      if (Date.now() > end) throw error;
      await new Promise((r) => setTimeout(r, 100));
    }
  }
}

const itemName = (session) => session.execute(`return window.__ZANTRO_AUTOMATION__.getProjectState().items[arguments[0]].name`, [inscription]);

const project = {
  schema: "vorlix-zantro",
  version: 1,
  sources: [{ id: "bitcoin:bc1qe2e", label: "Vault", address: "bc1qe2e", enabled: true, color: "#f7931a", createdAt: 1 }],
  items: {
    [inscription]: {
      id: inscription, chain: "bitcoin", sourceId: "bitcoin:bc1qe2e", explorerVisible: true, label: "Inscription #7",
      name: "Before", collection: null, number: 7, mime: "image/png", utxo: null, satpoint: null, offset: null, postage: null,
      vorlixSupported: false, vorlixKind: null, serial: null, slotCount: null, spec: null, composition: null,
      surfacePairs: [], rawThumbnail: null, compositionThumbnail: null, syncedAt: 2,
    },
  },
  explorer: { folders: [{ id: "f1", sourceId: "bitcoin:bc1qe2e", name: "Grails", parentPath: "folders", createdAt: 3 }], folderItems: { f1: [inscription] } },
  canvas: {
    activeCanvasId: "canvas-1",
    canvases: [{ id: "canvas-1", name: "Canvas 1", topZ: 2, cards: [{ id: "card-" + inscription, itemId: inscription, objectType: "ordinal", x: 10, y: 20, z: 2, scale: 1 }] }],
  },
  drafts: {},
  notes: { [inscription]: "keep this one" },
  updatedAt: 1,
  laterField: { from: "a newer page", list: [1, "two"] },
};

async function must(session, name, args) {
  const reply = await session.invoke(name, args);
  assert.ok(!("err" in reply), `${name}: ${reply.err}`);
}

/** Stores the project and its media in the back end and loads the page again, which opens them. */
async function buildProject(session) {
  await must(session, "zantro_project_store_save", { document: JSON.stringify(project) });
  const put = (key, mime, version, bytes) =>
    must(session, "zantro_media_put", {
      record: { key, mime, version, updatedAt: 111, base64: Buffer.from(bytes).toString("base64") },
      batch: null,
      legacy: false,
    });
  // Large enough that its content travels beside the call's message, on
  // the way in and again when a bundle stages it.
  const picture = Buffer.alloc(48 * 1024);
  for (let at = 0; at < picture.length; at += 1) picture[at] = (at * 7919 + (at >> 8)) & 0xff;
  picture.set([137, 80, 78, 71, 0, 255]);
  await session.execute(
    "window.__pieces = 0; window.addEventListener('zantro-bridge-part-of', () => { window.__pieces += 1; }); return null",
  );
  await put("bitcoin:thumbnail:" + inscription, "image/png", "v1", picture);
  assert.ok((await session.execute("return window.__pieces")) >= 1, "the record's content went beside the message");
  await put("runtime:empty", "text/plain", "v2", []);
  await put("runtime:ünïcødé-ключ", "application/json", "v3", Buffer.from('{"a":1}'));
  await session.refresh();
  await session.waitFor(FRAME);
}

/** Creates a folder in the first wallet the explorer shows, through its "Create folder" button and the name prompt. */
async function createFolder(session, name) {
  await session.execute("window.prompt = () => arguments[0]; return null", [name]);
  if (!(await session.execute("return !!document.querySelector('.zantro-explorer-category-row')"))) {
    await session.click("(//button[@aria-label='Expand wallet'])[1]");
  }
  await session.click("(//button[@aria-label='Create folder'])[1]");
}

test("a bundle saves, opens elsewhere byte for byte, refuses hostile copies, and metadata renames with undo", async (t) => {
  const work = mkdtempSync(join(tmpdir(), "zantro-bundle-"));
  const first = makeDataHome();
  const second = makeDataHome();
  t.after(() => {
    rmSync(work, { recursive: true, force: true });
    removeDataHome(first);
    removeDataHome(second);
  });
  const bundle = join(work, "vorlix-zantro01.qelt");

  // 1 and 2: build a project and save it as a bundle.
  let session = await startProgram({ dataHome: first, env: { ZANTRO_TEST_DIALOG_ANSWERS: JSON.stringify([join(work, "vorlix-zantro01")]) } });
  let expectedDocument;
  let expectedMedia;
  try {
    await session.waitFor(FRAME);
    await buildProject(session);
    await chooseMenu(session, "File", "Save As...");
    const end = Date.now() + DEADLINE_MS;
    while (!existsSync(bundle) && Date.now() < end) await new Promise((r) => setTimeout(r, 100));
    expectedDocument = storedDocument(first);
    expectedMedia = storedMedia(first).split("\n");
  } finally {
    await session.close();
  }
  assert.match(run("unzip", ["-t", bundle]), /No errors detected/);
  const listing = run("unzip", ["-Z1", bundle]).trim().split("\n");
  assert.deepEqual(listing, ["zantro-state.json", "assets/000001.bin", "assets/000002.bin", "assets/000003.bin", "manifest.json"]);
  const manifest = JSON.parse(run("unzip", ["-p", bundle, "manifest.json"]));
  assert.equal(expectedMedia.length, 3);

  // The same members packed by Debian's zip, and hostile copies: a manifest
  // path that leaves the archive's folders, a member declared at 1.5 GB, and
  // a member declared at 1 KiB whose stream inflates to 1.5 GB.
  const members = join(work, "members");
  mkdirSync(members);
  run("unzip", ["-q", bundle, "-d", members]);
  const pack = (name, options = ["-6"]) => {
    const path = join(work, name);
    run("zip", ["-q", "-r", "-X", ...options, path, "zantro-state.json", "assets", "manifest.json"], { cwd: members });
    return path;
  };
  const packed = pack("packed.qelt");
  const honest = readFileSync(join(members, "manifest.json"), "utf8");
  const bombKey = `bitcoin:thumbnail:${inscription}`;
  const bombPath = JSON.parse(honest).assets[bombKey].path;
  const evil = JSON.parse(honest);
  evil.assets["runtime:empty"].path = "assets/../../escape.bin";
  writeFileSync(join(members, "manifest.json"), JSON.stringify(evil));
  const hostile = pack("hostile.qelt");
  writeFileSync(join(members, "manifest.json"), honest);
  const declaredHuge = pack("declared-huge.qelt");
  patchMember(declaredHuge, bombPath, { size: 1_500_000_000 });

  const bombManifest = JSON.parse(honest);
  bombManifest.assets[bombKey].size = 1024;
  writeFileSync(join(members, "manifest.json"), JSON.stringify(bombManifest));
  writeFileSync(join(work, "bomb-source.bin"), readFileSync(join(members, bombPath)));
  writeFileSync(join(members, bombPath), zeroBomb(1_500_000_000));
  // Stored by zip, then marked as deflated: the stored bytes are the bomb's stream.
  const bomb = pack("bomb.qelt", ["-0"]);
  patchMember(bomb, bombPath, { method: 8, size: 1024 });

  // A member whose stream stops before its end: the text record's deflate
  // stream cut in half, stored, then marked as deflated at its full size.
  const textKey = "runtime:ünïcødé-ключ";
  const textPath = JSON.parse(honest).assets[textKey].path;
  const textBytes = readFileSync(join(members, textPath));
  writeFileSync(join(members, "manifest.json"), honest);
  writeFileSync(join(members, bombPath), readFileSync(join(work, "bomb-source.bin")));
  const stream = deflateRawSync(textBytes);
  writeFileSync(join(members, textPath), stream.subarray(0, Math.floor(stream.length / 2)));
  const cut = pack("cut-short.qelt", ["-0"]);
  patchMember(cut, textPath, { method: 8, size: textBytes.length });


  const metadata = join(work, "meta.json");
  writeFileSync(metadata, JSON.stringify({ items: [{ inscriptionId: inscription.toUpperCase().replace("I", "i"), name: "After" }] }));

  // 3: open in a fresh data folder, from our bundle and from zip's.
  session = await startProgram({ dataHome: second, env: { ZANTRO_TEST_DIALOG_ANSWERS: JSON.stringify([packed, bundle, hostile, declaredHuge, bomb, cut]) } });
  try {
    await session.waitFor(FRAME);
    const expectedRows = expectedMedia.map((row) => {
      const [key, mime, version, , hex] = row.split("|");
      return [key, mime, version, manifest.exportedAt, hex].join("|");
    });
    const { updatedAt: _a, ...wanted } = expectedDocument;
    // A wallet to make the first marker folder in.
    const { laterField: _later, ...bare } = project;
    const wallet = { ...bare, items: {}, explorer: { folders: [], folderItems: {} }, notes: {} };
    wallet.canvas = { activeCanvasId: "canvas-1", canvases: [{ id: "canvas-1", name: "Canvas 1", topZ: 0, cards: [] }] };
    await must(session, "zantro_project_store_save", { document: JSON.stringify(wallet) });
    await session.refresh();
    await session.waitFor(FRAME);
    await session.execute(
      "window.__pieces = 0; window.addEventListener('zantro-bridge-part-of', () => { window.__pieces += 1; }); return null",
    );
    for (const round of ["packed by zip", "written by us"]) {
      // A folder that only the current project has: gone once the bundle is installed.
      await createFolder(session, "Marker");
      await session.waitFor("return window.__ZANTRO_AUTOMATION__.getProjectState().explorer.folders.some((f) => f.name === 'Marker')");
      await chooseMenu(session, "File", "Open...");
      await session.waitFor(
        "const s = window.__ZANTRO_AUTOMATION__.getProjectState(); return Object.keys(s.items).length === 1 && !s.explorer.folders.some((f) => f.name === 'Marker')",
      );
      await session.executeAsync("window.__ZANTRO_AUTOMATION__.flushProjectSaves().then(arguments[0])");
      const { updatedAt: _b, ...opened } = storedDocument(second);
      assert.deepEqual(opened, wanted, round);
      assert.deepEqual(storedMedia(second).split("\n"), expectedRows, round);
      // The picture's staged content went beside its put's message.
      assert.ok((await session.execute("return window.__pieces")) >= 1, round);
      await session.execute("window.__pieces = 0; return null");
      await session.click(menuButton("Edit"));
      assert.equal(await session.execute("return document.querySelector('[role=menu] .zantro-menu-item').disabled"), true);
      await session.click(menuButton("Edit"));
    }

    // 4: hostile bundles are refused and change nothing.
    const documentBefore = sqlite(second, "SELECT document FROM zantro_project_state");
    for (const refusal of [
      "Unsafe bundle path: assets/../../escape.bin",
      "Vorlix Zantro bundles are limited to 1 GiB; this one is larger.",
      "The selected file is not a valid Vorlix Zantro bundle.",
      "The selected file is not a valid Vorlix Zantro bundle.",
    ]) {
      await chooseMenu(session, "File", "Open...");
      assert.equal(await acceptAlert(session), refusal);
      assert.equal(sqlite(second, "SELECT count(*) FROM zantro_media_stage"), "0");
      assert.equal(sqlite(second, "SELECT document FROM zantro_project_state"), documentBefore);
      assert.deepEqual(storedMedia(second).split("\n"), expectedRows);
    }
    assert.equal(existsSync(join(work, "escape.bin")), false);

    // 5: metadata renames the item; Ctrl+Z and Ctrl+Y undo and redo it, but
    // not while the focus is in a text field.
    // WebDriver hands a file to a file input through its value; the input is shown for that.
    await session.execute("document.querySelector('.zantro-metadata-chooser').hidden = false; return null");
    await session.type("//input[@aria-label='Import item metadata JSON']", metadata);
    assert.equal(await acceptAlert(session), "Metadata import: 1 updated, 0 unchanged, 0 IDs not found in Zantro.");
    assert.equal(await itemName(session), "After");
    await pressKeys(session, [CONTROL, "z"]);
    assert.equal(await itemName(session), "Before");
    await pressKeys(session, [CONTROL, "y"]);
    assert.equal(await itemName(session), "After");
    await session.execute(
      "const field = document.createElement('input'); field.id = 'e2e-field'; document.body.append(field); field.focus(); return null",
    );
    await pressKeys(session, [CONTROL, "z"]);
    assert.equal(await itemName(session), "After");
  } finally {
    await session.close();
  }
});
