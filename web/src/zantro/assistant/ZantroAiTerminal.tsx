// The AI terminal panel: pick a connected model, ask, attach screenshots in
// agent mode, follow progress and tool activity, read the answer. Answers
// and activity render as text, never as markup.
import { useEffect, useMemo, useRef, useState, useSyncExternalStore, type ClipboardEvent, type DragEvent, type FormEvent } from "react";
import type { PreparedScreenshot } from "./agentInput";
import { attachUpToThree } from "./agentInput";
import { agentServices, type Provider } from "./agentServices";
import { useToolPresentation } from "../dock/toolPresentation";
import type { WorkspaceHandle } from "../workspace/workspaceHandle";
import { errorText } from "../errorText";
import { loadingCancelled, prepareScreenshot } from "./terminalImages";
import { createAiSession, terminalPanelId, type UsageTotals } from "./zantroAiSession";
import { extensionApplies, type TerminalExtension } from "./zantroTerminalRequest";

export const waitForScreenshots = "Wait for the current screenshots to finish loading.";
const providerOrder: Provider[] = ["openai", "claude", "local"];
const providerLabels: Record<Provider, string> = { openai: "OpenAI", claude: "Claude", local: "Local LLM" };
const tokenTooltip =
  "API-reported totals for completed responses in this request. Reasoning tokens are included in output tokens; cached tokens are included in input tokens. This is not a billing statement.";

export function tokenLine(totals: UsageTotals, format: (value: number) => string = (value) => value.toLocaleString()): string {
  let line = `Reported tokens: ${format(totals.totalTokens)} · In ${format(totals.inputTokens)} · Out ${format(totals.outputTokens)} · API calls ${format(totals.requests)}`;
  if (totals.cachedTokens > 0) line += ` · Cached ${format(totals.cachedTokens)}`;
  if (totals.reasoningTokens > 0) line += ` · Reasoning ${format(totals.reasoningTokens)}`;
  return line;
}

function useConnections() {
  const services = agentServices();
  const [, redraw] = useState(0);
  useEffect(() => services.subscribe(() => redraw((count) => count + 1)), [services]);
  useEffect(() => {
    const onPermissions = () => redraw((count) => count + 1);
    window.addEventListener("zantro:tool-permissions-changed", onPermissions);
    return () => window.removeEventListener("zantro:tool-permissions-changed", onPermissions);
  }, []);
  return { provider: services.activeProvider(), connection: services.activeConnection(), connections: services.connections() };
}

export interface ZantroAiTerminalProps {
  workspace: WorkspaceHandle;
  extension?: TerminalExtension;
  docked?: boolean;
  /** The dock shows the panel in a compact zone: a status block only. */
  compact?: boolean;
}

export function ZantroAiTerminal({ workspace, extension, ...placement }: ZantroAiTerminalProps) {
  // The frame says where the panel sits; tests and callers may say it directly.
  const presentation = useToolPresentation();
  const docked = placement.docked ?? presentation.docked;
  const compact = placement.compact ?? presentation.compact;
  const { provider, connection, connections } = useConnections();
  const surroundings = useRef({ provider, connection, extension, workspace });
  surroundings.current = { provider, connection, extension, workspace };
  const session = useMemo(
    () =>
      createAiSession(() => ({
        ...surroundings.current,
        hideTerminal: () => void surroundings.current.workspace.setVisibility(terminalPanelId, false).catch(() => {}),
      })),
    [],
  );
  const view = useSyncExternalStore(session.subscribe, session.view);
  const [prompt, setPrompt] = useState("");
  const [attachments, setAttachments] = useState<PreparedScreenshot[]>([]);
  const [loading, setLoading] = useState(false);
  const [localError, setError] = useState("");
  const generation = useRef(0);
  const fileInput = useRef<HTMLInputElement>(null);

  const agent = extensionApplies(extension, provider);
  const imagesOffered = agent && extension.supportsImages && provider === "openai";

  const cancelScreenshots = () => {
    generation.current += 1;
    setLoading(false);
    setAttachments([]);
  };

  useEffect(() => () => session.dispose(), [session]);
  const firstExtension = useRef(extension);
  useEffect(() => {
    if (firstExtension.current === extension) return;
    firstExtension.current = extension;
    session.extensionChanged();
  }, [extension, session]);
  useEffect(() => cancelScreenshots(), [connection, extension]);
  useEffect(() => {
    const onHandoff = (event: Event) => {
      const detail = (event as CustomEvent).detail;
      if (typeof detail === "string") session.handoff(detail);
    };
    window.addEventListener("zantro:ai-handoff", onHandoff);
    return () => window.removeEventListener("zantro:ai-handoff", onHandoff);
  }, [session]);

  async function addFiles(files: File[]) {
    if (view.working || !connection || !imagesOffered || files.length === 0) return;
    if (loading) {
      setError(waitForScreenshots);
      return;
    }
    if (attachments.length + files.length > 3) {
      setError(attachUpToThree);
      return;
    }
    generation.current += 1;
    const mine = generation.current;
    const batchConnection = connection;
    const cancel = () => {
      if (generation.current !== mine || agentServices().activeConnection() !== batchConnection) throw new Error(loadingCancelled);
    };
    setLoading(true);
    try {
      const prepared: PreparedScreenshot[] = [];
      for (const file of files) prepared.push(await prepareScreenshot(file, cancel));
      if (generation.current === mine) setAttachments((list) => [...list, ...prepared]);
    } catch (error) {
      if (generation.current === mine) setError(errorText(error));
    } finally {
      if (generation.current === mine) setLoading(false);
    }
  }

  const errorLine = localError || view.error;

  async function submit(event?: FormEvent) {
    event?.preventDefault();
    if (loading) return;
    setError("");
    const ok = await session.send(prompt, attachments);
    if (ok) setAttachments([]);
  }

  const onPaste = (event: ClipboardEvent) => {
    const files = [...(event.clipboardData?.files ?? [])];
    if (files.length === 0 || !imagesOffered) return;
    event.preventDefault();
    void addFiles(files);
  };
  const onDrop = (event: DragEvent) => {
    if (!imagesOffered) return;
    event.preventDefault();
    void addFiles([...(event.dataTransfer?.files ?? [])]);
  };

  if (compact) {
    return (
      <section aria-label="AI Terminal status" className="zantro-ai-terminal-status">
        <div>AI Terminal: {view.working ? "Working" : connection ? "Ready" : "No model"}</div>
        <div>Model: {connection?.model ?? "None"}</div>
      </section>
    );
  }

  const connected = providerOrder.filter((entry) => connections[entry]);
  const summary = agent && connection ? extension.permissionSummary(connection) : null;
  const canSend = !view.working && !loading && connection !== null && (prompt.trim() !== "" || attachments.length > 0);

  return (
    <form className="zantro-ai-terminal" onSubmit={submit} onPaste={onPaste} onDrop={onDrop} onDragOver={(event) => imagesOffered && event.preventDefault()}>
      <label>
        Model
        <select
          value={provider ?? ""}
          disabled={view.working || !connection}
          onChange={(event) => {
            agentServices().selectProvider(event.target.value as Provider);
            session.newConversation();
            cancelScreenshots();
          }}
        >
          {connected.length === 0 ? <option value="">No connected model</option> : null}
          {connected.map((entry) => (
            <option key={entry} value={entry}>
              {providerLabels[entry]} · {connections[entry]!.model}
            </option>
          ))}
        </select>
      </label>
      {!connection ? <p>Connect a model in Settings → AI API (External Model) to start.</p> : null}
      {summary ? (
        <p className="zantro-ai-terminal-tools">
          Zantro tools: {summary.enabled} of {summary.total} tools enabled.{" "}
          <button type="button" onClick={() => window.dispatchEvent(new CustomEvent("zantro:open-workspace-panel", { detail: "tool-gateway" }))}>
            AI Settings
          </button>
        </p>
      ) : null}
      {!docked && provider === "openai" && connection ? <p>Uses your OpenAI API key. API usage is billed by OpenAI.</p> : null}
      {!docked && connection && !agent ? <p>Zantro guidance mode.</p> : null}
      <label>
        {docked ? null : "Ask Zantro AI"}
        <textarea
          aria-label="Ask Zantro AI"
          rows={3}
          maxLength={8000}
          value={prompt}
          disabled={view.working || !connection}
          onChange={(event) => setPrompt(event.target.value)}
        />
      </label>
      {imagesOffered ? (
        <div className="zantro-ai-terminal-images">
          <input
            ref={fileInput}
            type="file"
            hidden
            multiple
            accept="image/png,image/jpeg,image/webp"
            onChange={(event) => {
              const files = [...(event.target.files ?? [])];
              event.target.value = "";
              void addFiles(files);
            }}
          />
          <button type="button" disabled={view.working || loading || attachments.length >= 3} onClick={() => fileInput.current?.click()}>
            Attach screenshot
          </button>
          <p>Paste with Ctrl+V, drop an image, or choose PNG/JPG/WebP. Up to 3 images. Sent to your selected model only when you press Send.</p>
          {attachments.map((shot) => (
            <figure key={shot.id}>
              <img src={shot.imageUrl} alt={`Screenshot preview: ${shot.name}`} />
              <figcaption>
                {shot.name} · {shot.width} × {shot.height}
              </figcaption>
              <button
                type="button"
                aria-label={`Remove screenshot ${shot.name}`}
                disabled={view.working}
                onClick={() => setAttachments((list) => list.filter((entry) => entry.id !== shot.id))}
              >
                Remove
              </button>
            </figure>
          ))}
          {loading ? <p>Preparing screenshots…</p> : null}
        </div>
      ) : null}
      <div className="zantro-ai-terminal-buttons">
        <button type="submit" disabled={!canSend}>
          {view.working ? "Working…" : "Send"}
        </button>
        {view.working ? (
          <button type="button" onClick={() => session.stop()}>
            Stop
          </button>
        ) : null}
        <button
          type="button"
          disabled={view.working}
          onClick={() => {
            session.newConversation();
            cancelScreenshots();
            setError("");
          }}
        >
          New conversation
        </button>
      </div>
      {view.progress ? <p role="status">{view.progress}</p> : null}
      {errorLine ? <p role="alert">{errorLine}</p> : null}
      {view.activity.length > 0 ? (
        <details className="zantro-ai-terminal-activity">
          <summary>Activity ({view.activity.length})</summary>
          <ul style={{ maxHeight: 200, overflowY: "auto" }}>
            {view.activity.map((entry, index) => (
              <li key={index}>
                <strong>{entry.label}</strong> {entry.summary}
                {entry.details ? (
                  <details>
                    <summary>Details</summary>
                    <pre>{entry.details}</pre>
                  </details>
                ) : null}
              </li>
            ))}
          </ul>
        </details>
      ) : null}
      {view.totals ? <p title={tokenTooltip}>{tokenLine(view.totals)}</p> : null}
      {view.answer ? (
        <div className="zantro-ai-terminal-answer" style={{ whiteSpace: "pre-wrap", overflowWrap: "anywhere" }}>
          {view.answer}
        </div>
      ) : null}
    </form>
  );
}
