// One request of the AI terminal: agent mode through the terminal extension
// when it serves the provider, else one guidance question without tools.
import type { InputItem, PreparedScreenshot } from "./agentInput";
import { agentServices, type ModelConnection } from "./agentServices";
import { invoke } from "../invoke";
import type { AgentRequest } from "./zantroAgentExecution";
import type { AgentLoopResult } from "./zantroAgentRuntime";

export const attachmentsNeedAgent = "Screenshot attachments require Zantro AI with an OpenAI image-capable model.";

export interface TerminalExtension {
  id: string;
  supportsImages: boolean;
  supportsProvider(provider: string): boolean;
  permissionSummary(connection: ModelConnection): { enabled: number; total: number };
  /** Takes the page's execution slot for an interactive request; null when held. */
  acquireExecution(): (() => void) | null;
  run(request: AgentRequest): Promise<AgentLoopResult>;
  canHideTerminal(connection: ModelConnection): boolean;
}

export interface TerminalRequest extends AgentRequest {
  prompt: string;
  images: PreparedScreenshot[];
  history: InputItem[];
}

export interface LoopResult extends AgentLoopResult {
  mode: "agent" | "guidance";
}

export function extensionApplies(extension: TerminalExtension | undefined, provider: string | null): extension is TerminalExtension {
  return extension !== undefined && provider !== null && extension.supportsProvider(provider);
}

export async function runTerminalRequest(request: TerminalRequest, extension: TerminalExtension | undefined): Promise<LoopResult> {
  request.checkActive();
  const applies = extensionApplies(extension, request.provider);
  if (request.images.length > 0 && !(applies && extension.supportsImages)) throw new Error(attachmentsNeedAgent);
  if (applies) {
    const result = await extension.run(request);
    request.checkActive();
    return { ...result, mode: "agent" };
  }
  request.progress("Waiting for model…");
  const { connection } = request;
  const answer = await agentServices().recordAiUsage(
    { provider: request.provider, model: connection.model, task: "interactive", kind: "model", name: "Assistant response" },
    () =>
      invoke<string>("zantro_ai_prompt", {
        provider: request.provider,
        model: connection.model,
        apiKey: connection.apiKey,
        localPort: connection.localPort,
        prompt: request.prompt,
      }),
  );
  request.checkActive();
  return { answer, history: [], mode: "guidance" };
}
