// The builder's workspace panels: "AI Builder" (executable projects and data
// tools), "AI Theme Builder", one panel per installed project and one per
// installed data tool. The user works the same stores the assistant's builder
// tool does, so a draft made in the terminal shows up here at once.
import { useEffect, useRef, useState, useSyncExternalStore } from "react";
import { useToolPresentation } from "../../dock/toolPresentation";
import { isZantroDesktop } from "../../invoke";
import { openPluginFolder } from "../../plugins/pluginFiles";
import { openWorkspacePanel, builderPanelId, themeBuilderPanelId, defaultThemeName } from "./builderBridge";
import { draftTool, setThemeDraft, useBuilderDraft } from "./builderModel";
import { exampleDataTool, exampleToolRows, runDataTool, type DataRow, type DataTool } from "./builderRozi";
import { activeSavedTheme, applyActiveTheme, removeDataTool, installDataTool, saveTheme, setActiveTheme, useBuilderState } from "./builderStore";
import { downloadJson, downloadProjectSource } from "./builderDownloads";
import { projectGuide } from "./projectActions";
import { exampleProject, validateBuilderProject, type BuilderProject } from "./projectRozi";
import { openSandbox, runProjectTests, type SandboxSession } from "./projectRuntime";
import {
  hasPassingReport,
  installProject,
  recordRuntimeReport,
  removeProject,
  saveLocalPluginFile,
  uninstallProject,
  useProjectRecords,
  writeProject,
  findProject,
  recordProjectReport,
  type SandboxReport,
} from "./projectStore";
import { applyTheme, subscribeThemeRegionStatus, themeRegionStatus } from "./themeRenderer";
import { exampleTheme, themeColorKeys, type ThemeManifest } from "./themeRozi";
import "./BuilderPanels.css";

const terminalPanelId = "ai-terminal";

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

function Alert({ text }: { text: string }) {
  return text ? <p className="zantro-builder-alert" role="alert">{text}</p> : null;
}

function ReportView({ report }: { report: SandboxReport }) {
  return (
    <div className="zantro-builder-report">
      <p>
        {report.passed ? "Project tests passed." : "Project tests failed."} Revision {report.revision}.
      </p>
      {report.tests.length > 0 && (
        <ul>
          {report.tests.map((test, index) => (
            <li key={index} className={test.passed ? "passed" : "failed"}>
              {test.name}
              {test.error ? `: ${test.error}` : ""}
            </li>
          ))}
        </ul>
      )}
      {report.errors.length > 0 && (
        <ul className="zantro-builder-errors">
          {report.errors.map((error, index) => (
            <li key={index}>{error}</li>
          ))}
        </ul>
      )}
    </div>
  );
}

function ConsoleView({ report }: { report: SandboxReport | null }) {
  const logs = report?.logs ?? [];
  return (
    <details className="zantro-builder-console">
      <summary>Runtime console</summary>
      {logs.length === 0 ? (
        <p>No messages.</p>
      ) : (
        <pre>{logs.map((entry) => `${entry.level}: ${entry.message}`).join("\n")}</pre>
      )}
    </details>
  );
}

/** A preview sandbox of a project, mounted while the component is. */
function PreviewFrame({ project, revision, onReport }: { project: BuilderProject; revision: number; onReport?: (report: SandboxReport) => void }) {
  const mount = useRef<HTMLDivElement>(null);
  const report = useRef(onReport);
  report.current = onReport;
  const key = JSON.stringify(project);
  useEffect(() => {
    if (!mount.current) return undefined;
    let session: SandboxSession | null = null;
    try {
      session = openSandbox(JSON.parse(key) as BuilderProject, revision, "preview", { mount: mount.current, onReport: (next) => report.current?.(next) });
    } catch (error) {
      report.current?.({ revision, mode: "preview", passed: false, tests: [], logs: [], errors: [errorText(error)] });
    }
    return () => session?.close();
  }, [key, revision]);
  return <div className="zantro-builder-frame" ref={mount} />;
}

// ---- Plugin Builder section --------------------------------------------------

function PluginBuilderSection() {
  const records = useProjectRecords();
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const selected = records.find((record) => record.project.id === selectedId) ?? records.at(-1) ?? null;
  const [source, setSource] = useState("");
  const [sourceOf, setSourceOf] = useState<string | null>(null);
  const [status, setStatus] = useState("");
  const [error, setError] = useState("");
  const [testing, setTesting] = useState(false);
  const [previewing, setPreviewing] = useState<{ project: BuilderProject; revision: number } | null>(null);
  const [previewReport, setPreviewReport] = useState<SandboxReport | null>(null);

  const sourceKey = selected ? `${selected.project.id}#${selected.revision}` : null;
  useEffect(() => {
    if (sourceKey === sourceOf) return;
    setSourceOf(sourceKey);
    setSource(selected ? JSON.stringify(selected.project, null, 2) : "");
    setPreviewing(null);
  }, [sourceKey, sourceOf, selected]);

  const run = async (action: () => Promise<void> | void) => {
    setError("");
    setStatus("");
    try {
      await action();
    } catch (caught) {
      setError(errorText(caught));
    }
  };

  const saveSource = () =>
    run(() => {
      if (!selected) return;
      const parsed: unknown = JSON.parse(source);
      const project = validateBuilderProject(parsed);
      if (project.id !== selected.project.id) throw new Error("Keep the selected project ID when saving.");
      writeProject(project);
      setStatus("Source saved.");
    });

  const runTests = () =>
    run(async () => {
      if (!selected) return;
      const { project, revision } = selected;
      setTesting(true);
      try {
        const report = await runProjectTests(project, revision, () => {});
        if (findProject(project.id)?.revision !== revision) throw new Error("Project changed while testing.");
        recordProjectReport(project.id, revision, report);
      } finally {
        setTesting(false);
      }
    });

  return (
    <section className="zantro-builder-section" aria-label="Plugin Builder">
      <h3>Plugin Builder</h3>
      <div className="zantro-builder-row">
        <button type="button" onClick={() => run(async () => void (await openPluginFolder()))}>
          Open plugin folder
        </button>
      </div>
      <p>Create HTML, CSS and JavaScript panels, run DOM tests, inspect errors, then install the tested revision locally.</p>
      <div className="zantro-builder-row">
        <button type="button" onClick={() => run(() => void writeProject(exampleProject))}>
          New example project
        </button>
        <button type="button" onClick={() => openWorkspacePanel(terminalPanelId)}>
          Build with AI Terminal
        </button>
      </div>
      <details>
        <summary>Project SDK and limits</summary>
        <pre className="zantro-builder-guide">{projectGuide}</pre>
      </details>
      {records.length > 0 && (
        <label>
          Project
          <select value={selected?.project.id ?? ""} onChange={(event) => setSelectedId(event.target.value)}>
            {records.map((record) => (
              <option key={record.project.id} value={record.project.id}>
                {record.project.name} · revision {record.revision}
                {record.installed ? " · installed" : ""}
              </option>
            ))}
          </select>
        </label>
      )}
      {selected && (
        <>
          <label>
            Project source JSON
            <textarea className="zantro-builder-source" value={source} spellCheck={false} onChange={(event) => setSource(event.target.value)} />
          </label>
          <div className="zantro-builder-row">
            <button type="button" onClick={saveSource}>
              Save source
            </button>
            <button
              type="button"
              onClick={() => {
                setPreviewReport(null);
                setPreviewing({ project: selected.project, revision: selected.revision });
              }}
            >
              Preview saved source
            </button>
            <button type="button" disabled={testing} onClick={runTests}>
              {testing ? "Testing…" : "Run project tests"}
            </button>
            <button
              type="button"
              disabled={!hasPassingReport(selected)}
              onClick={() => run(async () => void (await installProject(selected.project.id, () => {})))}
            >
              Install tested plugin
            </button>
            <button
              type="button"
              onClick={() =>
                run(async () => {
                  if (!isZantroDesktop()) throw new Error("Open Zantro Desktop to save the plugin file to its folder.");
                  const file = await saveLocalPluginFile(selected.project);
                  setStatus(file.path ?? "");
                })
              }
            >
              Save .zantroplugin file
            </button>
            <button type="button" onClick={() => downloadProjectSource(selected.project)}>
              Export project source
            </button>
            {selected.installed && (
              <>
                <button type="button" onClick={() => openWorkspacePanel(`plugin:built-${selected.project.id}`)}>
                  Open installed plugin
                </button>
                <button type="button" onClick={() => run(() => uninstallProject(selected.project.id))}>
                  Uninstall plugin
                </button>
              </>
            )}
            <button type="button" onClick={() => run(() => removeProject(selected.project.id))}>
              Delete project
            </button>
          </div>
          <p className="zantro-builder-muted">
            Saved revision: {selected.revision}. {selected.installed ? "Installed version stays unchanged until a tested update is installed." : "Not installed."} Tests run
            saved source; save edits first.
          </p>
          {selected.report && <ReportView report={selected.report} />}
          {previewing && (
            <>
              <PreviewFrame project={previewing.project} revision={previewing.revision} onReport={setPreviewReport} />
              <Alert text={previewReport?.errors.join("\n") ?? ""} />
              <ConsoleView report={previewReport} />
            </>
          )}
        </>
      )}
      {status && <p className="zantro-builder-status">{status}</p>}
      <Alert text={error} />
    </section>
  );
}

// ---- Data tools ---------------------------------------------------------------

function DataToolSection() {
  const draft = useBuilderDraft();
  const state = useBuilderState();
  const [status, setStatus] = useState("");
  const [error, setError] = useState("");
  const run = (action: () => void) => {
    setError("");
    setStatus("");
    try {
      action();
    } catch (caught) {
      setError(errorText(caught));
    }
  };
  const tool = draft.tool;
  return (
    <section className="zantro-builder-section" aria-label="Data tools">
      <p>Describe your tool in AI Terminal. Builder prepares the draft and AI Sandbox shows the sample result here.</p>
      <div className="zantro-builder-row">
        <button type="button" onClick={() => openWorkspacePanel(terminalPanelId)}>
          AI Terminal
        </button>
        <button
          type="button"
          onClick={() =>
            run(() => {
              draftTool(exampleDataTool, exampleToolRows);
              setStatus("Demonstration draft loaded.");
            })
          }
        >
          Load example
        </button>
      </div>
      {tool ? (
        <div className="zantro-builder-draft">
          <strong>{tool.name}</strong>
          {tool.description && <p>{tool.description}</p>}
          <details>
            <summary>Plugin manifest</summary>
            <pre>{JSON.stringify(tool, null, 2)}</pre>
          </details>
          <h4>AI Sandbox</h4>
          <details>
            <summary>Sample input ({draft.sample.length} rows)</summary>
            <pre>{JSON.stringify(draft.sample, null, 2)}</pre>
          </details>
          {draft.tested && draft.result ? (
            <>
              <p>Sample run passed. Review the result before installing.</p>
              <pre className="zantro-builder-result">{JSON.stringify(draft.result, null, 2)}</pre>
            </>
          ) : (
            <p>Ask AI Terminal to test this draft with sample data.</p>
          )}
          <div className="zantro-builder-row">
            <button
              type="button"
              disabled={!draft.tested}
              onClick={() =>
                run(() => {
                  installDataTool(tool);
                  setStatus("Tool installed.");
                })
              }
            >
              Install / update tool
            </button>
            <button type="button" onClick={() => downloadJson(`${tool.id}.json`, tool)}>
              Export plugin
            </button>
          </div>
        </div>
      ) : (
        <p>No draft yet. Ask Zantro AI to create a tool, or load the example.</p>
      )}
      <h4>My Tools</h4>
      {state.tools.length === 0 ? (
        <p>No custom tools installed.</p>
      ) : (
        <ul className="zantro-builder-tools">
          {state.tools.map((entry) => (
            <li key={entry.id}>
              <span>{entry.name}</span>
              <button type="button" onClick={() => openWorkspacePanel(`plugin:custom-${entry.id}`)}>
                Open
              </button>
              <button
                type="button"
                onClick={() =>
                  run(() => {
                    draftTool(entry, null);
                    openWorkspacePanel(terminalPanelId);
                  })
                }
              >
                Edit with AI
              </button>
              <button
                type="button"
                onClick={() =>
                  run(() => {
                    removeDataTool(entry.id);
                    setStatus(`${entry.name} removed.`);
                  })
                }
              >
                Uninstall
              </button>
            </li>
          ))}
        </ul>
      )}
      <p className="zantro-builder-muted">Legacy data tools support: filter, sort, group, duplicates, select and count. No arbitrary code or wallet transactions.</p>
      {status && <p className="zantro-builder-status">{status}</p>}
      <Alert text={error} />
    </section>
  );
}

export function AiBuilderPanel() {
  const { docked } = useToolPresentation();
  const draft = useBuilderDraft();
  const state = useBuilderState();
  const records = useProjectRecords();
  if (docked) {
    const installed = records.filter((record) => record.installed).length + state.tools.length;
    return (
      <div className="zantro-builder-compact">
        <strong>AI Builder</strong> <span>{draft.tool || draft.theme ? "Draft ready" : "Ready"}</span> <span>Projects {records.length}</span>{" "}
        <span>Installed {installed}</span>
      </div>
    );
  }
  return (
    <div className="zantro-builder">
      <PluginBuilderSection />
      <DataToolSection />
    </div>
  );
}

// ---- Theme builder ---------------------------------------------------------------

function percent(value: number): string {
  return `${Math.round(value * 100)}`;
}

function RegionBlock({ name, theme }: { name: "explorer" | "canvas"; theme: ThemeManifest }) {
  if (!theme.regions || !Object.hasOwn(theme.regions, name)) return null;
  const region = theme.regions[name];
  return (
    <div className="zantro-theme-region">
      <h4>{name === "explorer" ? "Explorer" : "Canvas"}</h4>
      <p>{region ? "Independent component styling" : "Component overrides cleared"}</p>
      {region?.image && (
        <p>
          File Box: {region.image.fileBoxPath} · {percent(region.image.opacity)}% · {region.image.fit}
        </p>
      )}
      {region?.pattern && (
        <p>
          Pattern: {region.pattern.kind} · {percent(region.pattern.opacity)}%
        </p>
      )}
      <pre>{JSON.stringify(region, null, 2)}</pre>
    </div>
  );
}

export function ThemeBuilderPanel() {
  const draft = useBuilderDraft();
  const state = useBuilderState();
  const regionStatus = useSyncExternalStore(subscribeThemeRegionStatus, themeRegionStatus, themeRegionStatus);
  const [status, setStatus] = useState("");
  const [error, setError] = useState("");
  // Closing the panel ends any preview.
  useEffect(() => () => void applyActiveTheme(), []);
  const theme = draft.theme;
  const run = async (action: () => Promise<string> | string) => {
    setError("");
    try {
      setStatus(await action());
    } catch (caught) {
      setStatus("");
      setError(errorText(caught));
    }
  };
  const colors = theme?.colors ?? {};
  const active = activeSavedTheme();
  return (
    <div className="zantro-theme-builder">
      <h3>AI Theme Builder</h3>
      <p>Describe your design in AI Terminal. Explorer and Canvas can have independent colors, typography, patterns and local image backgrounds.</p>
      <div className="zantro-builder-row">
        <button type="button" onClick={() => openWorkspacePanel(terminalPanelId)}>
          AI Terminal
        </button>
        <button type="button" onClick={() => run(() => (setThemeDraft(exampleTheme), ""))}>
          Rainbow example
        </button>
        <button type="button" onClick={() => run(() => (setActiveTheme(null), "Zantro Default restored."))}>
          Reset to Default
        </button>
      </div>
      {theme ? (
        <>
          <div className="zantro-theme-sample" style={{ background: colors.surface, color: colors.text, borderColor: colors.border }}>
            <strong>{theme.name}</strong>
            <p style={{ color: colors.muted }}>Preview text and panel colors</p>
            <span className="zantro-theme-chip" style={{ background: colors.bg, color: colors.accent }}>
              Accent
            </span>
          </div>
          <ul className="zantro-theme-swatches">
            {themeColorKeys
              .filter((key) => colors[key])
              .map((key) => (
                <li key={key}>
                  <span className="zantro-theme-swatch" style={{ background: colors[key] }} aria-hidden="true" />
                  {key} {colors[key]}
                </li>
              ))}
          </ul>
          <RegionBlock name="explorer" theme={theme} />
          <RegionBlock name="canvas" theme={theme} />
          <details>
            <summary>Theme manifest</summary>
            <pre>{JSON.stringify(theme, null, 2)}</pre>
          </details>
          <div className="zantro-builder-row">
            <button type="button" onClick={() => run(async () => (await applyTheme(theme), "Theme action completed."))}>
              Preview in Zantro
            </button>
            <button type="button" onClick={() => run(async () => (await applyActiveTheme(), "Theme action completed."))}>
              Cancel preview
            </button>
            <button
              type="button"
              onClick={() =>
                run(() => {
                  saveTheme(theme);
                  setActiveTheme(theme.id);
                  return "Theme action completed.";
                })
              }
            >
              Save & apply
            </button>
            <button type="button" onClick={() => downloadJson(`${theme.id}.json`, theme)}>
              Export theme
            </button>
          </div>
        </>
      ) : (
        <p>No theme draft yet. Ask Zantro AI to create one.</p>
      )}
      {status && <p className="zantro-builder-status">{status}</p>}
      <Alert text={error} />
      <Alert text={regionStatus} />
      <h4>Saved themes</h4>
      <p>Active: {active?.name ?? defaultThemeName}</p>
      <ul className="zantro-builder-tools">
        {state.themes.map((saved) => (
          <li key={saved.id}>
            <span>{saved.name}</span>
            <button type="button" onClick={() => setThemeDraft(saved)}>
              Review
            </button>
          </li>
        ))}
      </ul>
    </div>
  );
}

// ---- Installed projects and data tools --------------------------------------------

export function BuiltProjectPanel({ projectId }: { projectId: string }) {
  const record = useProjectRecords().find((entry) => entry.project.id === projectId);
  const [report, setReport] = useState<SandboxReport | null>(null);
  if (!record?.installed) return null;
  const onReport = (next: SandboxReport) => {
    recordRuntimeReport(projectId, next);
    setReport(next);
  };
  return (
    <div className="zantro-builder-built">
      <PreviewFrame project={record.installed} revision={record.revision} onReport={onReport} />
      <Alert text={report?.errors.join("\n") ?? ""} />
      <ConsoleView report={report} />
    </div>
  );
}

/** The installed tool's panel; it follows the stored tool and is empty once the tool is removed. */
export function InstalledDataToolPanel({ toolId }: { toolId: string }) {
  const tool = useBuilderState().tools.find((entry) => entry.id === toolId);
  return tool ? <DataToolPanel tool={tool} /> : null;
}

export function DataToolPanel({ tool }: { tool: DataTool }) {
  const [input, setInput] = useState(() => JSON.stringify(exampleToolRows, null, 2));
  const [result, setResult] = useState<DataRow[] | null>(null);
  const [error, setError] = useState("");
  const runTool = () => {
    setError("");
    try {
      setResult(runDataTool(tool, JSON.parse(input)));
    } catch (caught) {
      setResult(null);
      setError(errorText(caught));
    }
  };
  return (
    <div className="zantro-data-tool">
      {tool.description && <p>{tool.description}</p>}
      <p className="zantro-builder-muted">Local JSON data only. This tool has no wallet, network or filesystem access.</p>
      <label>
        Input JSON array
        <textarea value={input} spellCheck={false} onChange={(event) => setInput(event.target.value)} />
      </label>
      <div className="zantro-builder-row">
        <button type="button" onClick={runTool}>
          Run tool
        </button>
        <button type="button" onClick={() => downloadJson(`${tool.id}.json`, tool)}>
          Export plugin
        </button>
      </div>
      <Alert text={error} />
      {result && (
        <>
          <pre className="zantro-builder-result">{JSON.stringify(result, null, 2)}</pre>
          <button type="button" onClick={() => downloadJson(`${tool.id}-result.json`, result)}>
            Export result
          </button>
        </>
      )}
    </div>
  );
}
