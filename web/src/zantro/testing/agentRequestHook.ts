// For benchmarks under automation: one agent request through the real tool
// step command, on a connection of its own that holds no grant, so every
// tool call the model makes fails at once and the loop goes on.
import "../assistant/agentToolFamilies";
import { agentServices } from "../assistant/agentServices";
import type { WorkspaceHandle } from "../workspace/workspaceHandle";
import { createAgentExecution } from "../assistant/zantroAgentExecution";
import { runAgentLoop } from "../assistant/zantroAgentRuntime";

export async function runAgentRequest(options: { model: string; apiKey: string; prompt: string }): Promise<{ answer: string; items: number }> {
  const workspace = { availableToolNames: () => [] } as unknown as WorkspaceHandle;
  const execution = createAgentExecution({
    provider: "openai",
    connection: Object.freeze({ model: options.model, apiKey: options.apiKey, localPort: null }),
    checkActive() {},
    progress() {},
    usage() {},
    activity() {},
    workspace: () => workspace,
  });
  const result = await runAgentLoop(execution, options.prompt);
  return { answer: result.answer, items: result.history.length };
}

/**
 * For benchmarks under automation: one tool call through the agent execution
 * on the active connection, with its grants, as a model's call would run.
 * Resolves with what the model would be handed.
 */
export async function runAgentTool(name: string, args: unknown): Promise<unknown> {
  const connection = agentServices().activeConnection();
  if (!connection) throw new Error("Connect a model first.");
  const workspace = {} as WorkspaceHandle;
  const execution = createAgentExecution({
    provider: "openai",
    connection,
    checkActive() {},
    progress() {},
    usage() {},
    activity() {},
    workspace: () => workspace,
  });
  return execution.execute(name, args);
}
