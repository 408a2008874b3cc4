import { describe, expect, it } from "vitest";
import type { InputItem } from "./agentInput";
import type { AgentExecution, ToolStepResult } from "./zantroAgentExecution";
import { agentRuntimeFor, invalidToolCall, noAnswer, roundLimitReached, runAgentLoop, toolLimitReached } from "./zantroAgentRuntime";

const call = (callId: string, name = "file_box_list", args = "{}") => ({
  type: "function_call",
  call_id: callId,
  name,
  arguments: args,
});
const answer = (text: string): ToolStepResult => ({ output: [{ type: "message", content: [] }], text, usage: null });

/** An execution whose model replies come from a script and whose tools are recorded. */
function scripted(
  replies: ((items: InputItem[]) => ToolStepResult)[],
  tool: (name: string, args: unknown) => Promise<unknown> = async () => ({ done: true }),
) {
  const log = { steps: [] as InputItem[][], executed: [] as [string, unknown][], progress: [] as string[] };
  let stopped: string | null = null;
  let reply = 0;
  const execution: AgentExecution = {
    checkActive() {
      if (stopped) throw new Error(stopped);
    },
    progress: (text) => log.progress.push(text),
    async step(items) {
      log.steps.push(structuredClone(items));
      const next = replies[Math.min(reply, replies.length - 1)];
      reply += 1;
      return next(items);
    },
    async execute(name, args) {
      log.executed.push([name, args]);
      return tool(name, args);
    },
  };
  return { execution, log, stop: (message: string) => (stopped = message) };
}

describe("runAgentLoop", () => {
  it("runs every call of an output in order, appends one output per call and asks again", async () => {
    const { execution, log } = scripted([
      () => ({ output: [{ type: "reasoning", encrypted_content: "x" }, call("a"), call("b", "file_box_read_file", '{"path":"p"}')], text: "hidden", usage: null }),
      () => answer("  Done.\n"),
    ]);
    const result = await runAgentLoop(execution, "list files");
    expect(result.answer).toBe("  Done.\n");
    expect(log.executed).toEqual([["file_box_list", {}], ["file_box_read_file", { path: "p" }]]);
    expect(log.progress).toEqual(["Thinking…", "Running file_box_list…", "Running file_box_read_file…", "Thinking…"]);
    const types = result.history.map((item) => item.type ?? item.role);
    expect(types).toEqual(["user", "reasoning", "function_call", "function_call", "function_call_output", "function_call_output", "message"]);
    expect(result.history[4]).toEqual({ type: "function_call_output", call_id: "a", output: '{"ok":true,"result":{"done":true}}' });
  });

  it("never rewrites stored items: the second step starts with exactly the first step's items", async () => {
    const first = { output: [call("a")], text: "", usage: null };
    const { execution, log } = scripted([() => first, () => answer("ok")]);
    const result = await runAgentLoop(execution, "go", [{ role: "user", content: "earlier" }]);
    expect(log.steps[1].slice(0, log.steps[0].length)).toEqual(log.steps[0]);
    // The model's own item objects are kept, not copies or edited versions.
    expect(result.history[2]).toBe(first.output[0]);
    expect(first.output[0]).toEqual(call("a"));
  });

  it("answers a repeated call_id from the request's map, runs the tool once and counts both", async () => {
    const { execution, log } = scripted([() => ({ output: [call("same"), call("same")], text: "", usage: null }), () => answer("ok")]);
    const result = await runAgentLoop(execution, "go");
    expect(log.executed).toHaveLength(1);
    const outputs = result.history.filter((item) => item.type === "function_call_output");
    expect(outputs).toHaveLength(2);
    expect(outputs[0].output).toBe(outputs[1].output);
  });

  it.each([
    [128, null],
    [129, toolLimitReached],
  ])("%i function calls in one request -> %s", async (count, failure) => {
    let sent = 0;
    const { execution, log } = scripted([
      () => {
        if (sent >= count) return answer("finished");
        sent += 1;
        return { output: [call(`c${sent}`)], text: "", usage: null };
      },
    ]);
    const run = runAgentLoop(execution, "go");
    if (failure) {
      await expect(run).rejects.toThrow(failure);
      expect(log.executed).toHaveLength(128);
    } else {
      await expect(run).resolves.toMatchObject({ answer: "finished" });
    }
  });

  it("fails on a blank final answer; a model calling one tool per round meets the call limit before the round limit", async () => {
    const blank = scripted([() => ({ output: [{ type: "reasoning" }], text: " \n ", usage: null })]);
    await expect(runAgentLoop(blank.execution, "go")).rejects.toThrow(noAnswer);

    // Every round that does not answer carries at least one call, so 128
    // calls bound a request to 129 rounds, well inside the 144-round limit.
    let round = 0;
    const looping = scripted([() => ({ output: [call(round++ % 2 ? "same" : `c${round}`)], text: "", usage: null })]);
    const failure = await runAgentLoop(looping.execution, "go").catch((error: Error) => error.message);
    expect(failure).toBe(toolLimitReached);
    expect(failure).not.toBe(roundLimitReached);
    expect(looping.log.steps).toHaveLength(129);
  });

  it("passes a parse failure to the model without executing, and the stop message wins over a tool failure", async () => {
    const { execution, log } = scripted([() => ({ output: [call("bad", "file_box_list", "{")], text: "", usage: null }), () => answer("ok")]);
    const result = await runAgentLoop(execution, "go");
    expect(log.executed).toHaveLength(0);
    const output = JSON.parse(result.history.find((item) => item.type === "function_call_output")!.output as string);
    expect(output.ok).toBe(false);
    expect(output.error).toMatch(/JSON/);

    const stopping = scripted([() => ({ output: [call("a")], text: "", usage: null })], async () => {
      stopping.stop("Stopped. Completed file changes are kept; review Activity before retrying.");
      throw new Error("tool failed");
    });
    await expect(runAgentLoop(stopping.execution, "go")).rejects.toThrow("Stopped. Completed file changes are kept");
    expect(stopping.log.steps).toHaveLength(1);
  });

  it.each([
    [{ type: "function_call", call_id: 7, name: "x", arguments: "{}" }],
    [{ type: "function_call", call_id: "a", name: "x", arguments: {} }],
    [{ type: "function_call", call_id: "a", arguments: "{}" }],
  ])("refuses an invalid tool call %j", async (bad) => {
    const { execution } = scripted([() => ({ output: [bad], text: "", usage: null })]);
    await expect(runAgentLoop(execution, "go")).rejects.toThrow(invalidToolCall);
  });

  it("offers the loop for OpenAI only", () => {
    expect(agentRuntimeFor("openai")?.id).toBe("vorlix:ai-mcp");
    expect(agentRuntimeFor("claude")).toBeUndefined();
    expect(agentRuntimeFor("local")).toBeUndefined();
  });
});
