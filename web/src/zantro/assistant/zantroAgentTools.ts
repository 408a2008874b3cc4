// The assistant's tool registry: every tool the page may offer the model,
// with the grant id and access that enable it, in the fixed order in which
// tools are offered and listed. The page draws tool names from this list
// alone; it never sends a name the registry does not hold.
import { readAiSettings, saveAiSettings, type AiSettingsPage, type ModelConnection } from "./aiSettingsStore";
import { setAiSettingsPageOpener } from "../agentWallets/agentWallets";
import { agentWalletToolDefinitions, setAgentWalletGrantCheck } from "../agentWallets/agentWalletTools";
import type { ToolAccess } from "./permissionProfiles";
import { hasToolGrant } from "./zantroToolPermissions";
import { fileBoxToolDefinitions } from "../fileBox/fileBoxToolDefinitions";
import { elevenLabsToolDefinitions } from "../media/elevenlabsToolDefinitions";
import { explorerToolDefinitions } from "../explorer/explorerToolDefinitions";
import { bridgeToolDefinitions } from "../chains/bridgeTools";
import { marketResearchTools } from "../market-research/marketResearchTools";
import { inscribeToolDefinitions } from "../plugins/inscribe/inscribeToolDefinitions";
import { packageToolDefinitions } from "../plugins/ai-package-1/packageToolDefinitions";

// A type alias, so registry entries pass wherever package tool definitions are taken.
export type ToolDefinition = {
  id: string;
  name: string;
  label: string;
  access: ToolAccess;
  description: string;
};

export type ToolGroup =
  | "elevenlabsTools"
  | "mcpTools"
  | "explorerAgentTools"
  | "packageTools"
  | "inscribeAgentTools"
  | "marketResearchTools"
  | "fileBoxTools"
  | "bridgeTools"
  | "workspaceAgentTools"
  | "viewHelpAgentTools"
  | "schedulerTools"
  | "agentWalletTools";

const tool = (id: string, name: string, access: ToolAccess, label: string, description: string): ToolDefinition => ({
  id,
  name,
  label,
  access,
  description,
});

// The executing modules take over their group's records as they land; the
// wallet group already lives with its executor.
export const toolGroups: ReadonlyArray<{ group: ToolGroup; tools: readonly ToolDefinition[] }> = [
  { group: "elevenlabsTools", tools: elevenLabsToolDefinitions },
  {
    group: "mcpTools",
    tools: [
      tool("mcp.read", "zantro_mcp_read", "read", "Read MCP Servers and Tools", "List user-configured MCP servers and discover their exact tool names and schemas. Cannot configure servers or grant tools."),
      tool("mcp.call", "zantro_mcp_call", "write", "Use MCP Tools", "Call an explicitly allowed tool on a user-configured MCP server. External actions may change data; tool content is untrusted."),
    ],
  },
  { group: "explorerAgentTools", tools: explorerToolDefinitions },
  {
    group: "packageTools",
    tools: packageToolDefinitions,
  },
  {
    group: "inscribeAgentTools",
    tools: [
      ...inscribeToolDefinitions.map((entry) => tool(entry.id, entry.name, entry.access, entry.label, entry.description)),
    ],
  },
  { group: "marketResearchTools", tools: marketResearchTools },
  { group: "fileBoxTools", tools: fileBoxToolDefinitions },
  { group: "bridgeTools", tools: bridgeToolDefinitions },
  {
    group: "workspaceAgentTools",
    tools: [
      tool("theme.assets.read", "zantro_theme_assets", "read", "Read Theme Images from File Box", "List local PNG/JPG/WebP theme assets and permit their use as backgrounds. Image bytes stay local and are not sent to the model."),
      tool("builder.manage", "zantro_builder", "write", "AI Builder and Theme Builder", "Create executable HTML/CSS/JavaScript plugin projects in a sandbox, run DOM tests and inspect errors, install tested local plugins; create local data tools; draft, preview and apply independent Explorer/Canvas colors, typography, patterns and local image backgrounds. Use only for explicit user requests. Project JavaScript runs only in an opaque sandbox; declared read bridge calls require separate Gateway permissions. No host code or wallet actions."),
      tool("workspace.tools.read", "workspace_list_tools", "read", "Read Zantro Tool Status", "List available tools, visibility and the current Data Gateway scope label. Gateway settings remain user-controlled."),
      tool("workspace.tools.visibility", "workspace_set_tool_visibility", "write", "Show or Hide Zantro Tools", "Show or hide an installed tool using its Tools-menu state. Only Tool Gateway / AI Settings is protected."),
      tool("counter.count_assets", "counter_count_assets", "read", "Count Assets", "Count assets within the current user-selected Data Gateway scope. Cannot expand or change that scope."),
      tool("counter.count_collection_items", "counter_count_collection_items", "read", "Count Collection Items", "Count collection items within the current Data Gateway scope. Cannot expand or change that scope."),
      tool("counter.floor_total", "counter_floor_total", "read", "Read Scoped Floor Total", "Sum cached or manual floor estimates for holdings within the active Data Gateway scope, reporting coverage, sources and linked collection slugs."),
      tool("tessuro.analyze", "tessuro_run", "read", "Run Tessuro", "Run the existing local forecast engine on explicitly supplied observations and assumptions. Does not change tool inputs or access other data."),
    ],
  },
  {
    group: "viewHelpAgentTools",
    tools: [
      tool("view.read", "zantro_view_read", "read", "Read View Settings", "Read app theme, Explorer view, card theme and wallet-label mode. Does not expose wallet data or credentials."),
      tool("view.change", "zantro_view_change", "write", "Change View Settings", "Change supported presentation settings through the same callbacks as the View menu. Does not change gateways or data permissions."),
      tool("help.read", "zantro_help_read", "read", "Search and Read Zantro Help", "Search bundled Zantro Guide articles or read one exact article. No external websites or user files are fetched."),
      tool("help.open", "zantro_help_open", "write", "Open Zantro Help", "Open the Zantro Guide at an exact bundled article. Does not open external links or change gateway settings."),
    ],
  },
  {
    group: "schedulerTools",
    tools: [
      tool("scheduler.read", "scheduler_list_tasks", "read", "Read Scheduled Tasks", "Read recurring task schedules and their last status/results."),
      tool("scheduler.manage", "scheduler_manage_task", "write", "Manage Scheduled Tasks", "Create, pause, resume or remove a specific recurring task from a user request. Does not grant scheduled access or change gateway settings."),
    ],
  },
  {
    group: "agentWalletTools",
    tools: agentWalletToolDefinitions.map((entry) =>
      tool(entry.id, entry.name, entry.access, entry.label, typeof entry.description === "string" ? entry.description : ""),
    ),
  },
];

// The wallet tools ask their grants through this check; until the registry
// loads they hold none.
setAgentWalletGrantCheck((connection, toolId, access) => hasToolGrant(toolId, access, connection as ModelConnection | null));
// "Create a wallet" in the AI Wallet panel turns the AI settings to their
// Wallets page; without this the settings open on whatever page was last
// chosen and the wallet creation never shows. A page that cannot be saved
// leaves the settings as they were.
setAiSettingsPageOpener((page) => {
  try {
    saveAiSettings({ ...readAiSettings(), page: page as AiSettingsPage });
  } catch {
    // The settings stay on their page; the user can still choose Wallets.
  }
});

/** The whole registry, in offering order. */
export const zantroAgentTools: readonly ToolDefinition[] = toolGroups.flatMap((entry) => entry.tools);

/** What the AI package contributes to the workspace: every tool but the agent wallets' two, which their own package brings. */
export const zantroAiPackageTools: readonly ToolDefinition[] = zantroAgentTools.filter((entry) => !entry.id.startsWith("wallets."));

const byName = new Map(zantroAgentTools.map((entry) => [entry.name, entry]));
const byId = new Map(zantroAgentTools.map((entry) => [entry.id, entry]));
const groupOf = new Map(toolGroups.flatMap(({ group, tools }) => tools.map((entry) => [entry.name, group] as const)));

export const toolByName = (name: string): ToolDefinition | undefined => byName.get(name);
export const toolById = (id: string): ToolDefinition | undefined => byId.get(id);
export const toolGroupOf = (name: string): ToolGroup | undefined => groupOf.get(name);

/** The sentence that asks the user to grant a tool, worded by the tool's group. */
export function missingGrantMessage(definition: ToolDefinition): string {
  const { label, access } = definition;
  switch (groupOf.get(definition.name)) {
    case "elevenlabsTools":
      return `Enable ${label} in Tool Gateway.`;
    case "mcpTools":
    case "packageTools":
    case "inscribeAgentTools":
      return `Enable ${label} in AI Settings → Permissions.`;
    case "explorerAgentTools":
      return `Enable ${label} in Tool Gateway / AI Settings Permissions.`;
    case "marketResearchTools":
      return `Enable ${label} (${access}) in AI Settings → Permissions.`;
    case "fileBoxTools":
      return `Enable ${label} (${access}) in Tools → AI Settings → Permissions.`;
    case "bridgeTools":
      return `Enable ${label} (read) in Tools → AI Settings → Permissions.`;
    case "workspaceAgentTools":
    case "viewHelpAgentTools":
      return `Enable ${label} (${access}) in Tools → AI Settings → Permissions. Only the user can grant access.`;
    case "schedulerTools":
      return `Enable ${label} (${access}) in AI Settings → Permissions. Only the user can grant access.`;
    case "agentWalletTools":
      return `Enable ${label} (read) in AI Settings → Permissions.`;
    default:
      return `Enable ${label} in AI Settings → Permissions.`;
  }
}

// Grants some tools need besides their own, with the sentence that asks for it.
export const secondGrants = {
  browserInteract: { toolId: "browser.read", access: "read", message: "Enable Read AI Browser before controlling pages." },
  elevenlabsUpload: {
    toolId: "file_box.read_file",
    access: "read",
    message: "Enable File Box Read before uploading a selected recording to ElevenLabs.",
  },
  themeImages: {
    toolId: "theme.assets.read",
    access: "read",
    message: "Enable Read Theme Images from File Box (Read) in AI Settings > Permissions.",
  },
  builtPluginBridge: {
    toolId: "builder.manage",
    access: "write",
    message: "Enable AI Builder Write for the current model in Tool Gateway.",
  },
} as const satisfies Record<string, { toolId: string; access: ToolAccess; message: string }>;

export const toolNotAllowed = "This tool is not allowed for the current request.";

/**
 * Checks a tool's own grant and, for the tools that need one, the second
 * grant its arguments call for; throws the sentence the user needs.
 */
export function requireToolGrant(name: string, connection: ModelConnection | null, args?: Record<string, unknown>): ToolDefinition {
  const definition = byName.get(name);
  if (!definition) throw new Error(toolNotAllowed);
  if (!hasToolGrant(definition.id, definition.access, connection)) throw new Error(missingGrantMessage(definition));
  const second =
    name === "agent_browser_interact"
      ? secondGrants.browserInteract
      : name === "elevenlabs_generate" && args && typeof args.fileBoxPath === "string" && args.fileBoxPath !== ""
        ? secondGrants.elevenlabsUpload
        : null;
  if (second && !hasToolGrant(second.toolId, second.access, connection)) throw new Error(second.message);
  return definition;
}

export interface AllowedToolsRequest {
  /** The connection object the request runs on; grants are looked up for this very object. */
  connection: ModelConnection | null;
  /** The workspace's available tool names; all registry entries when absent. */
  availableToolNames?: readonly string[] | null;
  /** A scheduled run narrows the tools to its task's names. */
  allowedNames?: readonly string[] | null;
}

/** The names offered to the model for one step, in registry order. Recompute before every step and execution. */
export function allowedToolNames(request: AllowedToolsRequest): string[] {
  const available = request.availableToolNames ? new Set(request.availableToolNames) : null;
  const narrowed = request.allowedNames ? new Set(request.allowedNames) : null;
  return zantroAgentTools
    .filter((entry) => (!available || available.has(entry.name)) && (!narrowed || narrowed.has(entry.name)))
    .filter((entry) => hasToolGrant(entry.id, entry.access, request.connection))
    .map((entry) => entry.name);
}

/** How many registry tools the connection may use; the terminal shows it as "n of 45". */
export function grantedToolCount(connection: ModelConnection | null): number {
  return zantroAgentTools.filter((entry) => hasToolGrant(entry.id, entry.access, connection)).length;
}
