// The assistant's Explorer tools: read the local inventory page by page,
// create and rename folders, move items between folders of their own wallet
// source, import a finished inscription job, operate the Wallet Bridge and
// pick a data scope. Every check runs before any change; each change is one
// undoable project edit, saved before the model hears of it, and the access
// check runs again after the save (a failure there keeps the change).
import { agentServices, type ModelConnection } from "../assistant/agentServices";
import { runWalletBridgeAction } from "../chains/walletBridgeControl";
import type { WorkspaceHandle } from "../workspace/workspaceHandle";
import { defaultFolderParentPath } from "../explorerFolders";
import { importCompletedInscription } from "../plugins/inscribe/importInscriptionResult";
import type { ProjectState, ZantroItem } from "../projectDocument";
import { createExplorerFolder, flushProjectSaves, getProjectState, renameExplorerFolder, updateProjectState } from "../zantroState";
import { registerToolExecutor } from "../assistant/zantroAgentExecution";
import { explorerToolDefinitions, explorerToolKeys, type ExplorerToolDefinition } from "./explorerToolDefinitions";

export { explorerToolDefinitions };

export const unknownWorkspaceAction = "Unknown workspace action.";
export const useArgumentObject = "Use an argument object.";
export const unexpectedArguments = "Unexpected or missing arguments: ";
export const exactIdText = "Use an exact nonempty ID or name of at most 200 characters.";
export const readArgumentsText = "Use sourceId null or an exact source ID, offset >= 0 and limit 1–100.";
export const actionParametersText = "Provide action and JSON parameters.";
export const explorerChangedText = "Explorer changed. Read inventory before retrying.";
export const moveItemsText =
  "Use 1–100 exact imported IDs belonging to the destination folder wallet. Cross-wallet transfers are not Explorer moves.";
export const inventoryNote = "Local Explorer inventory only; no on-chain transfer.";

const maxParameterUnits = 50_000;
// The same order as String.prototype.localeCompare, without building a
// comparison per pair: a page of a large Explorer sorts every item. Made at
// first use: the first Intl object loads the engine's locale data.
let itemOrder: Intl.Collator | undefined;
// Every change of the project replaces its item map, so one sorted list per
// map serves all the pages the model reads of it.
const sortedVisibleItems = new WeakMap<object, ZantroItem[]>();

function visibleItemsInOrder(state: ProjectState): ZantroItem[] {
  let list = sortedVisibleItems.get(state.items);
  if (!list) {
    const order = (itemOrder ??= new Intl.Collator());
    list = Object.values(state.items)
      .filter((item) => item.explorerVisible !== false)
      .sort((a, b) => order.compare(a.id, b.id));
    sortedVisibleItems.set(state.items, list);
  }
  return list;
}
const maxMoveItems = 100;

const walletBridgeKeys: Readonly<Record<string, readonly string[]>> = {
  status: ["offset", "limit"],
  select_chain: ["chain"],
  connect: ["provider"],
  disconnect: [],
  load_inventory: [],
  import: ["address", "itemIds"],
};

/** What the executor needs of the request's workspace. */
export type ExplorerToolHost = Partial<Pick<WorkspaceHandle, "dataScopes" | "setDataScope">>;

function argumentObject(value: unknown): Record<string, unknown> {
  if (typeof value !== "object" || value === null || Array.isArray(value) || Object.getPrototypeOf(value) !== Object.prototype) {
    throw new Error(useArgumentObject);
  }
  return value as Record<string, unknown>;
}

const byCodeUnit = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

function exactKeys(value: Record<string, unknown>, expected: readonly string[]): void {
  const own = Object.keys(value).sort(byCodeUnit);
  const wanted = [...expected].sort(byCodeUnit);
  if (own.length !== wanted.length || own.some((key, index) => key !== wanted[index])) {
    throw new Error(unexpectedArguments + wanted.join(", "));
  }
}

function exactId(value: unknown): string {
  if (typeof value !== "string" || value.length > 200 || /[\u0000-\u001f]/.test(value) || value.trim() === "") {
    throw new Error(exactIdText);
  }
  return value.trim();
}

function isWholeNumber(value: unknown, minimum: number, maximum: number): value is number {
  return typeof value === "number" && Number.isInteger(value) && value >= minimum && value <= maximum;
}

function readInventory(args: Record<string, unknown>) {
  exactKeys(args, explorerToolKeys.zantro_explorer_read);
  const { sourceId, offset, limit } = args;
  if ((sourceId !== null && typeof sourceId !== "string") || !isWholeNumber(offset, 0, Number.MAX_SAFE_INTEGER) || !isWholeNumber(limit, 1, 100)) {
    throw new Error(readArgumentsText);
  }
  const state = getProjectState();
  if (sourceId !== null && !state.sources.some((source) => source.id === sourceId)) throw new Error("Unknown Explorer source.");

  const ordered = visibleItemsInOrder(state);
  const items = sourceId === null ? ordered : ordered.filter((item) => item.sourceId === sourceId);
  const sources = state.sources.map(({ id, label, address }) => ({ id, label, address }));
  const { folders: allFolders, folderItems } = state.explorer;
  const folders = allFolders
    .filter((folder) => sourceId === null || folder.sourceId === sourceId)
    .map((folder) => ({ ...folder, itemCount: Array.isArray(folderItems[folder.id]) ? folderItems[folder.id].length : 0 }));
  // Each item's first folder, in the key order of the folder lists.
  const folderOf = new Map<string, string>();
  for (const [folderId, ids] of Object.entries(folderItems)) {
    if (!Array.isArray(ids)) continue;
    for (const id of ids) if (!folderOf.has(id)) folderOf.set(id, folderId);
  }
  const end = offset + limit;
  const largest = Math.max(items.length, sources.length, folders.length);
  return {
    sources: sources.slice(offset, end),
    folders: folders.slice(offset, end),
    items: items.slice(offset, end).map((item) => ({
      id: item.id,
      sourceId: item.sourceId,
      label: item.label,
      name: item.name,
      mime: item.mime,
      chain: item.chain,
      syncedAt: item.syncedAt,
      folderId: folderOf.get(item.id) ?? null,
    })),
    total: items.length,
    sourceTotal: sources.length,
    folderTotal: folders.length,
    nextOffset: end < largest ? end : null,
    note: inventoryNote,
  };
}

async function organize(action: string, parameters: Record<string, unknown>, access: () => void) {
  if (action === "import_inscription") {
    exactKeys(parameters, ["inscribeId"]);
    return importCompletedInscription(exactId(parameters.inscribeId), access);
  }
  const seen = getProjectState();
  if (action === "create_folder") {
    exactKeys(parameters, ["sourceId", "name"]);
    const sourceId = exactId(parameters.sourceId);
    const name = exactId(parameters.name);
    if (!seen.sources.some((source) => source.id === sourceId)) throw new Error("Use an existing Explorer source ID.");
    const existing = seen.explorer.folders.find(
      (folder) => folder.sourceId === sourceId && folder.name === name && folder.parentPath === defaultFolderParentPath,
    );
    if (existing) return { folderId: existing.id, sourceId, name, created: false };
    access();
    const next = createExplorerFolder({ sourceId, name });
    await flushProjectSaves();
    access();
    return { folderId: next.explorer.folders[next.explorer.folders.length - 1].id, sourceId, name, created: true };
  }
  if (action === "rename_folder") {
    exactKeys(parameters, ["folderId", "name"]);
    const folderId = exactId(parameters.folderId);
    const name = exactId(parameters.name);
    const folder = seen.explorer.folders.find((candidate) => candidate.id === folderId);
    if (!folder) throw new Error("Unknown Explorer folder.");
    const clash = seen.explorer.folders.some(
      (other) => other.id !== folderId && other.sourceId === folder.sourceId && other.parentPath === folder.parentPath && other.name === name,
    );
    if (clash) throw new Error("A folder with that name already exists.");
    access();
    renameExplorerFolder(folderId, name);
    await flushProjectSaves();
    access();
    return { folderId, name, renamed: true };
  }
  if (action !== "move_items") throw new Error("Use create_folder, rename_folder or move_items.");

  exactKeys(parameters, ["folderId", "itemIds"]);
  const folderId = exactId(parameters.folderId);
  const { itemIds } = parameters;
  const destination = seen.explorer.folders.find((candidate) => candidate.id === folderId);
  const valid =
    destination !== undefined &&
    Array.isArray(itemIds) &&
    itemIds.length >= 1 &&
    itemIds.length <= maxMoveItems &&
    new Set(itemIds).size === itemIds.length &&
    itemIds.every(
      (id) => typeof id === "string" && Object.hasOwn(seen.items, id) && seen.items[id].sourceId === destination.sourceId,
    );
  if (!valid) throw new Error(moveItemsText);
  const ids = itemIds as string[];
  access();
  updateProjectState((state: ProjectState) => {
    access();
    if (state !== seen) throw new Error(explorerChangedText);
    const moving = new Set(ids);
    const folderItems: Record<string, string[]> = {};
    for (const [id, list] of Object.entries(state.explorer.folderItems)) {
      folderItems[id] = Array.isArray(list) ? list.filter((itemId) => !moving.has(itemId)) : list;
    }
    folderItems[folderId] = [...(folderItems[folderId] ?? []), ...ids];
    return { ...state, explorer: { ...state.explorer, folderItems } };
  });
  await flushProjectSaves();
  access();
  return { folderId, movedCount: ids.length, complete: true, itemIds: ids, onChainTransfer: false };
}

async function dataScope(action: string, parameters: Record<string, unknown>, host: ExplorerToolHost) {
  if (!host.dataScopes || !host.setDataScope) throw new Error("Data scope controls are unavailable in this host.");
  if (action === "list") {
    exactKeys(parameters, []);
    return host.dataScopes();
  }
  if (action === "select") {
    exactKeys(parameters, ["scopeId"]);
    return host.setDataScope(exactId(parameters.scopeId));
  }
  throw new Error("Use list or select.");
}

/** Runs one Explorer tool call; returns its result or throws its one message. */
export async function executeExplorerTool(
  name: string,
  args: unknown,
  connection: ModelConnection | null,
  checkActive: () => void,
  host: ExplorerToolHost,
): Promise<unknown> {
  const tool: ExplorerToolDefinition | undefined = explorerToolDefinitions.find((entry) => entry.name === name);
  if (!tool) throw new Error(unknownWorkspaceAction);
  const access = () => {
    checkActive();
    if (!agentServices().hasToolGrant(tool.id, tool.access, connection)) {
      throw new Error(`Enable ${tool.label} in Tool Gateway / AI Settings Permissions.`);
    }
  };
  access();
  const input = argumentObject(args);
  if (name === "zantro_explorer_read") return readInventory(input);

  exactKeys(input, explorerToolKeys[name]);
  const { action, parameters: text } = input;
  if (typeof action !== "string" || typeof text !== "string" || text.length > maxParameterUnits) {
    throw new Error(actionParametersText);
  }
  const parameters = argumentObject(JSON.parse(text));

  if (name === "zantro_wallet_bridge") {
    const keys = Object.hasOwn(walletBridgeKeys, action) ? walletBridgeKeys[action] : undefined;
    if (!keys) throw new Error("Unsupported Wallet Bridge action.");
    exactKeys(parameters, keys);
    return runWalletBridgeAction(action, parameters, access);
  }
  if (name === "zantro_data_scope") return dataScope(action, parameters, host);
  return organize(action, parameters, access);
}

/** The activity line of a finished call: the first rule that fits the result. */
export function summarizeExplorerTool(name: string, result: unknown): string {
  const value = typeof result === "object" && result !== null ? (result as Record<string, unknown>) : {};
  if (typeof value.needsUserAction === "string" && value.needsUserAction !== "") return value.needsUserAction;
  if (value.pending === true) return "Wallet Bridge is waiting. No import has completed.";
  if (value.complete === false) return "Workspace operation incomplete. Review imported and remaining IDs before retrying.";
  if (Array.isArray(value.importedIds)) {
    return `Imported ${value.importedIds.length} local Explorer entries. Check content-cache and confirmation details separately.`;
  }
  if (typeof value.movedCount === "number") return `Organized ${value.movedCount} Explorer entries. No on-chain transfer.`;
  if ("folderId" in value) {
    return `${value.created === false ? "Reused" : value.renamed ? "Renamed" : "Created"} Explorer folder.`;
  }
  if (name === "zantro_explorer_read") return `Read local Explorer inventory: ${value.total} items total; page returned.`;
  if (value.selected === true) return "Selected the requested Data Gateway scope.";
  return "Workspace tool status/action returned. Review the actual state in Details.";
}

/** Hands the Explorer family to the agent execution. */
export function registerExplorerTools(): () => void {
  return registerToolExecutor("explorer", {
    execute: (name, args, call) => executeExplorerTool(name, args, call.connection, call.checkActive, call.workspace),
    summarize: summarizeExplorerTool,
  });
}
