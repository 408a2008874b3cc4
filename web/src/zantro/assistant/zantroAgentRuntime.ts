// The agent loop: ask the model, run the function calls it returns one after
// another, hand back their outputs and ask again until it answers in plain
// text. The loop keeps every item it stored exactly as produced; what the
// model sees of revoked reads is decided per step by the execution.
import { buildUserContent, pruneScreenshotContext, type InputItem, type PreparedScreenshot } from "./agentInput";
import { errorText } from "../errorText";
import type { AgentExecution } from "./zantroAgentExecution";
import { holdAiUsageWrites } from "./zantroAiUsage";

export const noAnswer = "The model returned no answer.";
export const invalidToolCall = "The model returned an invalid tool call.";
export const toolLimitReached = "Tool limit reached. Review completed operations before continuing.";
export const roundLimitReached = "Model round limit reached. Review the activity log before continuing.";

// Bounds on one request: rounds of model calls and function calls in all.
const maxRounds = 144;
const maxToolCalls = 128;

export interface AgentLoopResult {
  answer: string;
  history: InputItem[];
}

export async function runAgentLoop(
  execution: AgentExecution,
  prompt: string,
  history: readonly InputItem[] = [],
  images: readonly PreparedScreenshot[] = [],
): Promise<AgentLoopResult> {
  // The request's usage records are stored once, when it ends.
  const release = holdAiUsageWrites();
  try {
    return await runRounds(execution, prompt, history, images);
  } finally {
    release();
  }
}

async function runRounds(
  execution: AgentExecution,
  prompt: string,
  history: readonly InputItem[],
  images: readonly PreparedScreenshot[],
): Promise<AgentLoopResult> {
  const items = pruneScreenshotContext([...history, { role: "user", content: buildUserContent(prompt, images) }]);
  const outputsByCall = new Map<string, string>();
  let toolCalls = 0;

  for (let round = 0; round < maxRounds; round += 1) {
    execution.checkActive();
    execution.progress("Thinking…");
    const response = await execution.step(items);
    execution.checkActive();
    items.push(...response.output);

    const calls = response.output.filter((item) => item?.type === "function_call");
    if (calls.length === 0) {
      if (response.text.trim() === "") throw new Error(noAnswer);
      return { answer: response.text, history: items };
    }

    for (const call of calls) {
      execution.checkActive();
      toolCalls += 1;
      if (toolCalls > maxToolCalls) throw new Error(toolLimitReached);
      const { call_id: callId, name, arguments: argumentText } = call;
      if (typeof callId !== "string" || typeof name !== "string" || typeof argumentText !== "string") {
        throw new Error(invalidToolCall);
      }
      let output = outputsByCall.get(callId);
      if (output === undefined) {
        execution.progress(`Running ${name}…`);
        try {
          const result = await execution.execute(name, JSON.parse(argumentText));
          output = JSON.stringify({ ok: true, result: result === undefined ? null : result });
        } catch (error) {
          // A stop that came during the call ends the request with the stop
          // message rather than telling the model about the failure.
          execution.checkActive();
          output = JSON.stringify({ ok: false, error: errorText(error) });
        }
        outputsByCall.set(callId, output);
      }
      items.push({ type: "function_call_output", call_id: callId, output });
    }
  }
  throw new Error(roundLimitReached);
}

export interface AgentRuntime {
  id: string;
  supportsProvider(provider: string): boolean;
  run(
    execution: AgentExecution,
    prompt: string,
    history?: readonly InputItem[],
    images?: readonly PreparedScreenshot[],
  ): Promise<AgentLoopResult>;
}

export const agentRuntimes: readonly AgentRuntime[] = [
  { id: "vorlix:ai-mcp", supportsProvider: (provider) => provider === "openai", run: runAgentLoop },
];

export function agentRuntimeFor(provider: string): AgentRuntime | undefined {
  return agentRuntimes.find((runtime) => runtime.supportsProvider(provider));
}
