// The assistant's workspace tools: list and show or hide panels, count and
// total floors inside the user's Data Gateway scope, list theme images in
// the File Box, drive the builder and run Tessuro. Every call checks the
// request's liveness and the tool's own grant before the work and again
// after it, so a stop or a revoked grant while the work ran fails the call
// (what was already changed stays changed).
import { agentServices, type ModelConnection } from "./agentServices";
import { runBuilderAction } from "./builderActions";
import { assertToolNotUserControlled } from "../workspace/workspaceToolVisibility";
import type { WorkspaceHandle } from "../workspace/workspaceHandle";
import { fileBoxApi, type FilesBoxEntry } from "../fileBox/fileBox";
import { registerToolExecutor } from "./zantroAgentExecution";
import { missingGrantMessage, secondGrants, toolByName, type ToolDefinition } from "./zantroAgentTools";

export const unknownWorkspaceTool = "Unknown Zantro tool.";
export const invalidWorkspaceArguments = "Invalid Zantro tool arguments.";
export const folderPathRequired = "Provide a File Box folder path.";
export const visibilityArgumentsRequired = "Provide a toolId and boolean visible.";
export const toolNotInstalled = "Tool is not installed or available. Use Read Zantro Tool Status for valid IDs.";
export const scopeRequired = "Specify active or the exact requested Data Gateway scope label.";
export const unavailableScopeBlocked =
  "DATA_SCOPE_BLOCKED: The selected Data Gateway scope is unavailable. Ask the user to choose an available scope in Data Gateway.";
export const floorTotalsUnavailable = "Scoped floor totals are unavailable in this host.";
export const scopeChangedDuringFloor = "Data Gateway scope changed during the floor query.";
export const tessuroNotInstalled = "Tessuro is not installed.";
export const gatewaySettingsText = "Tool Gateway user-controlled; Data Gateway selectable through its granted tool";
export const scopeNote =
  "The Data Gateway scope cannot be changed by the assistant. A request outside it must be reported as blocked, not answered using a partial count.";

const unavailableScopeLabel = "Unavailable scope";
const tessuroPanelId = "plugin:scenario-analyzer";
const scopeMaxLength = 200;
const themeImage = /\.(png|jpe?g|webp)$/i;

export function scopeMismatch(active: string, requested: string): string {
  return `DATA_SCOPE_BLOCKED: The active Data Gateway scope is "${active}". The requested scope "${requested}" is not active. Ask the user to select it in Data Gateway. Do not report a count for a different scope.`;
}

// The eight tools and the argument keys each takes (the builder checks its own).
const keyLists: Readonly<Record<string, readonly string[] | null>> = {
  zantro_theme_assets: ["path"],
  zantro_builder: null,
  workspace_list_tools: [],
  workspace_set_tool_visibility: ["toolId", "visible"],
  counter_count_assets: ["scope"],
  counter_count_collection_items: ["scope"],
  counter_floor_total: ["scope"],
  tessuro_run: [
    "history",
    "startDate",
    "horizonDays",
    "current",
    "target",
    "futureActual",
    "scenarioDailyPercent",
    "model",
    "direction",
    "metric",
    "unit",
  ],
};

export const workspaceToolNames = Object.keys(keyLists);

/** An object straight from JSON: the plain prototype and exactly `keys` as its own keys. */
export function hasExactKeys(args: unknown, keys: readonly string[]): args is Record<string, unknown> {
  if (typeof args !== "object" || args === null || Object.getPrototypeOf(args) !== Object.prototype) return false;
  const own = Reflect.ownKeys(args);
  return own.length === keys.length && keys.every((key) => own.includes(key));
}

function exact(args: unknown, name: string): Record<string, unknown> {
  const keys = keyLists[name];
  if (!keys || !hasExactKeys(args, keys)) throw new Error(invalidWorkspaceArguments);
  return args;
}

function requireGrant(definition: ToolDefinition, connection: ModelConnection, checkActive: () => void): void {
  checkActive();
  if (!agentServices().hasToolGrant(definition.id, definition.access, connection)) {
    throw new Error(missingGrantMessage(definition));
  }
}

export async function executeWorkspaceTool(
  name: string,
  args: unknown,
  connection: ModelConnection,
  checkActive: () => void,
  host: WorkspaceHandle,
): Promise<unknown> {
  const definition = Object.hasOwn(keyLists, name) ? toolByName(name) : undefined;
  if (!definition) throw new Error(unknownWorkspaceTool);
  const checkAccess = () => requireGrant(definition, connection, checkActive);
  checkAccess();
  const result = await runTool(name, args, connection, checkAccess, host);
  checkAccess();
  return result;
}

async function runTool(
  name: string,
  args: unknown,
  connection: ModelConnection,
  checkAccess: () => void,
  host: WorkspaceHandle,
): Promise<unknown> {
  switch (name) {
    case "zantro_builder":
      return runBuilderAction(args, {
        checkAccess,
        checkThemeImages() {
          const { toolId, access, message } = secondGrants.themeImages;
          if (!agentServices().hasToolGrant(toolId, access, connection)) throw new Error(message);
        },
      });
    case "zantro_theme_assets": {
      const { path } = exact(args, name);
      if (typeof path !== "string") throw new Error(folderPathRequired);
      const entries: FilesBoxEntry[] = await fileBoxApi.list(path);
      return entries
        .filter((entry) => entry.folder || themeImage.test(entry.name))
        .map((entry) => ({ name: entry.name, path: entry.path, folder: entry.folder }));
    }
    case "workspace_list_tools": {
      exact(args, name);
      const { tools, dataScope } = host.status();
      return { tools, dataScope, gatewaySettings: gatewaySettingsText, note: scopeNote };
    }
    case "workspace_set_tool_visibility": {
      const { toolId, visible } = exact(args, name);
      if (typeof toolId !== "string" || typeof visible !== "boolean") throw new Error(visibilityArgumentsRequired);
      assertToolNotUserControlled(toolId);
      if (!host.status().tools.some((tool) => tool.id === toolId)) throw new Error(toolNotInstalled);
      return host.setVisibility(toolId, visible);
    }
    case "counter_count_assets":
    case "counter_count_collection_items":
    case "counter_floor_total":
      return countInScope(name, exact(args, name).scope, host);
    case "tessuro_run": {
      const input = exact(args, name);
      if (!host.status().tools.some((tool) => tool.id === tessuroPanelId)) throw new Error(tessuroNotInstalled);
      return host.analyze(input);
    }
    default:
      throw new Error(unknownWorkspaceTool);
  }
}

async function countInScope(name: string, scope: unknown, host: WorkspaceHandle): Promise<unknown> {
  if (typeof scope !== "string" || scope === "" || scope.length > scopeMaxLength) throw new Error(scopeRequired);
  const before = host.status();
  if (before.dataScope === unavailableScopeLabel) throw new Error(unavailableScopeBlocked);
  if (scope !== "active" && scope.toLowerCase() !== before.dataScope.toLowerCase()) {
    throw new Error(scopeMismatch(before.dataScope, scope));
  }
  if (name === "counter_floor_total") {
    if (typeof host.floor !== "function") throw new Error(floorTotalsUnavailable);
    const identity = (status: { dataScope: string; dataScopeKey?: string }) => status.dataScopeKey || status.dataScope;
    const key = identity(before);
    const total = await host.floor();
    if (identity(host.status()) !== key) throw new Error(scopeChangedDuringFloor);
    return { ...total, scope: before.dataScope };
  }
  const toolId = name === "counter_count_assets" ? "counter.count_assets" : "counter.count_collection_items";
  return { value: await host.count(toolId), scope: before.dataScope };
}

const field = (result: unknown, key: string): unknown =>
  typeof result === "object" && result !== null ? (result as Record<string, unknown>)[key] : undefined;

export function summarizeWorkspaceTool(name: string, result: unknown): string {
  switch (name) {
    case "zantro_theme_assets":
      return "Read available File Box theme assets.";
    case "zantro_builder":
      return "Builder action completed. Review the draft, sample result or theme preview.";
    case "workspace_list_tools":
      return `Read Zantro tools. Data scope: ${String(field(result, "dataScope"))}.`;
    case "workspace_set_tool_visibility": {
      const label = field(result, "label") ?? field(result, "toolId");
      const state = field(result, "deferred")
        ? "hide after this request"
        : field(result, "enabled")
          ? field(result, "visible") === false
            ? "enabled; outside visible area"
            : "shown"
          : "hidden";
      return `${String(label)}: ${state}.`;
    }
    case "counter_floor_total":
      return `${String(field(result, "covered"))}/${String(field(result, "assets"))} assets with floor data · ${String(field(result, "scope"))}.`;
    case "counter_count_assets":
    case "counter_count_collection_items":
      return `${String(field(result, "value"))} · ${String(field(result, "scope"))}.`;
    case "tessuro_run": {
      const unit = field(result, "unit");
      return `Tessuro: forecast ${String(field(result, "forecast"))} ${unit == null ? "" : String(unit)}; target gap ${String(field(result, "forecastVsTarget"))}.`;
    }
    default:
      return "";
  }
}

/** Hands the workspace family to the agent execution. */
export function registerWorkspaceTools(): () => void {
  return registerToolExecutor("workspace", {
    execute: (name, args, call) => executeWorkspaceTool(name, args, call.connection, call.checkActive, call.workspace),
    summarize: summarizeWorkspaceTool,
  });
}
