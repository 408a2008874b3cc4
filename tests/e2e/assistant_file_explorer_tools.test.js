// The assistant's File Box and Explorer tools through the real program: the
// user installs the Zantro AI plug-in, saves an OpenAI connection, grants the
// tools and asks in the AI Terminal; the scripted fake model on 127.0.0.1
// calls one tool per step, up to importing a finished inscription job whose
// content the fake ordinal service serves. Checked: what the model received,
// the files, the stored project and the activity lines.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { startModelApiFake } from "../fakes/model_api_fake.js";
import { makeDataHome, removeDataHome, startProgram } from "./webdriver.js";
import { cardButton, cardField, installZantroAi, openAiApi, textShown, workspaceReady } from "./zantro_ai_setup.js";

const KEY = "sk-e2e-tools-5150";
const PNG_1x1 = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

const ROOT = join(import.meta.dirname, "..", "..");
// A finished inscription job of two items; the service answered its ids in capitals.
const inscribed = ["e".repeat(64) + "i0", "f".repeat(64) + "i1"];
const destination = "bc1pdestinationaddress";
const finishedJob = {
  id: "0123456789abcdef0123456789abcdef",
  destination,
  feeRate: 1,
  count: 2,
  wallet: { ok: true, paymentAddress: "bc1qpayment", paymentPublicKey: "02" + "a".repeat(64), ordinalsAddress: destination },
  sources: [
    { name: "first.txt", size: 5, type: "text/plain;charset=utf-8" },
    { name: "second.txt", size: 6, type: "text/plain;charset=utf-8" },
  ],
  commitTxid: "a".repeat(64),
  result: { ok: true, inscriptionIds: inscribed.map((id) => id.toUpperCase().replace("I", "i")), revealTxid: "b".repeat(64) },
};

// The ordinal content service, serving the two inscriptions.
async function startOrdinals(dataHome) {
  const list = join(dataHome, "inscriptions.json");
  writeFileSync(list, JSON.stringify(inscribed.map((id, index) => ({ id, contentType: "text/plain;charset=utf-8", base64: Buffer.from(`text ${index}`).toString("base64") }))));
  const child = spawn(join(ROOT, "build", "fakes", "zantro-fake-ordinals"), [list], { stdio: ["pipe", "pipe", "inherit"] });
  const line = await new Promise((resolveLine, reject) => {
    createInterface({ input: child.stdout }).once("line", resolveLine);
    child.once("error", reject);
  });
  const bases = JSON.parse(line);
  return { bases, requests: async () => (await fetch(`${bases.inscriptions}/__fake/requests`)).json(), stop: () => child.kill("SIGTERM") };
}

const grants = [
  "List File Box read",
  "Read File Box Files read",
  "Inspect File Box Images read",
  "Write File Box Text and HTML write",
  "Create File Box Folders write",
  "Move File Box Entries write",
  "Read Explorer Inventory read",
  "Organize Explorer write",
];

async function connectOpenAi(session) {
  await openAiApi(session);
  await session.type(cardField("OpenAI", "Model ID"), "gpt-e2e");
  await session.type(cardField("OpenAI", "API Key"), KEY);
  await session.click(cardButton("OpenAI", "Save"));
  await session.waitFor(textShown("API key saved and connection verified."));
  await session.click("//button[@aria-label='Close']");
}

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

async function ask(session, prompt, answer) {
  await session.execute("window.dispatchEvent(new CustomEvent('zantro:open-workspace-panel', { detail: 'ai-terminal' }))");
  await session.waitFor("return !!document.querySelector('textarea[aria-label=\"Ask Zantro AI\"]:not([disabled])')");
  await session.type("//textarea[@aria-label='Ask Zantro AI']", prompt);
  await session.click("//form[contains(@class,'zantro-ai-terminal')]//button[.='Send']");
  await session.waitFor(textShown(answer));
}

test("File Box and Explorer tools from the AI Terminal", async () => {
  const dataHome = makeDataHome();
  const fake = await startModelApiFake();
  const ordinals = await startOrdinals(dataHome);
  const endpoints = join(dataHome, "endpoints.json");
  writeFileSync(endpoints, JSON.stringify({ ...ordinals.bases, openai: fake.baseUrl }));
  mkdirSync(join(dataHome, "config"), { recursive: true });
  const env = { ZANTRO_ENDPOINTS_FILE: endpoints, XDG_CONFIG_HOME: join(dataHome, "config") };
  const files = join(dataHome, "com.vorlix.zantro", "Files");
  let session;
  try {
    // A File Box with a 450-entry folder, a "photos" folder and a picture.
    mkdirSync(join(files, "big"), { recursive: true });
    for (let i = 0; i < 450; i++) writeFileSync(join(files, "big", `f${String(i).padStart(3, "0")}.txt`), "x");
    mkdirSync(join(files, "photos"));
    writeFileSync(join(files, "cat.png"), Buffer.from(PNG_1x1, "base64"));

    // A project with two wallets, their items and a folder of the first.
    session = await startProgram({ dataHome, env });
    await session.waitFor(workspaceReady);
    const stored = JSON.parse((await session.invoke("zantro_project_store_open", { initial: "{}" })).ok);
    stored.sources = [
      { id: "s1", label: "One", address: "bc1qone", enabled: true, color: "#000000", createdAt: 1 },
      { id: "s2", label: "Two", address: "bc1qtwo", enabled: true, color: "#000000", createdAt: 1 },
    ];
    const item = (id, sourceId) => ({ id, chain: "bitcoin", sourceId, explorerVisible: true, label: id, name: id, mime: "image/png", syncedAt: 1 });
    stored.items = { i1: item("i1", "s1"), i2: item("i2", "s1"), x1: item("x1", "s2") };
    stored.explorer = { folders: [{ id: "old", sourceId: "s1", name: "Old", parentPath: "folders", createdAt: 1 }], folderItems: { old: ["i1", "i2"] } };
    assert.deepEqual(await session.invoke("zantro_project_store_save", { document: JSON.stringify(stored) }), { ok: null });
    await session.execute("localStorage.setItem('vorlix:zantro:bitcoin-inscribe:job:v1', arguments[0])", [JSON.stringify(finishedJob)]);
    await session.close();

    session = await startProgram({ dataHome, env });
    await session.waitFor(workspaceReady);
    fake.route("/v1/responses", { body: JSON.stringify({ id: "r", object: "response", status: "completed", error: null, output: [{ type: "message", id: "m", role: "assistant", status: "completed", content: [{ type: "output_text", text: "OK", annotations: [] }] }], usage: { input_tokens: 1, output_tokens: 1, total_tokens: 2 } }) });
    await installZantroAi(session);
    // The AI API dialog opens once the plug-in manager has gone.
    await session.waitFor("return !document.querySelector('.zantro-plugin-manager') && !document.querySelector('[role=dialog]')");
    await connectOpenAi(session);
    await grant(session, grants);

    const organize = (action, parameters) => ({ call: "zantro_explorer_organize", arguments: { action, parameters: JSON.stringify(parameters) } });
    const lastOutput = () => fake.toolOutputs.at(-1).parsed;
    fake.script({
      steps: [
        { call: "file_box_list", arguments: { path: "big", offset: 0 } },
        { call: "file_box_list", arguments: { path: "big", offset: 400 } },
        { call: "file_box_write_text", arguments: { path: "note.txt", content: "gm wagmi é", expectedContent: null } },
        { call: "file_box_read_file", arguments: { path: "note.txt", offset: 0, limit: 12000 } },
        { call: "file_box_create_folder", arguments: { path: "a//b" } },
        { call: "file_box_create_folder", arguments: { path: "Photos" } },
        { call: "file_box_move", arguments: { paths: ["cat.png", "cat.png"], destinationFolder: "photos" } },
        { call: "file_box_read_image", arguments: { path: "photos/cat.png", question: "What colour is it?" } },
        { call: "zantro_explorer_read", arguments: { sourceId: null, offset: 0, limit: 100 } },
        organize("create_folder", { sourceId: "s1", name: " Keep " }),
        organize("create_folder", { sourceId: "s1", name: "Keep" }),
        () => organize("move_items", { folderId: lastOutput().result.folderId, itemIds: ["i2", "x1"] }),
        (body, state) => organize("move_items", { folderId: state.toolOutputs.at(-2).parsed.result.folderId, itemIds: ["i2"] }),
        organize("import_inscription", { inscribeId: finishedJob.id }),
        organize("import_inscription", { inscribeId: finishedJob.id }),
        { text: "All File Box and Explorer work is done." },
      ],
      image: "A single dark pixel.",
    });
    await ask(session, "Tidy my File Box and Explorer.", "All File Box and Explorer work is done.");

    const outputs = fake.toolOutputs.map((entry) => entry.parsed);
    assert.equal(outputs.length, 15);
    const [listFirst, listLast, write, read, badPath, reuse, move, image, explorer, created, again, crossWallet, moved, imported, importedAgain] = outputs;
    assert.deepEqual([listFirst.result.entries.length, listFirst.result.total, listFirst.result.nextOffset], [200, 450, 200]);
    assert.deepEqual([listLast.result.entries.length, listLast.result.nextOffset], [50, null]);
    assert.deepEqual(write, { ok: true, result: { path: "note.txt", created: true, bytes: 11 } });
    assert.equal(read.result.text, "gm wagmi é");
    assert.deepEqual(badPath, { ok: false, error: "Use a valid File Box relative path. Use an empty path for its root." });
    assert.deepEqual(reuse, { ok: true, result: { path: "photos", created: false, reused: true } });
    assert.deepEqual(move, { ok: true, result: { movedCount: 1, destinationFolder: "photos", complete: true, errors: [], remaining: [] } });
    assert.equal(image.result.observations, "A single dark pixel.");
    assert.deepEqual([image.result.sourceWidth, image.result.sourceHeight], [1, 1]);
    assert.deepEqual([explorer.result.total, explorer.result.sourceTotal, explorer.result.folderTotal], [3, 2, 1]);
    assert.equal(created.result.created, true);
    assert.deepEqual(again.result, { ...created.result, created: false });
    assert.equal(crossWallet.ok, false);
    assert.match(crossWallet.error, /Cross-wallet transfers are not Explorer moves\./);
    assert.deepEqual(moved.result, { folderId: created.result.folderId, movedCount: 1, complete: true, itemIds: ["i2"], onChainTransfer: false });

    // The finished job: its ids in lower case under a new source, content fetched; a second import adds nothing.
    assert.deepEqual(imported.result, {
      importedIds: inscribed,
      sourceId: `bitcoin:${destination}`,
      address: destination,
      complete: true,
      cache: { saved: 2, failed: 0, skipped: 0 },
      confirmation: "unknown",
      ownership: "inscription-creation receipt; refresh wallet inventory to verify current ownership",
      note: "Imported actual returned IDs and fetched their content. No inscription number, outpoint or confirmation was invented. Content not indexed yet may need a later refresh.",
    });
    assert.deepEqual(importedAgain.result.importedIds, inscribed);
    const fetched = JSON.stringify(await ordinals.requests());
    assert.ok(inscribed.every((id) => fetched.includes(id)), fetched);

    // The image question carried the prepared PNG and the path label.
    const question = fake.imageQuestions[0];
    const parts = question.input.at(-1).content;
    assert.ok(parts.some((part) => part.type === "input_image" && part.image_url.startsWith("data:image/png;base64,")));
    assert.ok(JSON.stringify(parts).includes("photos/cat.png"));
    // The agent steps offered the granted tools and nothing of the key.
    assert.deepEqual(fake.steps[0].tools.map((tool) => tool.name).sort(), [
      "file_box_create_folder",
      "file_box_list",
      "file_box_move",
      "file_box_read_file",
      "file_box_read_image",
      "file_box_write_text",
      "zantro_explorer_organize",
      "zantro_explorer_read",
    ]);
    assert.ok(fake.requests.every((request) => !request.body.includes(KEY)));

    // The files on disk.
    assert.equal(readFileSync(join(files, "note.txt"), "utf8"), "gm wagmi é");
    assert.ok(existsSync(join(files, "photos", "cat.png")));
    assert.ok(!existsSync(join(files, "cat.png")));
    assert.deepEqual(readdirSync(files).sort(), ["big", "note.txt", "photos"]);

    // The stored project: one new folder, holding the moved item.
    const saved = JSON.parse((await session.invoke("zantro_project_store_open", { initial: "{}" })).ok);
    assert.deepEqual(saved.explorer.folders.map((folder) => folder.name), ["Old", "Keep"]);
    assert.deepEqual(saved.explorer.folderItems, { old: ["i1"], [created.result.folderId]: ["i2"] });
    assert.deepEqual(Object.keys(saved.items).sort(), [...inscribed, "i1", "i2", "x1"].sort());
    assert.deepEqual(saved.items[inscribed[1]].label, "second.txt");
    assert.deepEqual(saved.sources.at(-1), { id: `bitcoin:${destination}`, label: destination, address: destination, enabled: true, color: "#f7931a", createdAt: saved.sources.at(-1).createdAt });

    // The activity lines.
    await session.click("//details[contains(@class,'zantro-ai-terminal-activity')]/summary");
    const activity = await session.execute("return document.querySelector('.zantro-ai-terminal-activity').innerText");
    for (const line of [
      "200 entries listed in big (450 total).",
      "Created text: note.txt (11 bytes).",
      "Reused folder: photos.",
      "1 entries moved. 0 errors.",
      "Inspected image: photos/cat.png (1 × 1).",
      "Read local Explorer inventory: 3 items total; page returned.",
      "Created Explorer folder.",
      "Reused Explorer folder.",
      "Organized 1 Explorer entries. No on-chain transfer.",
      "Imported 2 local Explorer entries. Check content-cache and confirmation details separately.",
    ]) {
      assert.ok(activity.includes(line), line);
    }
  } finally {
    if (session) await session.close();
    await fake.close();
    ordinals.stop();
    removeDataHome(dataHome);
  }
});
