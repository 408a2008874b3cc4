// The assistant's builder tool: one entry point taking {action, manifest,
// sample} that drafts, tests and installs data tools, drafts and applies
// themes, and manages executable plug-in projects. Manifests and samples come
// from a model, so they are read as bounded JSON text and checked by the same
// validators the panels use.
import { dockEvents } from "../../dock/dockDom";
import { builderDraft, draftTool, setThemeDraft, testDraftTool } from "./builderModel";
import { activeSavedTheme, applyActiveTheme, builderState, installDataTool, installedTool, saveTheme, setActiveTheme } from "./builderStore";
import { runDataTool, type DataRow } from "./builderRozi";
import { applyTheme, cachedThemeImage, cacheThemeImage, prepareThemeImage } from "./themeRenderer";
import { mergeThemeDraft, themeImagePaths, validateTheme, type ThemeManifest } from "./themeRozi";
import { runProjectAction, projectSummaries } from "./projectActions";
import { parseBuilderJson } from "./builderJson";

export { parseBuilderJson };

export type BuilderCheck = () => void | Promise<void>;

export interface BuilderArguments {
  action: string;
  manifest: string | null;
  sample: string | null;
}

export const builderPanelId = "plugin:ai-builder";
export const themeBuilderPanelId = "plugin:ai-theme-builder";
export const defaultThemeName = "Zantro Default";
export const maxResultRows = 30;

export const builderCapabilitiesText =
  "Executable HTML/CSS/JavaScript plugin projects with DOM tests, logs, preview and local installation; declared read bridge capabilities require Gateway grants. Also JSON pipelines and themes. Read project_guide before creating a project. No Node, shell, direct network, filesystem or wallet operations.";

export function openWorkspacePanel(panelId: string): void {
  window.dispatchEvent(new CustomEvent(dockEvents.open, { detail: panelId }));
}

function checkArguments(value: unknown): BuilderArguments {
  if (typeof value !== "object" || value === null || Array.isArray(value)) throw new Error("Invalid builder arguments.");
  const args = value as Record<string, unknown>;
  const keys = Object.keys(args);
  const textOrNull = (item: unknown) => item === null || typeof item === "string";
  if (
    keys.length !== 3 ||
    !["action", "manifest", "sample"].every((key) => Object.hasOwn(args, key)) ||
    typeof args.action !== "string" ||
    !textOrNull(args.manifest) ||
    !textOrNull(args.sample)
  ) {
    throw new Error("Provide action, manifest and sample (use null where unused).");
  }
  return { action: args.action, manifest: args.manifest as string | null, sample: args.sample as string | null };
}

function requireManifest(manifest: string | null): unknown {
  if (typeof manifest !== "string") throw new Error("Provide a JSON manifest.");
  return parseBuilderJson(manifest);
}

function firstRows(rows: DataRow[]): DataRow[] {
  return rows.slice(0, maxResultRows);
}

async function runToolAction(args: BuilderArguments): Promise<unknown> {
  switch (args.action) {
    case "draft_tool": {
      const manifest = requireManifest(args.manifest);
      const sample = args.sample === null ? null : parseBuilderJson(args.sample);
      const draft = draftTool(manifest, sample);
      openWorkspacePanel(builderPanelId);
      const rows = draft.result ?? [];
      return { draft: draft.tool, tested: draft.tested, result: firstRows(rows), resultRows: draft.result ? rows.length : 0, installed: false };
    }
    case "test_tool": {
      if (!builderDraft().tool || args.sample === null) throw new Error("Prepare a tool draft and provide sample JSON first.");
      const rows = testDraftTool(parseBuilderJson(args.sample));
      return { tested: true, result: firstRows(rows), resultRows: rows.length };
    }
    case "install_tool": {
      const draft = builderDraft();
      if (!draft.tool || !draft.tested) throw new Error("Test the current draft in AI Sandbox before installing.");
      const tool = installDataTool(draft.tool);
      return { installed: tool.id, panelId: `plugin:custom-${tool.id}`, name: tool.name };
    }
    case "run_tool": {
      const tool = typeof args.manifest === "string" ? installedTool(args.manifest) : undefined;
      if (!tool || args.sample === null) throw new Error("Provide installed tool ID as manifest and input JSON as sample.");
      const rows = runDataTool(tool, parseBuilderJson(args.sample));
      return { result: firstRows(rows), resultRows: rows.length, truncated: rows.length > maxResultRows };
    }
  }
  return undefined;
}

/**
 * Prepares the draft's region images before it is shown: the image grant
 * first, then for each image not prepared yet the run's own check and the
 * image grant again, so a grant withdrawn halfway stops the reading.
 */
async function prepareDraftImages(theme: ThemeManifest, check: BuilderCheck, imageCheck: BuilderCheck): Promise<void> {
  const paths = themeImagePaths(theme);
  if (paths.length === 0) return;
  await imageCheck();
  for (const path of paths) {
    if (cachedThemeImage(path)) continue;
    await check();
    await imageCheck();
    const prepared = await prepareThemeImage(path);
    cacheThemeImage(path, prepared.imageUrl);
  }
}

async function runThemeAction(args: BuilderArguments, check: BuilderCheck, imageCheck: BuilderCheck): Promise<unknown> {
  switch (args.action) {
    case "draft_theme": {
      const merged = mergeThemeDraft(activeSavedTheme(), validateTheme(requireManifest(args.manifest)));
      void applyActiveTheme();
      setThemeDraft(merged);
      openWorkspacePanel(themeBuilderPanelId);
      return { draft: merged, applied: false };
    }
    case "preview_theme": {
      const theme = builderDraft().theme;
      if (!theme) throw new Error("Prepare a theme first.");
      await prepareDraftImages(theme, check, imageCheck);
      await check();
      void applyTheme(theme);
      return { preview: theme.name, saved: false };
    }
    case "apply_theme": {
      const theme = builderDraft().theme;
      if (!theme) throw new Error("Prepare a theme first.");
      await prepareDraftImages(theme, check, imageCheck);
      await check();
      saveTheme(theme);
      setActiveTheme(theme.id);
      return { applied: theme.name };
    }
    case "reset_theme":
      setActiveTheme(null);
      return { applied: defaultThemeName };
    case "cancel_preview":
      void applyActiveTheme();
      return { restored: true };
  }
  return undefined;
}

function builderStatus(): unknown {
  const state = builderState();
  const draft = builderDraft();
  return {
    projects: projectSummaries(),
    tools: state.tools,
    themes: state.themes,
    activeTheme: activeSavedTheme()?.id ?? defaultThemeName,
    draftTool: draft.tool,
    draftTheme: draft.theme,
    tested: draft.tested,
    capabilities: builderCapabilitiesText,
  };
}

/** Carries out one builder action for the assistant; throws the action's failure text. */
export async function runBuilderAction(value: unknown, check: BuilderCheck, imageCheck: BuilderCheck): Promise<unknown> {
  const args = checkArguments(value);
  if (args.action.startsWith("project_")) {
    if (args.sample !== null) throw new Error("Use sample null for project actions.");
    return runProjectAction(args.action, args.manifest, check);
  }
  if (args.action === "status") return builderStatus();
  const toolResult = await runToolAction(args);
  if (toolResult !== undefined) return toolResult;
  const themeResult = await runThemeAction(args, check, imageCheck);
  if (themeResult !== undefined) return themeResult;
  throw new Error("Unknown builder action.");
}
