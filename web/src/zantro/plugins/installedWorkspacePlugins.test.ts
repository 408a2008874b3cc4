import { describe, expect, it } from "vitest";
import { packageContributions, zantroAiHostWorkspacePackages, type PackageContribution } from "../workspace/packageContributions";
import { agentWalletsPackage } from "../agentWallets/agentWalletPanels";
import { aiPackageEnabled, mergeInstalledPlugins } from "./installedWorkspacePlugins";
import type { InstalledPlugin } from "./pluginStore";

const plugin = (id: string, panelId: string, enabled = true, version = "0.1.0-dev") =>
  ({ manifest: { id, name: `Name ${id}`, panelId, version }, enabled, sha256: id }) as unknown as InstalledPlugin;

const nativeViews: PackageContribution = {
  packageId: "zantro-ai-native-views",
  panels: [
    { id: "plugin:bitcoin-inscribe", title: "Inscribe Tool (BTC)", content: "built-in inscribe" },
    { id: "plugin:scenario-analyzer", title: "Old", content: "old" },
    { id: "plugin:keep", title: "Keep", content: "keep" },
  ],
  menus: [
    { panelId: "plugin:bitcoin-inscribe", label: "Inscribe Tool (BTC)", section: "metadata" },
    { panelId: "plugin:keep", label: "Keep", section: "analysis" },
  ],
  analysis: () => 1,
};

const frame = (p: InstalledPlugin) => `frame ${p.manifest.id}`;

describe("mergeInstalledPlugins", () => {
  it("swaps the reserved panels for enabled plug-ins; calvane shows the built-in tool", () => {
    const combined = packageContributions([nativeViews]);
    const merged = mergeInstalledPlugins(
      combined,
      [plugin("calvane", "plugin:bitcoin-inscribe"), plugin("tessuro", "plugin:scenario-analyzer"), plugin("zantro-ai", "plugin:zantro-ai", true, "1.0.0")],
      frame,
    );
    expect(merged.panels.map((p) => [p.id, p.title, p.content])).toEqual([
      ["plugin:keep", "Keep", "keep"],
      ["plugin:bitcoin-inscribe", "Name calvane", "built-in inscribe"],
      ["plugin:scenario-analyzer", "Name tessuro", "frame tessuro"],
    ]);
    expect(merged.panels[1]).toMatchObject({ floatingSize: { width: 520, height: 620 }, dockedSize: { width: 360, height: 400 } });
    expect(merged.menus.map((m) => [m.panelId, m.section])).toEqual([
      ["plugin:keep", "analysis"],
      ["plugin:bitcoin-inscribe", "metadata"],
      ["plugin:scenario-analyzer", "analysis"],
    ]);
    expect(merged.analysis).toBeUndefined();
  });

  it("disabled or missing calvane leaves neither its frame nor the built-in panel; alone it gets its frame", () => {
    const combined = packageContributions([nativeViews]);
    for (const plugins of [[], [plugin("calvane", "plugin:bitcoin-inscribe", false)]]) {
      const merged = mergeInstalledPlugins(combined, plugins, frame);
      expect(merged.panels.map((p) => p.id)).toEqual(["plugin:keep"]);
      expect(merged.menus.map((m) => m.panelId)).toEqual(["plugin:keep"]);
    }
    const bare = mergeInstalledPlugins(packageContributions([]), [plugin("calvane", "plugin:bitcoin-inscribe")], frame);
    expect(bare.panels[0].content).toBe("frame calvane");
  });

  it("switches the AI packages on only while zantro-ai 1.0.0 is installed and enabled", () => {
    const host = (plugins: InstalledPlugin[]) =>
      zantroAiHostWorkspacePackages({
        aiPackageEnabled: aiPackageEnabled(plugins),
        aiPackages: [agentWalletsPackage],
        mergeInstalledPlugins: (combined) => mergeInstalledPlugins(combined, plugins, frame),
      });
    const on = host([plugin("zantro-ai", "plugin:zantro-ai", true, "1.0.0")]);
    expect(on.panels.map((p) => p.id)).toEqual(["agent-wallets"]);
    expect(on.menus).toEqual([{ panelId: "agent-wallets", label: "AI Wallet", section: "zantro-ai-wallets" }]);
    expect(on.settingsPages.map((p) => p.id)).toEqual(["wallet"]);
    for (const plugins of [[], [plugin("zantro-ai", "plugin:zantro-ai", false, "1.0.0")], [plugin("zantro-ai", "plugin:zantro-ai", true, "2.0.0")]]) {
      expect(host(plugins).panels).toEqual([]);
    }
  });
});
