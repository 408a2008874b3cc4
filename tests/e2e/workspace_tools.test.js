// The assistant's workspace, View and help tools through the real program and
// the model API fake: with the Zantro AI plug-in installed, an OpenAI
// connection saved and these tools granted, a scripted model lists the tools,
// shows and hides Data Gateway, tries to hide AI Settings, counts inside and
// outside the active scope, totals BTC and ETH manual floors, lists theme
// images, changes the card theme, searches and reads the guide, opens it at
// an article and hides the AI Terminal, which goes only after the answer.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { RESPONSES, messageItem, responsesReply, startModelApiFake } from "../fakes/model_api_fake.js";
import { makeDataHome, removeDataHome, startProgram } from "./webdriver.js";
import { installZantroAi, menuButton, saveOpenAi, seedGrants, textShown, workspaceReady } from "./zantro_ai_setup.js";

const KEY = "sk-e2e-workspace-4410";
const MODEL = "gpt-e2e";
const terminal = "//form[contains(@class,'zantro-ai-terminal')]";
const contract = "0x" + "ab".repeat(20);

const granted = [
  "theme.assets.read:read",
  "workspace.tools.read:read",
  "workspace.tools.visibility:write",
  "counter.count_assets:read",
  "counter.floor_total:read",
  "view.change:write",
  "help.read:read",
  "help.open:write",
];
// The registry names of those grants, in registry order.
const grantedNames = [
  "zantro_theme_assets",
  "workspace_list_tools",
  "workspace_set_tool_visibility",
  "counter_count_assets",
  "counter_floor_total",
  "zantro_view_change",
  "zantro_help_read",
  "zantro_help_open",
];

const call = (callId, name, args) => ({
  type: "function_call",
  id: `fc_${callId}`,
  call_id: callId,
  name,
  arguments: JSON.stringify(args),
  status: "completed",
});
const ANSWER = "Done: tools arranged.";
const replies = [
  [call("c1", "workspace_list_tools", {}), call("c2", "workspace_set_tool_visibility", { toolId: "data-gateway", visible: true })],
  [
    call("c3", "workspace_set_tool_visibility", { toolId: "data-gateway", visible: false }),
    call("c4", "workspace_set_tool_visibility", { toolId: "tool-gateway", visible: false }),
  ],
  [
    call("c5", "counter_count_assets", { scope: "active" }),
    call("c6", "counter_count_assets", { scope: "Vault" }),
    call("c7", "counter_floor_total", { scope: "workspace" }),
  ],
  [call("c8", "zantro_theme_assets", { path: "themes" }), call("c9", "zantro_view_change", { field: "cardTheme", value: "dark" })],
  [
    call("c10", "zantro_help_read", { query: "wallet import", articleId: null }),
    call("c11", "zantro_help_read", { query: "", articleId: "index.html#view-settings" }),
    call("c12", "zantro_help_open", { articleId: "index.html#view-settings" }),
    call("c13", "workspace_set_tool_visibility", { toolId: "ai-terminal", visible: false }),
  ],
  [messageItem(ANSWER)],
].map((output) => responsesReply(output));

// Two wallets: three Bitcoin items under a manual BTC floor, two Ethereum
// items under a manual ETH floor.
const item = (id, sourceId, extra) => ({
  id, sourceId, label: id, name: null, collection: null, number: null, mime: null, utxo: null, satpoint: null, offset: null,
  postage: null, vorlixSupported: false, vorlixKind: null, serial: null, slotCount: null, spec: null, composition: null,
  surfacePairs: [], rawThumbnail: null, compositionThumbnail: null, syncedAt: 1, ...extra,
});
const project = {
  schema: "vorlix-zantro",
  version: 1,
  sources: [
    { id: "bitcoin:bc1qvault", label: "Vault", address: "bc1qvault", enabled: true, color: "#ff9900", createdAt: 1 },
    { id: "ethereum:0xhot", label: "Hot", address: "0xhot", enabled: true, color: "#3366ff", createdAt: 2 },
  ],
  items: Object.fromEntries(
    [
      item("i1", "bitcoin:bc1qvault", { collection: "Punks" }),
      item("i2", "bitcoin:bc1qvault", { collection: "Punks" }),
      item("i3", "bitcoin:bc1qvault", { collection: "Punks" }),
      item(`ethereum:1:${contract}:1`, "ethereum:0xhot", { chain: "ethereum" }),
      item(`ethereum:1:${contract}:2`, "ethereum:0xhot", { chain: "ethereum" }),
    ].map((entry) => [entry.id, entry]),
  ),
  explorer: { folders: [], folderItems: {} },
  canvas: { activeCanvasId: "canvas-1", canvases: [{ id: "canvas-1", name: "Canvas 1", topZ: 0, cards: [] }] },
  drafts: {},
  notes: {},
  updatedAt: 1,
  manualCollectionFloors: {
    [JSON.stringify(["bitcoin", "punks"])]: { amount: 0.05, currency: "BTC" },
    [JSON.stringify(["ethereum", "1", contract])]: { amount: 1.5, currency: "ETH" },
  },
};

// Records when the terminal leaves the page.
const watchTerminal = `
  window.__terminalGone = null;
  new MutationObserver(() => {
    if (window.__terminalGone === null && !document.querySelector("form.zantro-ai-terminal")) window.__terminalGone = Date.now();
  }).observe(document.body, { childList: true, subtree: true });`;

test("the assistant arranges the workspace, counts in scope and reads the guide", async () => {
  const dataHome = makeDataHome();
  const themes = join(dataHome, "com.vorlix.zantro", "Files", "themes");
  mkdirSync(join(themes, "tiles"), { recursive: true });
  writeFileSync(join(themes, "Logo.JPG"), "jpg");
  writeFileSync(join(themes, "anim.gif"), "gif");
  const fake = await startModelApiFake();
  fake.route(RESPONSES, { body: responsesReply([messageItem("OK")]) });
  const endpoints = join(dataHome, "endpoints.json");
  writeFileSync(endpoints, JSON.stringify({ openai: fake.baseUrl }));
  mkdirSync(join(dataHome, "config"), { recursive: true });
  const env = { ZANTRO_ENDPOINTS_FILE: endpoints, XDG_CONFIG_HOME: join(dataHome, "config") };
  let session;
  try {
    session = await startProgram({ dataHome, env });
    await session.waitFor(workspaceReady);
    await installZantroAi(session);
    await saveOpenAi(session, MODEL, KEY);
    await seedGrants(session, MODEL, granted);
    // The project opens from the store on the next load.
    assert.deepEqual(await session.invoke("zantro_project_store_save", { document: JSON.stringify(project) }), { ok: null });
    await session.refresh();
    await session.waitFor(workspaceReady);

    await session.execute("window.dispatchEvent(new CustomEvent('zantro:open-workspace-panel', { detail: 'ai-terminal' }))");
    await session.waitFor(textShown(`Zantro tools: ${granted.length} of 45 tools enabled.`));
    await session.execute(watchTerminal);

    const before = fake.requests.length;
    fake.route(RESPONSES, { bodies: [...replies] });
    await session.type(`${terminal}//textarea`, "Arrange my tools and tell me about my floors.");
    await session.click(`${terminal}//button[normalize-space()='Send']`);
    await session.waitFor("return window.__terminalGone !== null");
    // The hide waited for the answer: the terminal went after the last model reply.
    assert.ok((await session.execute("return window.__terminalGone")) >= fake.requests.at(-1).at);

    // What the model received: the granted names every step, then each output.
    const steps = fake.requests.slice(before).filter((request) => request.path === RESPONSES).map((request) => JSON.parse(request.body));
    assert.equal(steps.length, 6);
    for (const step of steps) assert.deepEqual(step.tools.map((tool) => tool.name), grantedNames);
    const outputs = Object.fromEntries(
      steps.at(-1).input.filter((item) => item.type === "function_call_output").map((item) => [item.call_id, JSON.parse(item.output)]),
    );
    const list = outputs.c1.result;
    assert.equal(list.dataScope, "Workspace");
    assert.ok(["data-gateway", "tool-gateway", "ai-terminal", "plugin:agent-browser"].every((id) => list.tools.some((tool) => tool.id === id)));
    assert.deepEqual(outputs.c2, { ok: true, result: { toolId: "data-gateway", label: "Data Gateway", enabled: true, visible: true } });
    assert.deepEqual(outputs.c3.result, { toolId: "data-gateway", label: "Data Gateway", enabled: false, visible: false });
    assert.match(outputs.c4.error, /^USER_CONTROLLED_GATEWAY: /);
    assert.deepEqual(outputs.c5, { ok: true, result: { value: "5", scope: "Workspace" } });
    assert.equal(
      outputs.c6.error,
      'DATA_SCOPE_BLOCKED: The active Data Gateway scope is "Workspace". The requested scope "Vault" is not active. Ask the user to select it in Data Gateway. Do not report a count for a different scope.',
    );
    const floor = outputs.c7.result;
    assert.deepEqual([floor.assets, floor.covered, floor.manualFloorAssets, floor.scope], [5, 5, 5, "Workspace"]);
    assert.deepEqual(floor.totals, [
      { currency: "BTC", amount: 0.15000000000000002 },
      { currency: "ETH", amount: 3 },
    ]);
    const byName = (a, b) => a.name.localeCompare(b.name);
    assert.deepEqual([...outputs.c8.result].sort(byName), [
      { name: "Logo.JPG", path: "themes/Logo.JPG", folder: false },
      { name: "tiles", path: "themes/tiles", folder: true },
    ]);
    assert.deepEqual(outputs.c9.result, { field: "cardTheme", value: "dark", changed: true });
    assert.ok(outputs.c10.result.articles.length > 0 && outputs.c10.result.articles.length <= 8);
    assert.equal(outputs.c11.result.articleId, "index.html#view-settings");
    assert.equal(outputs.c11.result.truncated, false);
    assert.deepEqual(outputs.c12.result, { articleId: "index.html#view-settings", title: outputs.c11.result.title, opened: true });
    assert.deepEqual(outputs.c13.result, { toolId: "ai-terminal", deferred: true });

    // What the workspace kept.
    const placements = JSON.parse(await session.execute("return localStorage.getItem('vorlix:dravenko:workspace-panels:v3')"));
    assert.equal(placements.some((placement) => ["data-gateway", "ai-terminal"].includes(placement.id)), false);
    assert.equal(await session.execute("return localStorage.getItem('vorlix:zantro:card-theme')"), "dark");
    const frame = await session.execute(
      "const f = document.querySelector('iframe.zantro-guide-frame'); return f && [f.getAttribute('sandbox'), f.getAttribute('src'), [...document.querySelectorAll('.zantro-dialog-title')].map((t) => t.textContent)]",
    );
    assert.deepEqual(frame, ["", "/zantro-guide/index.html#view-settings", ["Zantro Guide"]]);

    await session.click("//button[@aria-label='Close']");
    await session.click(menuButton("Tools"));
    const labels = await session.execute(
      `return [...document.querySelectorAll("[role=menu] .zantro-menu-section-title, [role=menu] button.zantro-menu-item")].map((row) =>
         row.classList.contains("zantro-menu-section-title")
           ? "# " + row.textContent
           : (row.querySelector(".zantro-menu-label")?.textContent ?? row.textContent.replace("✓", "")).trim())`,
    );
    const from = labels.indexOf("# Zantro AI");
    assert.deepEqual(labels.slice(from, from + 8), [
      "# Zantro AI",
      "AI Wallet",
      "AI Browser",
      "AI Builder",
      "AI Theme Builder",
      "AI Terminal",
      "AI Settings",
      "AI Analysis",
    ]);
  } finally {
    await session?.close();
    await fake.close();
    removeDataHome(dataHome);
  }
});
