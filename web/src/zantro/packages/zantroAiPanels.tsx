// The Zantro AI package: the assistant's settings pages, its tool
// definitions (every registry tool but the agent wallets' two), the
// scheduled-task runtime, the AI Browser and Analysis panels and the
// builder's panels, with their menu entries.
import type { PackageContribution, PackageMenuEntry, PackagePanel } from "../workspace/packageContributions";
import { builderPanels, type BuilderInstallations } from "../extensions/builder/builderContribution";
import { BuilderRuntime } from "../extensions/builder/BuilderRuntime";
import { aiAnalysisMenuEntry, aiAnalysisPackagePanel } from "../plugins/ai-analysis/aiAnalysisPanel";
import { ScheduledTaskRuntime } from "../scheduler/ScheduledTaskRuntime";
import { zantroAiPackageTools } from "../assistant/zantroAgentTools";
import { lazyComponent } from "../lazyComponent";
import { AiGeneralSettings } from "../plugins/ai-mcp/AiGeneralSettings";

export const zantroAiPackageId = "zantro-ai";
export const agentBrowserPanelId = "plugin:agent-browser";

const size = (width: number, height: number) => ({ width, height });

// The browser's and the scheduler page's code load when first shown.
const AgentBrowser = lazyComponent(() => import("../plugins/ai-package-1/AgentBrowser").then((m) => m.AgentBrowser));
const AiSchedulerSettings = lazyComponent<Record<string, unknown>>(() =>
  import("../scheduler/AiSchedulerSettings").then((m) => m.AiSchedulerSettings),
);

export type { BuilderInstallations };

export const noBuilderInstallations: BuilderInstallations = { builtProjects: [], customTools: [] };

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
    runtimes: [
      { id: "zantro-ai:scheduler", component: ScheduledTaskRuntime },
      { id: "zantro-ai:builder", component: BuilderRuntime },
    ],
    panels: [browser, analysis, ...builders],
    menus: [
      { panelId: agentBrowserPanelId, label: "AI Browser", section: "zantro-ai-builders" },
      ...builderMenus,
      aiAnalysisMenuEntry,
    ],
  };
}
