// The assistant's two MCP tools: list the user's MCP servers and their tools,
// and call one tool the user allowed. Both go to the runtime worker through
// the package call; nothing here can add a server or widen an allowlist, and
// the worker itself refuses servers that are off and names not allowed.
import { agentServices, type ModelConnection } from "../assistant/agentServices";
import { invoke } from "../invoke";
import { registerToolExecutor } from "../assistant/zantroAgentExecution";
import { missingGrantMessage, toolByName, type ToolDefinition } from "../assistant/zantroAgentTools";

export const unknownMcpTool = "Unknown MCP tool.";
export const invalidMcpArguments = "Invalid MCP arguments.";
export const readShapeText = "Use action servers or tools, serverId and cursor (null when unused).";
export const callShapeText = "Use serverId, an exact discovered tool name and JSON arguments.";
export const argumentsNotObject = "MCP arguments must be a JSON object.";

const readKeys = ["action", "cursor", "serverId"];
const callKeys = ["arguments", "name", "serverId"];

export type McpPackageAction = "mcp.read" | "mcp.call";

/** One package call to the runtime worker; its error text passes on unchanged. */
export function callMcpPackage(action: McpPackageAction, input: unknown): Promise<unknown> {
  return invoke("zantro_ai_package_call", { action, input });
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function hasExactKeys(value: Record<string, unknown>, keys: readonly string[]): boolean {
  const own = Object.keys(value).sort();
  return own.length === keys.length && own.every((key, index) => key === keys[index]);
}

const nullOrText = (value: unknown) => value === null || typeof value === "string";

function guard(definition: ToolDefinition, connection: ModelConnection, checkActive: () => void): void {
  checkActive();
  if (!agentServices().hasToolGrant(definition.id, definition.access, connection)) {
    throw new Error(missingGrantMessage(definition));
  }
}

function readInput(args: Record<string, unknown>): Record<string, unknown> {
  if (!hasExactKeys(args, readKeys) || !["servers", "tools"].includes(String(args.action))) {
    throw new Error(readShapeText);
  }
  if (!nullOrText(args.serverId) || !nullOrText(args.cursor)) throw new Error(readShapeText);
  return args;
}

function callInput(args: Record<string, unknown>): Record<string, unknown> {
  if (!hasExactKeys(args, callKeys) || ![args.serverId, args.name, args.arguments].every((v) => typeof v === "string")) {
    throw new Error(callShapeText);
  }
  // A parse error's own message is the tool's answer.
  const parsed: unknown = JSON.parse(args.arguments as string);
  if (!isPlainObject(parsed)) throw new Error(argumentsNotObject);
  return { serverId: args.serverId, name: args.name, arguments: parsed };
}

/**
 * Runs zantro_mcp_read or zantro_mcp_call for the agent loop: grant and
 * liveness before the call and again after it, so a request stopped or a grant
 * withdrawn while a tool ran drops its result. Throws the tool's error text.
 */
export async function executeMcpTool(
  name: string,
  args: unknown,
  connection: ModelConnection,
  checkActive: () => void,
): Promise<unknown> {
  const definition = toolByName(name);
  if (!definition || (name !== "zantro_mcp_read" && name !== "zantro_mcp_call")) throw new Error(unknownMcpTool);
  guard(definition, connection, checkActive);
  if (!isPlainObject(args)) throw new Error(invalidMcpArguments);
  const reading = name === "zantro_mcp_read";
  const input = reading ? readInput(args) : callInput(args);
  const result = await callMcpPackage(reading ? "mcp.read" : "mcp.call", input);
  guard(definition, connection, checkActive);
  return result;
}

/** Hands the MCP family to the agent execution; returns the undo for tests. */
export function registerMcpTools(): () => void {
  return registerToolExecutor("mcp", {
    execute: (name, args, call) => executeMcpTool(name, args, call.connection, call.checkActive),
    summarize: (name) => (name === "zantro_mcp_read" ? "Read MCP servers or tools." : "Called an MCP tool."),
  });
}
