// What the builder contributes to the workspace: its panels (the two
// builders, one per installed project and one per installed data tool) and
// their menu entries. The panels' own code loads when one is first shown.
import { useMemo } from "react";
import type { PackageMenuEntry, PackagePanel } from "../../workspace/packageContributions";
import { lazyComponent } from "../../lazyComponent";
import { builderPanelId, themeBuilderPanelId } from "./builderBridge";
import { useBuilderState } from "./builderStore";
import { useProjectRecords } from "./projectStore";

export const aiBuilderTitle = "AI Builder";
export const themeBuilderTitle = "AI Theme Builder";
export const builderMenuSection = "zantro-ai-builders";

const AiBuilderPanel = lazyComponent(() => import("./BuilderPanels").then((m) => m.AiBuilderPanel));
const ThemeBuilderPanel = lazyComponent(() => import("./BuilderPanels").then((m) => m.ThemeBuilderPanel));
const BuiltProjectPanel = lazyComponent(() => import("./BuilderPanels").then((m) => m.BuiltProjectPanel));
const InstalledDataToolPanel = lazyComponent(() => import("./BuilderPanels").then((m) => m.InstalledDataToolPanel));

export interface BuilderInstallations {
  builtProjects: readonly { id: string; name: string }[];
  customTools: readonly { id: string; name: string }[];
}

/** The builder's panels: the two builders, then one per installed project and per installed data tool. */
export function builderPanels(installed: BuilderInstallations): PackagePanel[] {
  return [
    { id: builderPanelId, title: aiBuilderTitle, content: <AiBuilderPanel />, floatingSize: { width: 640, height: 620 }, dockedSize: { width: 260, height: 88 } },
    { id: themeBuilderPanelId, title: themeBuilderTitle, content: <ThemeBuilderPanel />, floatingSize: { width: 640, height: 620 }, dockedSize: { width: 360, height: 420 } },
    ...installed.builtProjects.map((project) => ({
      id: `plugin:built-${project.id}`,
      title: project.name,
      content: <BuiltProjectPanel projectId={project.id} />,
      floatingSize: { width: 720, height: 620 },
      dockedSize: { width: 400, height: 460 },
    })),
    ...installed.customTools.map((tool) => ({
      id: `plugin:custom-${tool.id}`,
      title: tool.name,
      content: <InstalledDataToolPanel toolId={tool.id} />,
      floatingSize: { width: 600, height: 560 },
      dockedSize: { width: 360, height: 400 },
    })),
  ];
}

export function builderMenus(panels: PackagePanel[]): PackageMenuEntry[] {
  return panels.map((panel) => ({ panelId: panel.id, label: panel.title, section: builderMenuSection }));
}

/** What the builder has installed, following its stores; the same object while nothing changes. */
export function useBuilderInstallations(): BuilderInstallations {
  const records = useProjectRecords();
  const state = useBuilderState();
  return useMemo(
    () => ({
      builtProjects: records.flatMap((record) => (record.installed ? [{ id: record.project.id, name: record.installed.name }] : [])),
      customTools: state.tools.map((tool) => ({ id: tool.id, name: tool.name })),
    }),
    [records, state.tools],
  );
}
