// The assistant's Explorer tools over a real project store (its commands
// answered by the fake shell): paging, the argument rules and their texts,
// folders created once and renamed without clashes, moves refused before any
// change, one undo step per change saved before the answer, the Wallet
// Bridge handed the action and keys, data scopes, and inscription imports.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";

const cached = vi.hoisted(() => ({ items: [] as { id: string; mime: string }[] }));
vi.mock("../market/inscriptionContentCache", () => ({
  cacheInscriptionContents: async (items: { id: string; mime: string }[]) => {
    cached.items = items;
    return { saved: items.length, failed: 0, skipped: 0, images: 0, other: 0, errors: [] };
  },
}));

import { configureAgentServices, type ModelConnection } from "../assistant/agentServices";
import { registerWalletBridgeController, resetWalletBridgeControlForTests } from "../chains/walletBridgeControl";
import { defaultProjectState, type ProjectState, type WalletSource, type ZantroItem } from "../projectDocument";
import { installFakeShell, removeFakeShell, type FakeShell } from "../testing/fakeShell";
import { jobAt, jobId, ordinalsAddress, storeJob } from "../plugins/inscribe/inscribeFixtures";
import { resetInscribeSession } from "../plugins/inscribe/inscribeSession";
import * as store from "../zantroState";
import { executeExplorerTool, explorerChangedText, moveItemsText, summarizeExplorerTool, type ExplorerToolHost } from "./explorerAgentTools";

const connection: ModelConnection = { model: "gpt-test", apiKey: null, localPort: null };
const allGrants = ["explorer.read:read", "explorer.organize:write", "wallet_bridge.manage:write", "workspace.data_scope:write"];
let grants: Set<string>;
let shell: FakeShell;
let saves: ProjectState[];
const undo: (() => void)[] = [];

const source = (id: string): WalletSource => ({ id, label: `Wallet ${id}`, address: `addr-${id}`, enabled: true, color: "#000000", createdAt: 1 });
const item = (id: string, sourceId: string, extra: Partial<ZantroItem> = {}) =>
  ({ id, chain: "bitcoin", sourceId, label: id, name: id, mime: "image/png", syncedAt: 5, ...extra }) as unknown as ZantroItem;

beforeAll(async () => {
  shell = installFakeShell({
    zantro_project_store_open: () => JSON.stringify(defaultProjectState()),
    zantro_project_store_save: ({ document }) => {
      saves.push(JSON.parse(document as string));
      return null;
    },
    zantro_media_replace_project: () => null,
  });
  await store.loadProjectState();
});

async function project(change: Partial<ProjectState>) {
  await store.installProjectState({ ...defaultProjectState(), ...change } as ProjectState, null);
  store.clearProjectHistory();
  saves = [];
}

beforeEach(() => {
  grants = new Set(allGrants);
  undo.push(configureAgentServices({ hasToolGrant: (id, access, asked) => asked === connection && grants.has(`${id}:${access}`) }));
});
afterEach(() => {
  undo.splice(0).reverse().forEach((restore) => restore());
  resetWalletBridgeControlForTests();
});

const host: ExplorerToolHost = {
  dataScopes: () => ({ active: "workspace", scopes: [{ id: "workspace", label: "Workspace" }, { id: "canvas", label: "Canvas Selection" }] }),
  setDataScope: async (scopeId) => {
    if (!["workspace", "canvas"].includes(scopeId)) throw new Error("Choose an existing data scope.");
    return { scopeId, selected: true };
  },
};
const run = (name: string, args: unknown, withHost: ExplorerToolHost = host) => executeExplorerTool(name, args, connection, () => {}, withHost);
const organize = (action: string, parameters: unknown) =>
  run("zantro_explorer_organize", { action, parameters: typeof parameters === "string" ? parameters : JSON.stringify(parameters) });

describe("reading the Explorer", () => {
  it("pages sources, folders and items together; hidden items are neither listed nor counted", async () => {
    const items = Object.fromEntries(
      Array.from({ length: 250 }, (_, i) => [`i${String(i).padStart(3, "0")}`, item(`i${String(i).padStart(3, "0")}`, `s${i % 3}`)]),
    );
    items.hidden = item("hidden", "s0", { explorerVisible: false });
    delete (items.i001 as Partial<ZantroItem>).explorerVisible;
    const folders = Array.from({ length: 5 }, (_, i) => ({ id: `f${i}`, sourceId: "s0", name: `F${i}`, parentPath: "folders", createdAt: 1 }));
    await project({
      sources: ["s0", "s1", "s2"].map(source),
      items,
      explorer: { folders, folderItems: { f3: ["i000"], f1: ["i000", "i003"] } },
    });
    const first = (await run("zantro_explorer_read", { sourceId: null, offset: 0, limit: 100 })) as Record<string, any>;
    expect([first.sources.length, first.folders.length, first.items.length, first.total, first.nextOffset]).toEqual([3, 5, 100, 250, 100]);
    expect(first.items[0]).toEqual({ id: "i000", sourceId: "s0", label: "i000", name: "i000", mime: "image/png", chain: "bitcoin", syncedAt: 5, folderId: "f3" });
    expect(first.items[1].id).toBe("i001");
    expect(first.folders[1]).toMatchObject({ id: "f1", itemCount: 2 });
    expect(first.sources[0]).toEqual({ id: "s0", label: "Wallet s0", address: "addr-s0" });
    const last = (await run("zantro_explorer_read", { sourceId: null, offset: 200, limit: 100 })) as Record<string, any>;
    expect([last.sources.length, last.folders.length, last.items.length, last.nextOffset]).toEqual([0, 0, 50, null]);
    const one = (await run("zantro_explorer_read", { sourceId: "s1", offset: 0, limit: 100 })) as Record<string, any>;
    expect([one.total, one.folderTotal, one.sourceTotal]).toEqual([83, 0, 3]);
    expect(summarizeExplorerTool("zantro_explorer_read", one)).toBe("Read local Explorer inventory: 83 items total; page returned.");
  });
});

describe("argument rules", () => {
  const cases: [string, string, unknown, string | RegExp][] = [
    ["limit as text", "zantro_explorer_read", { sourceId: null, offset: 0, limit: "10" }, "Use sourceId null or an exact source ID, offset >= 0 and limit 1–100."],
    ["limit 101", "zantro_explorer_read", { sourceId: null, offset: 0, limit: 101 }, "Use sourceId null or an exact source ID, offset >= 0 and limit 1–100."],
    ["extra key", "zantro_explorer_read", { sourceId: null, offset: 0, limit: 1, more: 1 }, "Unexpected or missing arguments: limit, offset, sourceId"],
    ["unknown source", "zantro_explorer_read", { sourceId: "nope", offset: 0, limit: 1 }, "Unknown Explorer source."],
    ["not an object", "zantro_explorer_read", [1], "Use an argument object."],
    ["unknown tool", "zantro_explorer_delete", {}, "Unknown workspace action."],
    ["parameters too long", "zantro_data_scope", { action: "list", parameters: " ".repeat(50_001) }, "Provide action and JSON parameters."],
    ["parameters a list", "zantro_data_scope", { action: "list", parameters: "[]" }, "Use an argument object."],
    ["parameters not JSON", "zantro_data_scope", { action: "list", parameters: "{" }, /JSON/],
    ["list takes no keys", "zantro_data_scope", { action: "list", parameters: '{"x":1}' }, /^Unexpected or missing arguments: $/],
    ["other scope action", "zantro_data_scope", { action: "clear", parameters: "{}" }, "Use list or select."],
    ["unknown scope", "zantro_data_scope", { action: "select", parameters: '{"scopeId":"mine"}' }, "Choose an existing data scope."],
    ["bridge action", "zantro_wallet_bridge", { action: "sign", parameters: "{}" }, "Unsupported Wallet Bridge action."],
    ["bridge keys", "zantro_wallet_bridge", { action: "status", parameters: '{"offset":0}' }, "Unexpected or missing arguments: limit, offset"],
    ["organize action", "zantro_explorer_organize", { action: "delete_folder", parameters: "{}" }, "Use create_folder, rename_folder or move_items."],
    ["control character in a name", "zantro_explorer_organize", { action: "create_folder", parameters: '{"sourceId":"s0","name":"a\\u0007"}' }, "Use an exact nonempty ID or name of at most 200 characters."],
    ["blank name", "zantro_explorer_organize", { action: "create_folder", parameters: '{"sourceId":"s0","name":"  "}' }, "Use an exact nonempty ID or name of at most 200 characters."],
  ];
  it.each(cases)("%s", async (_label, name, args, message) => {
    await project({ sources: [source("s0")] });
    await expect(run(name, args)).rejects.toThrow(message);
    expect(saves).toEqual([]);
  });

  it("asks for the tool's grant; without a host the scope tool says so", async () => {
    grants.delete("explorer.organize:write");
    await expect(organize("create_folder", { sourceId: "s0", name: "A" })).rejects.toThrow("Enable Organize Explorer in Tool Gateway / AI Settings Permissions.");
    await expect(run("zantro_data_scope", { action: "list", parameters: "{}" }, {})).rejects.toThrow("Data scope controls are unavailable in this host.");
  });
});

describe("organizing the Explorer", () => {
  beforeEach(() =>
    project({
      sources: [source("s0"), source("s1")],
      items: { a: item("a", "s0"), b: item("b", "s0"), c: item("c", "s0"), x: item("x", "s1") },
      explorer: {
        folders: [
          { id: "f0", sourceId: "s0", name: "Art", parentPath: "folders", createdAt: 1 },
          { id: "f1", sourceId: "s0", name: "Keep", parentPath: "folders", createdAt: 1 },
        ],
        folderItems: { f0: ["a", "b"], f1: ["c"] },
      },
    }),
  );

  it("creates a folder once on its trimmed name, saved before the answer, one undo step", async () => {
    const created = (await organize("create_folder", { sourceId: "s0", name: "  New  " })) as Record<string, unknown>;
    expect(created).toMatchObject({ sourceId: "s0", name: "New", created: true });
    expect(saves.at(-1)!.explorer.folders.at(-1)).toMatchObject({ id: created.folderId, name: "New", parentPath: "folders" });
    expect(await organize("create_folder", { sourceId: "s0", name: "New" })).toEqual({ folderId: created.folderId, sourceId: "s0", name: "New", created: false });
    expect(store.getProjectState().explorer.folders).toHaveLength(3);
    expect(summarizeExplorerTool("zantro_explorer_organize", { folderId: "f", created: false })).toBe("Reused Explorer folder.");
    await expect(organize("create_folder", { sourceId: "s9", name: "New" })).rejects.toThrow("Use an existing Explorer source ID.");
    store.undoProjectChange();
    expect(store.getProjectState().explorer.folders).toHaveLength(2);
  });

  it("renames unless another folder of the source has that name; its own name is fine", async () => {
    await expect(organize("rename_folder", { folderId: "f1", name: "Art" })).rejects.toThrow("A folder with that name already exists.");
    await expect(organize("rename_folder", { folderId: "f9", name: "Art" })).rejects.toThrow("Unknown Explorer folder.");
    expect(saves).toEqual([]);
    expect(await organize("rename_folder", { folderId: "f0", name: "Art" })).toEqual({ folderId: "f0", name: "Art", renamed: true });
    const renamed = await organize("rename_folder", { folderId: "f1", name: "Older" });
    expect(summarizeExplorerTool("zantro_explorer_organize", renamed)).toBe("Renamed Explorer folder.");
    expect(saves.at(-1)!.explorer.folders[1].name).toBe("Older");
  });

  it.each([
    ["an item of another wallet", ["a", "x"]],
    ["a duplicate", ["a", "a"]],
    ["no ids", []],
    ["101 ids", Array.from({ length: 101 }, (_, i) => `a${i}`)],
    ["an unknown id", ["zz"]],
    ["an inherited property name", ["constructor"]],
  ])("refuses a move with %s before any change", async (_label, itemIds) => {
    await expect(organize("move_items", { folderId: "f1", itemIds })).rejects.toThrow(moveItemsText);
    expect(saves).toEqual([]);
  });

  it("moves in the given order to the end of the destination, out of every other folder", async () => {
    const moved = await organize("move_items", { folderId: "f1", itemIds: ["c", "b"] });
    expect(moved).toEqual({ folderId: "f1", movedCount: 2, complete: true, itemIds: ["c", "b"], onChainTransfer: false });
    expect(summarizeExplorerTool("zantro_explorer_organize", moved)).toBe("Organized 2 Explorer entries. No on-chain transfer.");
    expect(saves.at(-1)!.explorer.folderItems).toEqual({ f0: ["a"], f1: ["c", "b"] });
    store.undoProjectChange();
    expect(store.getProjectState().explorer.folderItems).toEqual({ f0: ["a", "b"], f1: ["c"] });
  });

  it("keeps a saved change when the grant goes during the save, and still fails the call", async () => {
    shell.on("zantro_project_store_save", ({ document }) => {
      saves.push(JSON.parse(document as string));
      grants.delete("explorer.organize:write");
      return null;
    });
    await expect(organize("move_items", { folderId: "f1", itemIds: ["a"] })).rejects.toThrow("Enable Organize Explorer");
    expect(store.getProjectState().explorer.folderItems.f1).toEqual(["c", "a"]);
    expect(saves).toHaveLength(1);
    shell.on("zantro_project_store_save", ({ document }) => {
      saves.push(JSON.parse(document as string));
      return null;
    });
  });

  it("refuses to overwrite a document that changed since it was read", async () => {
    const seen = store.getProjectState();
    const update = vi.spyOn(store, "updateProjectState");
    // The edit the user made meanwhile arrives just before the tool's own update.
    update.mockImplementationOnce((change) => change({ ...seen }));
    await expect(organize("move_items", { folderId: "f1", itemIds: ["a"] })).rejects.toThrow(explorerChangedText);
    update.mockRestore();
  });
});

describe("Wallet Bridge, data scopes and inscription imports", () => {
  it("hands the Wallet Bridge the action, its keys and the access check", async () => {
    const received: unknown[] = [];
    registerWalletBridgeController(async (action, parameters, check) => {
      check();
      received.push([action, parameters]);
      return action === "connect" ? { pending: true } : { ok: true };
    });
    const waiting = await run("zantro_wallet_bridge", { action: "connect", parameters: '{"provider":"Xverse"}' });
    expect(summarizeExplorerTool("zantro_wallet_bridge", waiting)).toBe("Wallet Bridge is waiting. No import has completed.");
    await run("zantro_wallet_bridge", { action: "import", parameters: '{"address":"bc1q","itemIds":["a"]}' });
    expect(received).toEqual([
      ["connect", { provider: "Xverse" }],
      ["import", { address: "bc1q", itemIds: ["a"] }],
    ]);
    grants.delete("wallet_bridge.manage:write");
    await expect(run("zantro_wallet_bridge", { action: "disconnect", parameters: "{}" })).rejects.toThrow("Enable Operate Wallet Bridge");
    expect(received).toHaveLength(2);
  });

  it("lists and selects data scopes through the host", async () => {
    expect(await run("zantro_data_scope", { action: "list", parameters: "{}" })).toMatchObject({ active: "workspace" });
    const selected = await run("zantro_data_scope", { action: "select", parameters: '{"scopeId":" canvas "}' });
    expect(selected).toEqual({ scopeId: "canvas", selected: true });
    expect(summarizeExplorerTool("zantro_data_scope", selected)).toBe("Selected the requested Data Gateway scope.");
  });

  it("imports a finished job with ids in capitals once, stored in lower case", async () => {
    await project({});
    const job = jobAt("complete", undefined, 2);
    const upper = (job.result!.inscriptionIds as string[]).map((id) => id.toUpperCase().replace("I", "i"));
    storeJob({ ...job, result: { ...job.result!, inscriptionIds: upper } });
    // A page that just started: the session reads its record on first use, during the call.
    resetInscribeSession();
    const lower = upper.map((id) => id.toLowerCase());

    const first = (await organize("import_inscription", { inscribeId: jobId })) as Record<string, unknown>;
    expect(first).toMatchObject({ importedIds: lower, sourceId: `bitcoin:${ordinalsAddress}`, complete: true, cache: { saved: 2 } });
    expect(Object.keys(store.getProjectState().items)).toEqual(lower);
    expect(cached.items.map((entry) => entry.id)).toEqual(lower);
    const before = store.getProjectState();
    const again = await organize("import_inscription", { inscribeId: jobId });
    expect(again).toMatchObject({ importedIds: lower, complete: true });
    expect(store.getProjectState().items).toEqual(before.items);
    expect(summarizeExplorerTool("zantro_explorer_organize", again)).toBe(
      "Imported 2 local Explorer entries. Check content-cache and confirmation details separately.",
    );
    await expect(organize("import_inscription", { inscribeId: "f".repeat(32) })).rejects.toThrow("Use an actual completed inscription job");
    resetInscribeSession();
  });
});

afterAll(() => removeFakeShell());

describe("Explorer tool summaries", () => {
  it.each([
    [{ needsUserAction: "Approve in Xverse.", pending: true }, "Approve in Xverse."],
    [{ needsUserAction: "", pending: true, complete: false }, "Wallet Bridge is waiting. No import has completed."],
    [{ complete: false, importedIds: [] }, "Workspace operation incomplete. Review imported and remaining IDs before retrying."],
    [{ folderId: "f", renamed: true }, "Renamed Explorer folder."],
    [{ folderId: "f", created: true }, "Created Explorer folder."],
    [{ ok: true }, "Workspace tool status/action returned. Review the actual state in Details."],
  ])("%j", (result, line) => {
    expect(summarizeExplorerTool("zantro_wallet_bridge", result)).toBe(line);
  });
});
