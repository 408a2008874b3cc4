// The AI terminal's conversation and its one running request, kept apart
// from the panel so the rules (who may start, what stops a request, when the
// terminal may hide itself) hold whatever draws them. Nothing here is stored.
import type { InputItem, PreparedScreenshot } from "./agentInput";
import type { ModelConnection, Provider, TokenUsage } from "./agentServices";
import type { WorkspaceHandle } from "../workspace/workspaceHandle";
import type { ActivityEntry } from "./zantroAgentExecution";
import { extensionApplies, runTerminalRequest, type TerminalExtension } from "./zantroTerminalRequest";

export const scheduledTaskRunning = "A scheduled task is running. Try again after it finishes or pause it in Scheduler.";
export const packageChanged = "Zantro AI package changed. Execution stopped; completed changes are kept.";
export const stoppedByUser = "Stopped. Completed file changes are kept; review Activity before retrying.";
export const connectionChanged = "The model connection changed. Execution stopped; completed file changes are kept.";
export const stoppingNotice = "Stopping after the current request or operation…";
export const requestFailed = "The model request failed.";
export const screenshotOnlyPrompt = "Please inspect the attached screenshot(s).";
export const terminalPanelId = "ai-terminal";

export interface UsageTotals extends TokenUsage {
  requests: number;
}

export interface SessionView {
  working: boolean;
  progress: string;
  error: string;
  answer: string;
  activity: ActivityEntry[];
  totals: UsageTotals | null;
}

/** What the panel sees now; read again at every check of a running request. */
export interface SessionSurroundings {
  provider: Provider | null;
  connection: ModelConnection | null;
  extension: TerminalExtension | undefined;
  workspace: WorkspaceHandle;
  /** Hides the terminal panel after a request asked for it. */
  hideTerminal(): void;
}

export interface AiSession {
  view(): SessionView;
  subscribe(listener: () => void): () => void;
  /** Runs one request; resolves true when it ended with an answer. */
  send(prompt: string, attachments: readonly PreparedScreenshot[]): Promise<boolean>;
  stop(): void;
  newConversation(): void;
  handoff(text: string): void;
  /** The extension changed: a running request stops and the conversation restarts. */
  extensionChanged(): void;
  /** The panel went away: a running request stops. */
  dispose(): void;
  history(): readonly InputItem[];
}

const emptyView: SessionView = { working: false, progress: "", error: "", answer: "", activity: [], totals: null };

export function createAiSession(surroundings: () => SessionSurroundings): AiSession {
  let view: SessionView = emptyView;
  let history: InputItem[] = [];
  let historyConnection: ModelConnection | null = null;
  let controller: AbortController | null = null;
  let abortReason = "";
  const listeners = new Set<() => void>();

  const change = (changes: Partial<SessionView>) => {
    view = { ...view, ...changes };
    for (const listener of listeners) listener();
  };

  const abort = (reason: string) => {
    if (!controller) return;
    abortReason = reason;
    controller.abort();
  };

  return {
    view: () => view,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    history: () => history,

    async send(rawPrompt, attachments) {
      const start = surroundings();
      const { provider, connection, extension } = start;
      if (!provider || !connection || view.working) return false;
      if (rawPrompt.trim() === "" && attachments.length === 0) return false;
      const agent = extensionApplies(extension, provider);
      let release: (() => void) | null = null;
      if (agent) {
        release = extension.acquireExecution();
        if (!release) {
          change({ error: scheduledTaskRunning });
          return false;
        }
      }
      const ownController = new AbortController();
      controller = ownController;
      abortReason = "";
      change({ working: true, error: "", answer: "", activity: [], totals: null });

      let hideDeferred = false;
      const checkActive = () => {
        const now = surroundings();
        if (now.extension !== extension) throw new Error(packageChanged);
        if (ownController.signal.aborted) throw new Error(abortReason === packageChanged ? packageChanged : stoppedByUser);
        if (now.connection !== connection || now.provider !== provider) throw new Error(connectionChanged);
      };
      // The tools see the workspace with one change: hiding this terminal
      // waits until the answer is shown.
      const workspace: WorkspaceHandle = {
        ...start.workspace,
        async setVisibility(toolId, visible) {
          if (toolId === terminalPanelId && !visible) {
            hideDeferred = true;
            return { toolId, deferred: true } as unknown as Awaited<ReturnType<WorkspaceHandle["setVisibility"]>>;
          }
          if (toolId === terminalPanelId) hideDeferred = false;
          return start.workspace.setVisibility(toolId, visible);
        },
      };
      if (historyConnection !== connection) history = [];

      let succeeded = false;
      try {
        const result = await runTerminalRequest(
          {
            provider,
            connection,
            prompt: rawPrompt.trim() === "" ? screenshotOnlyPrompt : rawPrompt.trim(),
            images: [...attachments],
            history,
            checkActive,
            progress: (text) => change({ progress: text }),
            usage(usage) {
              if (!usage) return;
              const totals = view.totals ?? { inputTokens: 0, outputTokens: 0, cachedTokens: 0, reasoningTokens: 0, totalTokens: 0, requests: 0 };
              change({
                totals: {
                  inputTokens: totals.inputTokens + usage.inputTokens,
                  outputTokens: totals.outputTokens + usage.outputTokens,
                  cachedTokens: totals.cachedTokens + usage.cachedTokens,
                  reasoningTokens: totals.reasoningTokens + usage.reasoningTokens,
                  totalTokens: totals.totalTokens + usage.totalTokens,
                  requests: totals.requests + 1,
                },
              });
            },
            activity: (entry) => change({ activity: [...view.activity, entry] }),
            workspace: () => workspace,
          },
          extension,
        );
        checkActive();
        history = result.history;
        historyConnection = connection;
        change({ answer: result.answer });
        succeeded = true;
        if (result.mode !== "agent") hideDeferred = false;
      } catch (error) {
        const message = error instanceof Error ? error.message : typeof error === "string" ? error : requestFailed;
        history = [];
        historyConnection = null;
        change({ error: message });
        hideDeferred = false;
      } finally {
        if (controller === ownController) controller = null;
        change({ working: false, progress: "" });
        release?.();
      }
      if (succeeded && hideDeferred && agent && extension.canHideTerminal(connection)) start.hideTerminal();
      return succeeded;
    },

    stop() {
      if (!controller) return;
      abort(stoppedByUser);
      change({ progress: stoppingNotice });
    },

    newConversation() {
      if (view.working) return;
      history = [];
      historyConnection = null;
      change({ ...emptyView });
    },

    handoff(text) {
      change({ progress: text, activity: [...view.activity, { name: "handoff", label: "Your action required", summary: text }] });
    },

    extensionChanged() {
      abort(packageChanged);
      history = [];
      historyConnection = null;
    },

    dispose() {
      abort(stoppedByUser);
      listeners.clear();
    },
  };
}
