// The AI package's three assistant tools: read and control the isolated AI
// Browser and read the user's Bitcoin Rozi node. Each call checks liveness
// and grants, is refused while the market is offline (closing tabs is
// always allowed), and goes to the runtime worker through
// zantro_ai_package_call; the grants are checked again once the call
// returns, so a grant revoked meanwhile withholds the result.
import { agentServices, type ModelConnection } from "../../assistant/agentServices";
import { invoke } from "../../invoke";
import { assertMarketOnline } from "../../market/syncScheduler";
import { registerToolExecutor } from "../../assistant/zantroAgentExecution";

import { packageToolDefinitions, type PackageToolDefinition } from "./packageToolDefinitions";

export { packageToolDefinitions, type PackageToolDefinition };

export const unknownAiTool = "Unknown AI tool.";
export const enableReadBeforeControl = "Enable Read AI Browser before controlling pages.";
export const invalidAiToolArguments = "Invalid AI tool arguments.";
export const provideActionAndParameters = "Provide action and JSON parameters.";
export const invalidBrowserParameters = "Invalid browser parameters.";
export const provideMethodAndParams = "Provide method and JSON-array params.";

const actionOf: Record<string, string> = {
  agent_browser_read: "browser.read",
  agent_browser_interact: "browser.interact",
  bitcoin_rozi_read: "bitcoin.read",
};

/** The package call as the page makes it; tests replace it. */
export type PackageCall = (action: string, input: unknown) => Promise<unknown>;
export const callPackage: PackageCall = (action, input) => invoke("zantro_ai_package_call", { action, input });

const isPlainObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

function hasExactly(args: Record<string, unknown>, keys: readonly string[]): boolean {
  const own = Object.keys(args);
  return own.length === keys.length && keys.every((key) => Object.prototype.hasOwnProperty.call(args, key));
}

function check(definition: PackageToolDefinition, connection: ModelConnection, checkActive: () => void): void {
  checkActive();
  const { hasToolGrant } = agentServices();
  if (definition.name === "agent_browser_interact" && !hasToolGrant("browser.read", "read", connection)) {
    throw new Error(enableReadBeforeControl);
  }
  if (!hasToolGrant(definition.id, definition.access, connection)) {
    throw new Error(`Enable ${definition.label} in AI Settings → Permissions.`);
  }
}

function packageInput(name: string, args: Record<string, unknown>): unknown {
  if (name === "agent_browser_read") return args;
  if (name === "agent_browser_interact") {
    if (!hasExactly(args, ["action", "parameters"]) || typeof args.action !== "string" || typeof args.parameters !== "string") {
      throw new Error(provideActionAndParameters);
    }
    const parameters: unknown = JSON.parse(args.parameters);
    if (!isPlainObject(parameters) || Object.prototype.hasOwnProperty.call(parameters, "action")) {
      throw new Error(invalidBrowserParameters);
    }
    return { ...parameters, action: args.action };
  }
  if (!hasExactly(args, ["method", "params"]) || typeof args.method !== "string" || typeof args.params !== "string") {
    throw new Error(provideMethodAndParams);
  }
  return { method: args.method, params: JSON.parse(args.params) as unknown };
}

/** Runs one of the three package tools for the agent loop. */
export async function executePackageTool(
  name: string,
  args: unknown,
  connection: ModelConnection,
  checkActive: () => void,
  call: PackageCall = callPackage,
): Promise<unknown> {
  const definition = packageToolDefinitions.find((entry) => entry.name === name);
  if (!definition) throw new Error(unknownAiTool);
  check(definition, connection, checkActive);
  const closing =
    name === "agent_browser_interact" &&
    isPlainObject(args) &&
    (args.action === "close" || args.action === "close_all");
  if (!closing) assertMarketOnline();
  if (!isPlainObject(args)) throw new Error(invalidAiToolArguments);
  const input = packageInput(name, args);
  let result: unknown;
  try {
    result = await call(actionOf[name], input);
  } catch (error) {
    throw new Error(typeof error === "string" ? error : error instanceof Error ? error.message : String(error));
  }
  check(definition, connection, checkActive);
  return result;
}

function summary(name: string): string {
  if (name === "agent_browser_read") return "Read the AI Browser.";
  if (name === "agent_browser_interact") return "Used the AI Browser.";
  return "Read Bitcoin Rozi.";
}

/** Hands the package family to the agent execution. */
export function registerPackageTools(): () => void {
  return registerToolExecutor("package", {
    execute: (name, args, context) => executePackageTool(name, args, context.connection, context.checkActive),
    summarize: summary,
  });
}
