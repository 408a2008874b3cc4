// The General page of the AI settings while the Zantro AI package is
// installed: the model connection, the Policy, Runtime and Runbook rows, and
// the MCP connections section. The rows' uploaded files live in memory only;
// the Runtime row drives the Market Floor runbook setting.
import { useRef, useState, useSyncExternalStore, type ComponentType } from "react";
import { providerLabels, useActiveConnection, useActiveProvider, type AiProvider } from "../../assistant/aiSettingsStore";
import { useMarketFloorRuntime } from "../../market-research/marketRunbook";
import { changeMarketFloorRuntime } from "../../scheduler/marketRunbookHost";
import "../ai-package-1/AiPackagePanel.css";

export const marketFloorValue = "zantro:market-floor";

type RowName = "Policy" | "Runtime" | "Runbook";
interface RowState {
  files: string[];
  selected: string;
}

// The MCP connections section is its own module's; it installs itself here.
let mcpSection: ComponentType | null = null;
const mcpListeners = new Set<() => void>();
export function setMcpConnectionsSection(component: ComponentType | null): void {
  mcpSection = component;
  for (const listener of mcpListeners) listener();
}
function useMcpSection(): ComponentType | null {
  return useSyncExternalStore(
    (listener) => {
      mcpListeners.add(listener);
      return () => mcpListeners.delete(listener);
    },
    () => mcpSection,
  );
}

// Kept for as long as the page runs, across showings of the settings panel.
const rows: Record<RowName, RowState> = {
  Policy: { files: [], selected: "" },
  Runtime: { files: [], selected: "" },
  Runbook: { files: [], selected: "" },
};

export function providerDetail(provider: AiProvider | null): string {
  if (provider === "openai") return "ChatGPT (API Key)";
  if (provider === "claude") return `${providerLabels.claude} (API Key)`;
  if (provider === "local") return "Local LLM";
  return "None";
}

function FileRow({ name }: { name: RowName }) {
  const [state, setState] = useState<RowState>(rows[name]);
  const chooser = useRef<HTMLInputElement>(null);
  const runbook = useMarketFloorRuntime();
  const update = (next: RowState) => {
    rows[name] = next;
    setState(next);
  };
  const value = name === "Runtime" && runbook.enabled ? marketFloorValue : state.selected;
  const choose = (chosen: string) => {
    update({ ...state, selected: chosen === marketFloorValue ? "" : chosen });
    if (name === "Runtime") changeMarketFloorRuntime({ enabled: chosen === marketFloorValue });
  };
  const upload = (file: File | undefined) => {
    if (!file) return;
    update({ files: [...state.files.filter((existing) => existing !== file.name), file.name], selected: file.name });
    if (name === "Runtime") changeMarketFloorRuntime({ enabled: false });
  };
  return (
    <div className="zantro-ai-general-row zantro-ai-general-detail">
      <label htmlFor={`zantro-ai-general-${name}`}>{name}</label>
      <select id={`zantro-ai-general-${name}`} value={value} onChange={(event) => choose(event.target.value)}>
        <option value="">None</option>
        {state.files.map((file) => (
          <option key={file} value={file}>
            {file}
          </option>
        ))}
        {name === "Runtime" && (
          <optgroup label="Runbooks">
            <option value={marketFloorValue}>Market Floor</option>
          </optgroup>
        )}
      </select>
      <button type="button" aria-label={`Upload ${name}`} onClick={() => chooser.current?.click()}>
        Upload
      </button>
      <input
          ref={chooser}
          type="file"
          hidden
          aria-label={`Choose ${name} file`}
          onChange={(event) => {
            upload(event.target.files?.[0]);
            event.target.value = "";
          }}
        />
    </div>
  );
}

export function AiGeneralSettings() {
  const provider = useActiveProvider();
  const connection = useActiveConnection();
  const Mcp = useMcpSection();
  const active = provider !== null && connection !== null;
  return (
    <section aria-label="General AI settings" className="zantro-ai-general">
      <div className="zantro-ai-general-row">
        <strong>Model connection</strong>
        <span className="zantro-ai-general-dot" style={{ background: active ? "#37c875" : "#eb6268" }} aria-hidden="true" />
        <span>{active ? "Active" : "Inactive"}</span>
      </div>
      <div className="zantro-ai-general-row zantro-ai-general-summary">
        <span>Model</span>
        <span>{connection?.model ?? "None"}</span>
      </div>
      <div className="zantro-ai-general-row zantro-ai-general-detail">
        <span>Model</span>
        <span>{providerDetail(provider)}</span>
      </div>
      <FileRow name="Policy" />
      <FileRow name="Runtime" />
      <FileRow name="Runbook" />
      {Mcp && <Mcp />}
    </section>
  );
}
