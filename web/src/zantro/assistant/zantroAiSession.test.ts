import { afterEach, describe, expect, it } from "vitest";
import { configureAgentServices, type ModelConnection, type Provider } from "./agentServices";
import type { WorkspaceHandle } from "../workspace/workspaceHandle";
import { deferred, installFakeShell, removeFakeShell } from "../testing/fakeShell";
import { acquireExecutionSlot } from "./zantroAgentExecution";
import {
  connectionChanged,
  createAiSession,
  packageChanged,
  scheduledTaskRunning,
  screenshotOnlyPrompt,
  stoppedByUser,
  stoppingNotice,
  type SessionSurroundings,
} from "./zantroAiSession";
import { attachmentsNeedAgent, type TerminalExtension, type TerminalRequest } from "./zantroTerminalRequest";

const undo: (() => void)[] = [];
afterEach(() => {
  undo.splice(0).reverse().forEach((restore) => restore());
  removeFakeShell();
});

function setup(provider: Provider, run: TerminalExtension["run"] = async () => ({ answer: "ok", history: [] }), canHide = true) {
  const connection: ModelConnection = { model: "m1", apiKey: null, localPort: provider === "local" ? 8080 : null };
  const hidden: string[] = [];
  const shown: string[] = [];
  const requests: TerminalRequest[] = [];
  const extension: TerminalExtension = {
    id: "zantro-ai:terminal",
    supportsImages: true,
    supportsProvider: (name) => name === "openai",
    permissionSummary: () => ({ enabled: 0, total: 45 }),
    acquireExecution: () => acquireExecutionSlot("interactive"),
    run: (request) => {
      requests.push(request as TerminalRequest);
      return run(request);
    },
    canHideTerminal: () => canHide,
  };
  const workspace = {
    async setVisibility(toolId: string, visible: boolean) {
      shown.push(`${toolId}:${visible}`);
      return { toolId, label: toolId, enabled: visible, visible };
    },
  } as unknown as WorkspaceHandle;
  const state: SessionSurroundings = { provider, connection, extension, workspace, hideTerminal: () => hidden.push("ai-terminal") };
  const session = createAiSession(() => state);
  return { session, state, hidden, shown, requests, connection };
}

describe("AI terminal session", () => {
  it("guidance mode asks once through the prompt command, records usage and starts the next request afresh", async () => {
    const shell = installFakeShell({ zantro_ai_prompt: () => "<b>Use the File Box.</b>" });
    const records: unknown[] = [];
    undo.push(configureAgentServices({ recordAiUsage: async (base, operation) => (records.push(base), operation()) }));
    const { session } = setup("claude");
    expect(await session.send("  how?  ", [])).toBe(true);
    expect(shell.callsOf("zantro_ai_prompt")[0].args).toEqual({ provider: "claude", model: "m1", apiKey: null, localPort: null, prompt: "how?" });
    expect(session.view()).toMatchObject({ answer: "<b>Use the File Box.</b>", totals: null, working: false });
    expect(session.history()).toEqual([]);
    expect(records).toEqual([{ provider: "claude", model: "m1", task: "interactive", kind: "model", name: "Assistant response" }]);
    const shot = { id: "1", name: "a.png", imageUrl: "data:image/png;base64,AA==", width: 1, height: 1 };
    await session.send("look", [shot]);
    expect(session.view().error).toBe(attachmentsNeedAgent);
  });

  it("agent mode sends the screenshot prompt, sums usage and carries the history into the next request", async () => {
    const { session, requests } = setup("openai", async (request) => {
      request.usage({ inputTokens: 10, outputTokens: 4, cachedTokens: 2, reasoningTokens: 0, totalTokens: 14 });
      request.usage(null);
      request.usage({ inputTokens: 1, outputTokens: 1, cachedTokens: 0, reasoningTokens: 1, totalTokens: 2 });
      return { answer: "Seen.", history: [{ role: "user", content: "x" }] };
    });
    const shots = [1, 2].map((n) => ({ id: `${n}`, name: `${n}.png`, imageUrl: "data:image/png;base64,AA==", width: 1, height: 1 }));
    await session.send("   ", shots);
    expect(requests[0].prompt).toBe(screenshotOnlyPrompt);
    expect(requests[0].images).toHaveLength(2);
    expect(session.view().totals).toEqual({ inputTokens: 11, outputTokens: 5, cachedTokens: 2, reasoningTokens: 1, totalTokens: 16, requests: 2 });
    await session.send("again", []);
    expect(requests[1].history).toEqual([{ role: "user", content: "x" }]);
  });

  it("refuses to start while a scheduled task holds the slot, and releases its own hold after a request", async () => {
    const release = acquireExecutionSlot("scheduled:t")!;
    const { session, requests } = setup("openai");
    expect(await session.send("go", [])).toBe(false);
    expect(session.view().error).toBe(scheduledTaskRunning);
    expect(requests).toHaveLength(0);
    release();
    expect(await session.send("go", [])).toBe(true);
    const again = acquireExecutionSlot("scheduled:t");
    expect(again).not.toBeNull();
    again!();
  });

  it("defers hiding itself until the answer, and stays when the grant is missing or the request failed", async () => {
    const hiding = async (request: Parameters<TerminalExtension["run"]>[0]) => {
      expect(await request.workspace().setVisibility("ai-terminal", false)).toEqual({ toolId: "ai-terminal", deferred: true });
      await request.workspace().setVisibility("reports", false);
      return { answer: "Hidden.", history: [] };
    };
    const granted = setup("openai", hiding);
    await granted.session.send("hide yourself", []);
    expect(granted.shown).toEqual(["reports:false"]);
    expect(granted.hidden).toEqual(["ai-terminal"]);

    const notGranted = setup("openai", hiding, false);
    await notGranted.session.send("hide yourself", []);
    expect(notGranted.hidden).toEqual([]);

    const failing = setup("openai", async (request) => {
      await request.workspace().setVisibility("ai-terminal", false);
      throw new Error("The model API returned HTTP 500.");
    });
    await failing.session.send("hide yourself", []);
    expect(failing.session.view().error).toBe("The model API returned HTTP 500.");
    expect(failing.hidden).toEqual([]);
  });

  it("stops at the next check with the stop text; a changed connection or package ends the request with its own text", async () => {
    const gate = deferred<void>();
    const stopping = setup("openai", async (request) => {
      await gate.promise;
      request.checkActive();
      return { answer: "late", history: [] };
    });
    const run = stopping.session.send("long", []);
    stopping.session.stop();
    expect(stopping.session.view().progress).toBe(stoppingNotice);
    gate.resolve();
    await run;
    expect(stopping.session.view()).toMatchObject({ error: stoppedByUser, answer: "", working: false, progress: "" });

    for (const [change, message] of [
      [(state: SessionSurroundings) => (state.connection = { ...state.connection! }), connectionChanged],
      [(state: SessionSurroundings) => (state.extension = { ...state.extension! }), packageChanged],
    ] as const) {
      const holder = setup("openai", async (request) => {
        change(holder.state);
        request.checkActive();
        return { answer: "late", history: [] };
      });
      await holder.session.send("go", []);
      expect(holder.session.view().error).toBe(message);
    }
  });

  it("a hand-off shows its text in the status line and adds an activity entry", () => {
    const { session } = setup("openai");
    session.handoff("Approve the signature in your wallet.");
    expect(session.view().progress).toBe("Approve the signature in your wallet.");
    expect(session.view().activity).toEqual([{ name: "handoff", label: "Your action required", summary: "Approve the signature in your wallet." }]);
  });
});
