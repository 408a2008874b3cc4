import { describe, expect, it, vi } from "vitest";
import { readViewPreferences } from "../viewPreferences";
import { menuOrder, menuRows, type MenuActions, type MenuId, type MenuInputs } from "./menuTree";
import type { PackageMenuEntry } from "../workspace/packageContributions";

// One line per row: "---" separator, "# " title, "## " subtitle, else the
// entry's label with its check state and shortcut.
function outline(menu: MenuId, patch: Partial<MenuInputs> = {}): string[] {
  const actions = new Proxy({}, { get: () => vi.fn() }) as MenuActions;
  const inputs: MenuInputs = {
    view: { ...readViewPreferences(), appTheme: "dark", explorerView: "grid", cardTheme: "transparent", walletLabels: "auto" },
    changeView: vi.fn(),
    itemSelected: false,
    canUndo: false,
    canRedo: true,
    visiblePanels: ["counter", "ai-terminal", "pkg:b"],
    packageMenus: [],
    actions,
    ...patch,
  };
  return menuRows(menu, inputs).map((row) => {
    if (row.kind === "separator") return "---";
    if (row.kind === "title") return `# ${row.text}`;
    if (row.kind === "subtitle") return `## ${row.text}`;
    if (row.kind === "packages") return `<${row.section} entries>`;
    const check = row.checked === undefined ? "" : row.checked ? " [x]" : " [ ]";
    return `${row.label}${check}${row.shortcut ? ` (${row.shortcut})` : ""}${row.disabled ? " disabled" : ""}${row.keepOpen ? " stays" : ""}`;
  });
}

describe("menu tree", () => {
  it("has the six menus in order", () => {
    expect(menuOrder.map((menu) => menu.label)).toEqual(["File", "Edit", "View", "Tools", "Settings", "Help"]);
  });

  it("File: four sections", () => {
    expect(outline("file")).toEqual([
      "New Project",
      "Open...",
      "Import From...",
      "Import from Wallet...",
      "Import Metadata (JSON)...",
      "---",
      "Save",
      "Save As...",
      "---",
      "Export Zantro Sync...",
      "---",
      "Exit",
    ]);
  });

  it("Edit: undo and redo follow the stacks; Selected Item only with a selection", () => {
    const tail = ["---", "# Explorer", "Create New Folder", "Go to Folder...", "Go to Wallet...", "---", "# Canvas", "Create Canvas"];
    expect(outline("edit")).toEqual(["Undo (Ctrl+Z) disabled", "Redo (Ctrl+Y)", ...tail]);
    expect(outline("edit", { itemSelected: true, canUndo: true, canRedo: false })).toEqual([
      "Undo (Ctrl+Z)",
      "Redo (Ctrl+Y) disabled",
      "---",
      "# Selected Item",
      "Info",
      "Notes",
      "Add to Canvas",
      "Move to Folder...",
      "Remove from Folder",
      ...tail,
    ]);
  });

  it("View: panels, explorer view, themes that keep the menu open, wallet labels", () => {
    expect(outline("view")).toEqual([
      "# Workspace Panels",
      "Left Panel [x]",
      "Top Panel [x]",
      "---",
      "# Explorer View",
      "Classic [ ]",
      "Grid [x]",
      "---",
      "# Themes",
      "## App Theme",
      "System [ ] stays",
      "Dark [x] stays",
      "Light [ ] stays",
      "## Card Theme",
      "Transparent [x] stays",
      "Dark [ ] stays",
      "Light [ ] stays",
      "---",
      "# Wallet Labels",
      "Auto [x]",
      "Always [ ]",
      "Hidden [ ]",
    ]);
  });

  it("Tools: check marks from the visible panels; package sections where they belong", () => {
    expect(outline("tools")).toEqual([
      "# Zantro Tools",
      "Search [ ]",
      "Toolbar [ ]",
      "Counter [x]",
      "Data Gateway [ ]",
      "Currency Calculator [ ]",
      "Market Sync [ ]",
      "---",
      "# Zantro AI",
      "AI Terminal [x]",
      "AI Settings [ ]",
      "---",
      "# GameFi Tools",
      "---",
      "# Reports",
    ]);
    const packageMenus: PackageMenuEntry[] = [
      { panelId: "pkg:a", label: "Analysis A", section: "zantro-ai-analysis" },
      { panelId: "pkg:b", label: "Wallets", section: "zantro-ai-wallets" },
      { panelId: "pkg:c", label: "Builder", section: "zantro-ai-builders" },
      { panelId: "pkg:d", label: "Scenario", section: "analysis" },
      { panelId: "pkg:e", label: "Traits", section: "metadata" },
    ];
    expect(outline("tools", { packageMenus, visiblePanels: ["pkg:b", "market-sync"] }).slice(7)).toEqual([
      "---",
      "# Zantro AI",
      "<zantro-ai-wallets entries>",
      "<zantro-ai-builders entries>",
      "AI Terminal [ ]",
      "AI Settings [ ]",
      "<zantro-ai-analysis entries>",
      "---",
      "# Analysis",
      "<analysis entries>",
      "---",
      "# Metadata Tools",
      "<metadata entries>",
      "---",
      "# GameFi Tools",
      "---",
      "# Reports",
    ]);
  });

  it("Settings and Help", () => {
    expect(outline("settings")).toEqual([
      "# Updates",
      "Zantro Updates",
      "---",
      "Plugins",
      "Plugin Library",
      "---",
      "# APIs",
      "AI API (External Model)",
      "Wallet Bridge / APIs",
      "Market Bridge / APIs",
      "Exchange Rates / APIs",
    ]);
    expect(outline("help")).toEqual(["# Zantro Help", "Meet Mirel", "Zantro Guide", "About Zantro"]);
  });
});
