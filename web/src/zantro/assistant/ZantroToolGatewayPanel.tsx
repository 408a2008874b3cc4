// The AI Settings panel: a compact status while docked; while floating, a
// tab list over the General page, the Permissions page and the pages the
// installed packages contribute. The open tab lives in the AI settings.
import { useRef, useState, type ComponentType, type KeyboardEvent } from "react";
import { providerLabels, saveAiSettings, useActiveConnection, useActiveProvider, useAiSettings, type AiSettingsPage } from "./aiSettingsStore";
import type { PackageSettingsPage } from "../workspace/packageContributions";
import { ZantroAiPermissionsSettings } from "./ZantroAiPermissionsSettings";
import type { ToolGateway } from "./zantroToolGateway";
import "./ZantroToolGatewayPanel.css";

export const preferencesNotSaved = "Could not save preferences. Your previous settings are still in use.";

type PageProps = {
  gateway: ToolGateway;
  scopeLabel: string;
};

interface SettingsTab {
  id: string;
  label: string;
  component: ComponentType<PageProps>;
}

export function BuiltInGeneralPage() {
  const provider = useActiveProvider();
  const connection = useActiveConnection();
  return (
    <section aria-label="General AI settings">
      <p>{provider && connection ? `${providerLabels[provider]} · ${connection.model}` : "No connected model"}</p>
      <p>Connect a model in Settings → AI API (External Model). Ask questions in AI Terminal.</p>
    </section>
  );
}

/** General (a package's or the built-in one), Permissions, then the other package pages in contribution order. */
export function settingsTabs(settingsPages: readonly PackageSettingsPage[]): SettingsTab[] {
  const general = settingsPages.find((page) => page.id === "general");
  return [
    { id: "general", label: "General", component: (general?.component as ComponentType<PageProps>) ?? BuiltInGeneralPage },
    { id: "permissions", label: "Permissions", component: ZantroAiPermissionsSettings },
    ...settingsPages
      .filter((page) => page.id !== "general" && page.id !== "permissions")
      .map((page) => ({ id: page.id, label: page.label, component: page.component as ComponentType<PageProps> })),
  ];
}

function DockedStatus() {
  const connection = useActiveConnection();
  const active = connection !== null;
  return (
    <section className="zantro-ai-settings-status" aria-label="AI Settings status">
      <div>
        <span>AI Settings</span>
        <span className="zantro-ai-settings-dot" style={{ background: active ? "#37c875" : "#eb6268" }} aria-hidden="true" />
        <span>{active ? "Active" : "Inactive"}</span>
      </div>
      <div>
        <span>Model</span>
        <span>{connection?.model ?? "None"}</span>
      </div>
    </section>
  );
}

export function ZantroToolGatewayPanel({
  settingsPages,
  gateway,
  scopeLabel,
  docked = false,
}: PageProps & { settingsPages: readonly PackageSettingsPage[]; docked?: boolean }) {
  const settings = useAiSettings();
  const [error, setError] = useState("");
  const tabRefs = useRef<Array<HTMLButtonElement | null>>([]);

  if (docked) return <DockedStatus />;

  const tabs = settingsTabs(settingsPages);
  const shownIndex = Math.max(0, tabs.findIndex((tab) => tab.id === settings.page));
  const Shown = tabs[shownIndex].component;

  const choose = (index: number, focus: boolean) => {
    if (focus) tabRefs.current[index]?.focus();
    try {
      saveAiSettings({ ...settings, page: tabs[index].id as AiSettingsPage });
      setError("");
    } catch {
      setError(preferencesNotSaved);
    }
  };

  const onKey = (event: KeyboardEvent, index: number) => {
    const last = tabs.length - 1;
    const target =
      event.key === "ArrowRight" ? (index === last ? 0 : index + 1)
      : event.key === "ArrowLeft" ? (index === 0 ? last : index - 1)
      : event.key === "Home" ? 0
      : event.key === "End" ? last
      : null;
    if (target === null) return;
    event.preventDefault();
    choose(target, true);
  };

  return (
    <div className="zantro-ai-settings-tabs">
      <div role="tablist" aria-label="AI settings pages">
        {tabs.map((tab, index) => (
          <button
            key={tab.id}
            ref={(element) => {
              tabRefs.current[index] = element;
            }}
            type="button"
            role="tab"
            id={`zantro-ai-settings-tab-${tab.id}`}
            aria-selected={index === shownIndex}
            aria-controls="zantro-ai-settings-page"
            tabIndex={index === shownIndex ? 0 : -1}
            onClick={() => choose(index, false)}
            onKeyDown={(event) => onKey(event, index)}
          >
            {tab.label}
          </button>
        ))}
      </div>
      {error && <p role="alert">{error}</p>}
      <div role="tabpanel" id="zantro-ai-settings-page" aria-labelledby={`zantro-ai-settings-tab-${tabs[shownIndex].id}`}>
        <Shown gateway={gateway} scopeLabel={scopeLabel} />
      </div>
    </div>
  );
}
