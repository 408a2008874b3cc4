// One agent request's execution: the model step (through the back end's
// tool step command) and each tool call (through the executor of the tool's
// family). Grants are looked up again before every step and every call, for
// the request's own connection object, never on the model's word.
import { agentServices, registryEntryByName, type ModelConnection, type TokenUsage } from "./agentServices";
import { invoke } from "../invoke";
import { toolNotAllowed } from "./zantroAgentTools";
import type { WorkspaceHandle } from "../workspace/workspaceHandle";
import { errorText } from "../errorText";
import { compactFileToolResult } from "../fileBox/fileToolResults";
import { withholdRevokedReads, type InputItem, type PreparedScreenshot } from "./agentInput";

export interface ToolStepResult {
  output: InputItem[];
  text: string;
  usage: TokenUsage | null;
}

export interface ActivityEntry {
  name: string;
  label: string;
  summary: string;
  details?: string;
  failed?: true;
}

export interface AgentRequest {
  provider: string;
  connection: ModelConnection;
  prompt?: string;
  images?: PreparedScreenshot[];
  history?: InputItem[];
  checkActive(): void;
  progress(text: string): void;
  usage(usage: TokenUsage | null): void;
  activity(entry: ActivityEntry): void;
  workspace(): WorkspaceHandle;
  allowedNames?: readonly string[];
}

export interface AgentExecution {
  checkActive(): void;
  progress(text: string): void;
  step(items: InputItem[]): Promise<ToolStepResult>;
  execute(name: string, args: unknown): Promise<unknown>;
}

/** What an executor of one tool family gets besides the name and the arguments. */
export interface ToolCallContext {
  request: AgentRequest;
  connection: ModelConnection;
  checkActive(): void;
  workspace: WorkspaceHandle;
  /** Image inspection for the File Box family. */
  inspectImage(path: string, question: string, check: () => void, prepared: PreparedFileBoxImage): Promise<unknown>;
}

export interface PreparedFileBoxImage {
  imageUrl: string;
  width: number;
  height: number;
  sourceWidth: number;
  sourceHeight: number;
  staticFrame: boolean;
}

export type ToolExecutor = (name: string, args: unknown, context: ToolCallContext) => Promise<unknown>;

export type ToolFamily =
  | "elevenlabs"
  | "mcp"
  | "explorer"
  | "inscription"
  | "package"
  | "marketResearch"
  | "agentWallets"
  | "scheduler"
  | "viewHelp"
  | "workspace"
  | "bridge"
  | "fileBox";

// Families in the order they are tried; a name no family lists is File Box's.
const familyTools: [ToolFamily, readonly string[]][] = [
  ["elevenlabs", ["elevenlabs_read", "elevenlabs_generate"]],
  ["mcp", ["zantro_mcp_read", "zantro_mcp_call"]],
  ["explorer", ["zantro_explorer_read", "zantro_explorer_organize", "zantro_wallet_bridge", "zantro_data_scope"]],
  ["inscription", ["zantro_inscription_prepare", "zantro_inscription_create"]],
  ["package", ["agent_browser_read", "agent_browser_interact", "bitcoin_rozi_read"]],
  ["marketResearch", ["market_floor_gaps", "market_floor_research"]],
  ["agentWallets", ["agent_wallet_list", "agent_wallet_balance"]],
  ["scheduler", ["scheduler_list_tasks", "scheduler_manage_task"]],
  ["viewHelp", ["zantro_view_read", "zantro_view_change", "zantro_help_read", "zantro_help_open"]],
  [
    "workspace",
    [
      "zantro_theme_assets",
      "zantro_builder",
      "workspace_list_tools",
      "workspace_set_tool_visibility",
      "counter_count_assets",
      "counter_count_collection_items",
      "counter_floor_total",
      "tessuro_run",
    ],
  ],
  ["bridge", ["zantro_bridge_status", "currency_quotes", "market_collection_stats", "market_nft_metadata", "market_nft_events"]],
];

export function toolFamilyOf(name: string): ToolFamily {
  return familyTools.find(([, names]) => names.includes(name))?.[0] ?? "fileBox";
}

export interface FamilyExecutor {
  execute: ToolExecutor;
  /** The one-line activity summary of a success. */
  summarize(name: string, result: unknown): string;
}

const executors = new Map<ToolFamily, FamilyExecutor>();

/** Each family's module registers its executor once; returns the undo for tests. */
export function registerToolExecutor(family: ToolFamily, executor: FamilyExecutor): () => void {
  const previous = executors.get(family);
  executors.set(family, executor);
  return () => {
    if (previous) executors.set(family, previous);
    else executors.delete(family);
  };
}

export { toolNotAllowed };
export const executorMissing = "This Zantro tool is not available in this version.";
export const noImageObservations = "The model returned no image observations.";

// The execution slot: one agent request at a time in the whole page.
let slotOwner: string | null = null;

export function acquireExecutionSlot(owner: string): (() => void) | null {
  if (slotOwner !== null) return null;
  slotOwner = owner;
  return () => {
    if (slotOwner === owner) slotOwner = null;
  };
}

export function executionSlotOwner(): string | null {
  return slotOwner;
}

/** Registry names the request may use right now, in registry order. */
export function allowedNamesFor(request: AgentRequest): string[] {
  const services = agentServices();
  // Without the package that contributes tool definitions, none is available.
  const available = request.workspace().availableToolNames?.();
  return services
    .registry()
    .filter((entry) => !available || available.includes(entry.name))
    .filter((entry) => !request.allowedNames || request.allowedNames.includes(entry.name))
    .filter((entry) => services.hasToolGrant(entry.id, entry.access, request.connection))
    .map((entry) => entry.name);
}

export interface ExecutionOptions {
  /** Calls a back-end command; tests pass a scripted one. */
  command?: <T>(name: string, args: Record<string, unknown>) => Promise<T>;
}

export function createAgentExecution(request: AgentRequest, options: ExecutionOptions = {}): AgentExecution {
  const command = options.command ?? (<T>(name: string, args: Record<string, unknown>) => invoke<T>(name, args));
  const task = slotOwner ?? "interactive";
  const { connection } = request;
  const base = (kind: "model" | "tool", name: string) => ({
    provider: request.provider,
    model: connection.model,
    task,
    kind,
    name,
  });

  const inspectImage: ToolCallContext["inspectImage"] = async (path, question, check, prepared) => {
    check();
    const response = await agentServices().recordAiUsage(
      base("model", "Image analysis"),
      () =>
        command<ToolStepResult>("zantro_ai_read_image", {
          provider: request.provider,
          model: connection.model,
          apiKey: connection.apiKey,
          imageUrl: prepared.imageUrl,
          sourcePath: path,
          question,
        }),
      (result) => result.usage,
    );
    request.usage(response.usage);
    check();
    if (response.text.trim() === "") throw new Error(noImageObservations);
    return {
      path,
      width: prepared.width,
      height: prepared.height,
      sourceWidth: prepared.sourceWidth,
      sourceHeight: prepared.sourceHeight,
      staticFrame: prepared.staticFrame,
      observations: response.text,
    };
  };

  return {
    checkActive: () => request.checkActive(),
    progress: (text) => request.progress(text),

    async step(items) {
      request.checkActive();
      const allowed = allowedNamesFor(request);
      const response = await agentServices().recordAiUsage(
        base("model", "Agent response"),
        () =>
          command<ToolStepResult>("zantro_ai_tool_step", {
            provider: request.provider,
            model: connection.model,
            apiKey: connection.apiKey,
            input: withholdRevokedReads(items, allowed),
            allowedTools: allowed,
          }),
        (result) => result.usage,
      );
      request.usage(response.usage);
      return response;
    },

    execute(name, args) {
      return agentServices().recordAiUsage(base("tool", name), async () => {
        request.checkActive();
        const label = registryEntryByName(name)?.label ?? name;
        try {
          if (!allowedNamesFor(request).includes(name)) throw new Error(toolNotAllowed);
          const executor = executors.get(toolFamilyOf(name));
          if (!executor) throw new Error(executorMissing);
          const result = await executor.execute(name, args, {
            request,
            connection,
            checkActive: () => request.checkActive(),
            workspace: request.workspace(),
            inspectImage,
          });
          request.activity({
            name,
            label,
            summary: executor.summarize(name, result),
            details: JSON.stringify(result) ?? "null",
          });
          return compactFileToolResult(name, result, args);
        } catch (error) {
          request.activity({ name, label, summary: errorText(error), failed: true });
          throw error;
        }
      });
    },
  };
}
