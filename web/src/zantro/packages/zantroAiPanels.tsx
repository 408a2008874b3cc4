// The Zantro AI package: the assistant's settings pages, its tool
// definitions (every registry tool but the agent wallets' two), the
// scheduled-task runtime, the AI Browser and Analysis panels and the
// builder's panels, with their menu entries. Panels whose feature is not
// part of this build yet show a placeholder in their frame.
import type { PackageContribution, PackageMenuEntry, PackagePanel } from "../dock/packageContributions";
import { RegionPlaceholder } from "../frame/RegionPlaceholder";
import { aiAnalysisMenuEntry, aiAnalysisPackagePanel } from "../plugins/ai-analysis/ZantroAiAnalysis";
import { AiSchedulerSettings } from "../scheduler/AiSchedulerSettings";
import { ScheduledTaskRuntime } from "../scheduler/ScheduledTaskRuntime";
import { zantroAiPackageTools } from "../zantroAgentTools";
import { AgentBrowser } from "../plugins/ai-package-1/AgentBrowser";
import { AiGeneralSettings } from "../plugins/ai-mcp/AiGeneralSettings";

export const zantroAiPackageId = "zantro-ai";
export const agentBrowserPanelId = "plugin:agent-browser";

const size = (width: number, height: number) => ({ width, height });

/** What the builder has installed: each built project and each custom data tool gets a panel. */
export interface BuilderInstallations {
  builtProjects: readonly { id: string; name: string }[];
  customTools: readonly { id: string; name: string }[];
}

export const noBuilderInstallations: BuilderInstallations = { builtProjects: [], customTools: [] };

function placeholderPanel(id: string, title: string, floating: [number, number], docked: [number, number]): PackagePanel {
  return {
    id,
    title,
    content: <RegionPlaceholder name={title} />,
    floatingSize: size(...floating),
    dockedSize: size(...docked),
  };
}

/** The builder's panels: the two builders, then one per built project and per custom data tool. */
export function builderPanels(installed: BuilderInstallations): PackagePanel[] {
  return [
    placeholderPanel("plugin:ai-builder", "AI Builder", [640, 620], [260, 88]),
    placeholderPanel("plugin:ai-theme-builder", "AI Theme Builder", [640, 620], [360, 420]),
    ...installed.builtProjects.map((project) =>
      placeholderPanel(`plugin:built-${project.id}`, project.name, [720, 620], [400, 460]),
    ),
    ...installed.customTools.map((tool) => placeholderPanel(`plugin:custom-${tool.id}`, tool.name, [600, 560], [360, 400])),
  ];
}

export function zantroAiPackage(installed: BuilderInstallations = noBuilderInstallations): PackageContribution {
  const browser: PackagePanel = {
    id: agentBrowserPanelId,
    title: "AI Browser",
    content: <AgentBrowser />,
    floatingSize: size(720, 700),
    dockedSize: size(260, 88),
  };
  const analysis: PackagePanel = { ...aiAnalysisPackagePanel, floatingSize: size(720, 600), dockedSize: size(360, 400) };
  const builders = builderPanels(installed);
  const builderMenus: PackageMenuEntry[] = builders.map((panel) => ({
    panelId: panel.id,
    label: panel.title,
    section: "zantro-ai-builders",
  }));
  return {
    packageId: zantroAiPackageId,
    settingsPages: [
      { id: "general", label: "General", component: AiGeneralSettings },
      { id: "scheduler", label: "Scheduler", component: AiSchedulerSettings },
    ],
    toolDefinitions: [...zantroAiPackageTools],
    runtimes: [{ id: "zantro-ai:scheduler", component: ScheduledTaskRuntime }],
    panels: [browser, analysis, ...builders],
    menus: [
      { panelId: agentBrowserPanelId, label: "AI Browser", section: "zantro-ai-builders" },
      ...builderMenus,
      aiAnalysisMenuEntry,
    ],
  };
}
