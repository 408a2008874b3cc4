// The rules of the MCP connections editor without React: the server draft,
// the texts of its multi-line fields and what a save sends. The editor keeps
// the texts as typed and turns them into a record only when saving.

export type McpTransport = "http" | "stdio";

/** A server as the back end shows it: the record without its two secrets. */
export interface McpServerView {
  id: string;
  name: string;
  enabled: boolean;
  transport: McpTransport;
  url: string;
  command: string;
  args: string[];
  allowedTools: string[];
  tokenSaved?: boolean;
  environmentSaved?: boolean;
}

/** The record zantro_mcp_save_server takes; token and env null keep what is saved. */
export interface McpServerRecord {
  id: string;
  name: string;
  enabled: boolean;
  transport: McpTransport;
  url: string;
  command: string;
  args: string[];
  allowedTools: string[];
  token: string | null;
  env: Record<string, string> | null;
}

export interface DiscoveredTool {
  name: string;
  description?: string;
}

export const argumentsNotStrings = "Arguments must be a JSON string array.";
export const environmentNotStrings = "Environment must be a JSON object of string values.";

export const newServerDraft = (): McpServerView => ({
  id: "",
  name: "",
  enabled: false,
  transport: "http",
  url: "",
  command: "",
  args: [],
  allowedTools: [],
});

/** The editor's texts for a freshly selected server; secrets always start empty. */
export function textsFor(server: McpServerView) {
  return {
    argumentsText: JSON.stringify(server.args),
    allowedToolsText: server.allowedTools.join("\n"),
    tokenText: "",
    environmentText: "",
  };
}

/** Trimmed, non-empty, first occurrence kept, order kept. */
export function allowedToolNames(text: string): string[] {
  const names: string[] = [];
  for (const line of text.split("\n")) {
    const name = line.trim();
    if (name && !names.includes(name)) names.push(name);
  }
  return names;
}

/** Whether the allowed-tools text names the tool exactly on a line of its own. */
export const isToolAllowed = (text: string, name: string) => text.split("\n").includes(name);

/** Ticking appends the name (dropping empty lines); unticking removes every line equal to it. */
export function toggleAllowedTool(text: string, name: string, allow: boolean): string {
  const lines = text.split("\n");
  if (allow) return [...lines.filter((line) => line !== ""), name].join("\n");
  return lines.filter((line) => line !== name).join("\n");
}

/** Throws the parser's message or the arguments sentence. */
export function parseArgumentsText(text: string): string[] {
  const parsed: unknown = JSON.parse(text);
  if (!Array.isArray(parsed) || !parsed.every((item) => typeof item === "string")) throw new Error(argumentsNotStrings);
  return parsed;
}

/** Blank or null means "keep what is saved"; {} clears it. */
export function parseEnvironmentText(text: string): Record<string, string> | null {
  if (text.trim() === "") return null;
  const parsed: unknown = JSON.parse(text);
  if (parsed === null) return null;
  if (
    typeof parsed !== "object" ||
    Array.isArray(parsed) ||
    !Object.values(parsed as Record<string, unknown>).every((value) => typeof value === "string")
  ) {
    throw new Error(environmentNotStrings);
  }
  return parsed as Record<string, string>;
}

export interface DraftTexts {
  argumentsText: string;
  allowedToolsText: string;
  tokenText: string;
  environmentText: string;
}

/**
 * The record a save sends. Fields of the other transport travel too: switching
 * the transport only hides them. The two view flags never go back, the back
 * end refuses them as unknown members.
 */
export function recordToSave(draft: McpServerView, texts: DraftTexts): McpServerRecord {
  const args = parseArgumentsText(texts.argumentsText);
  const env = parseEnvironmentText(texts.environmentText);
  return {
    id: draft.id,
    name: draft.name,
    enabled: draft.enabled,
    transport: draft.transport,
    url: draft.url,
    command: draft.command,
    args,
    allowedTools: allowedToolNames(texts.allowedToolsText),
    token: texts.tokenText === "" ? null : texts.tokenText,
    env,
  };
}

/** A cursor that is present and not null, false, zero or empty means more pages. */
export const hasMoreTools = (nextCursor: unknown) => Boolean(nextCursor);

/** The tools of a discovery result, keeping only entries with a string name. */
export function discoveredTools(result: unknown): DiscoveredTool[] {
  const tools = (result as { tools?: unknown } | null)?.tools;
  if (!Array.isArray(tools)) return [];
  return tools
    .filter((tool): tool is { name: string; description?: unknown } => typeof tool?.name === "string")
    .map((tool) => (typeof tool.description === "string" ? { name: tool.name, description: tool.description } : { name: tool.name }));
}
