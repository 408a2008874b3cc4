import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { packageContributions } from "../workspace/packageContributions";
import { ZantroMenuBar } from "../menu/ZantroMenuBar";
import { useViewPreferences } from "../useViewPreferences";
import { zantroAgentTools } from "../assistant/zantroAgentTools";
import { composeWorkspacePackages, hostPackages, workspacePackages } from "./zantroAiHostWorkspacePackages";
import { zantroAiTerminalExtension } from "./zantroAiTerminalExtension";

afterEach(cleanup);

const builder = {
  builtProjects: [{ id: "mint-1", name: "Mint Watch" }],
  customTools: [{ id: "dupes", name: "Duplicates" }],
};

describe("the host's packages", () => {
  it("merge to the registry's tools, three pages, the scheduler and builder runtimes and the sized panels", () => {
    const merged = composeWorkspacePackages();
    expect(merged.toolDefinitions.map((tool) => tool.name)).toEqual(zantroAgentTools.map((tool) => tool.name));
    expect(merged.toolDefinitions.slice(43).map((tool) => tool.id)).toEqual(["wallets.read", "wallets.balance"]);
    expect(merged.settingsPages.map((page) => [page.id, page.label])).toEqual([
      ["general", "General"],
      ["scheduler", "Scheduler"],
      ["wallet", "Wallets"],
    ]);
    expect(merged.runtimes.map((runtime) => runtime.id)).toEqual(["zantro-ai:scheduler", "zantro-ai:builder"]);
    expect(merged.analysis).toBeUndefined();
    expect(merged.terminalExtension).toBe(zantroAiTerminalExtension);
    expect(merged.panels.map((panel) => [panel.id, panel.title, panel.floatingSize, panel.dockedSize])).toEqual([
      ["plugin:agent-browser", "AI Browser", { width: 720, height: 700 }, { width: 260, height: 88 }],
      ["plugin:ai-analysis", "Zantro AI Analysis", { width: 720, height: 600 }, { width: 360, height: 400 }],
      ["plugin:ai-builder", "AI Builder", { width: 640, height: 620 }, { width: 260, height: 88 }],
      ["plugin:ai-theme-builder", "AI Theme Builder", { width: 640, height: 620 }, { width: 360, height: 420 }],
      ["agent-wallets", "AI Wallet", undefined, undefined],
      ["plugin:bitcoin-inscribe", "Inscribe Tool (BTC)", { width: 520, height: 620 }, { width: 360, height: 400 }],
    ]);
  });

  it("give every built project and custom data tool a panel and a builders menu entry", () => {
    const merged = composeWorkspacePackages(builder);
    const built = merged.panels.filter((panel) => /^plugin:(built|custom)-/.test(panel.id));
    expect(built.map((panel) => [panel.id, panel.title, panel.floatingSize, panel.dockedSize])).toEqual([
      ["plugin:built-mint-1", "Mint Watch", { width: 720, height: 620 }, { width: 400, height: 460 }],
      ["plugin:custom-dupes", "Duplicates", { width: 600, height: 560 }, { width: 360, height: 400 }],
    ]);
    expect(merged.menus.map((entry) => `${entry.section}: ${entry.label} → ${entry.panelId}`)).toEqual([
      "zantro-ai-builders: AI Browser → plugin:agent-browser",
      "zantro-ai-builders: AI Builder → plugin:ai-builder",
      "zantro-ai-builders: AI Theme Builder → plugin:ai-theme-builder",
      "zantro-ai-builders: Mint Watch → plugin:built-mint-1",
      "zantro-ai-builders: Duplicates → plugin:custom-dupes",
      "zantro-ai-analysis: AI Analysis → plugin:ai-analysis",
      "zantro-ai-wallets: AI Wallet → agent-wallets",
      "metadata: Inscribe Tool (BTC) → plugin:bitcoin-inscribe",
    ]);
  });

  it("are composed only while the Zantro AI plug-in is on, before the installed plug-ins", () => {
    const merge = vi.fn((combined) => combined);
    expect(workspacePackages({ aiPackageEnabled: false, mergeInstalledPlugins: merge })).toMatchObject({
      panels: [],
      toolDefinitions: [],
      runtimes: [],
      settingsPages: [],
    });
    const on = workspacePackages({ aiPackageEnabled: true, mergeInstalledPlugins: merge });
    expect(on.toolDefinitions).toHaveLength(45);
    expect(on.terminalExtension).toBe(zantroAiTerminalExtension);
    expect(merge).toHaveBeenCalledTimes(2);
  });

  it("keep their own rules: a second zantro-ai or a foreign general page is refused", () => {
    const [ai, wallets] = hostPackages();
    expect(() => packageContributions([ai, ai])).toThrow("Duplicate package contribution: zantro-ai");
    expect(() =>
      packageContributions([{ ...wallets, settingsPages: [{ id: "general", label: "General", component: () => null }] }]),
    ).toThrow("Invalid, duplicate or unowned settings page: general");
  });
});

describe("the Tools menu with the packages", () => {
  it("lists the Zantro AI section in its order and Metadata Tools for the inscription tool", () => {
    const { menus } = composeWorkspacePackages();
    function Bar() {
      const view = useViewPreferences();
      const files = { newProject() {}, openProject() {}, save() {}, saveAs() {}, exportSync() {} };
      return <ZantroMenuBar view={view} itemSelected={false} packageMenus={menus} undo={() => {}} redo={() => {}} files={files} importMetadata={() => {}} />;
    }
    render(<Bar />);
    fireEvent.click(screen.getByRole("button", { name: "Tools" }));
    const rows = [...screen.getByRole("menu").querySelectorAll(".zantro-menu-section-title, button")].map((row) =>
      row.classList.contains("zantro-menu-section-title") ? `# ${row.textContent}` : (row.querySelector(".zantro-menu-label")?.textContent ?? row.textContent)?.replace("✓", ""),
    );
    const from = rows.indexOf("# Zantro AI");
    expect(rows.slice(from, rows.indexOf("# GameFi Tools"))).toEqual([
      "# Zantro AI",
      "AI Wallet",
      "AI Browser",
      "AI Builder",
      "AI Theme Builder",
      "AI Terminal",
      "AI Settings",
      "AI Analysis",
      "# Metadata Tools",
      "Inscribe Tool (BTC)",
    ]);
  });
});
