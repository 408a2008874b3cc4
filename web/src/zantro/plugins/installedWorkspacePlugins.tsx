// Merges the installed plug-ins into the workspace's combined package
// contributions: every enabled plug-in but the AI package becomes one panel
// and one menu entry, and no package keeps a panel of its own under a
// plug-in's id or the two reserved ids.
import type { ReactNode } from "react";
import type { CombinedContributions, PackageMenuEntry, PackagePanel } from "../workspace/packageContributions";
import type { InstalledPlugin } from "./pluginStore";

export const reservedPluginPanelIds = ["plugin:scenario-analyzer", "plugin:bitcoin-inscribe"] as const;
export const aiPackagePluginId = "zantro-ai";
const calvaneId = "calvane";

export type PluginFrameFactory = (plugin: InstalledPlugin) => ReactNode;

export function mergeInstalledPlugins(
  combined: CombinedContributions,
  plugins: readonly InstalledPlugin[],
  frame: PluginFrameFactory,
): CombinedContributions {
  const reserved = new Set<string>([...reservedPluginPanelIds, ...plugins.map((plugin) => plugin.manifest.panelId)]);
  const active = plugins.filter((plugin) => plugin.enabled && plugin.manifest.id !== aiPackagePluginId);
  const builtIn = new Map(combined.panels.map((panel) => [panel.id, panel]));

  const panels: PackagePanel[] = combined.panels.filter((panel) => !reserved.has(panel.id));
  const menus: PackageMenuEntry[] = combined.menus.filter((entry) => !reserved.has(entry.panelId));
  for (const plugin of active) {
    const { panelId, name, id } = plugin.manifest;
    const isCalvane = id === calvaneId;
    // The built-in inscription tool under calvane's id is shown in place of its frame.
    const content = isCalvane && builtIn.has(panelId) ? builtIn.get(panelId)!.content : frame(plugin);
    panels.push({
      id: panelId,
      title: name,
      content,
      ...(isCalvane ? { floatingSize: { width: 520, height: 620 }, dockedSize: { width: 360, height: 400 } } : {}),
    });
    menus.push({ panelId, label: name, section: isCalvane ? "metadata" : "analysis" });
  }
  const { analysis: _dropped, ...rest } = combined;
  return { ...rest, panels, menus };
}

/** True while the AI package plug-in (zantro-ai 1.0.0) is installed and enabled. */
export function aiPackageEnabled(plugins: readonly InstalledPlugin[]): boolean {
  return plugins.some((plugin) => plugin.manifest.id === aiPackagePluginId && plugin.manifest.version === "1.0.0" && plugin.enabled);
}
