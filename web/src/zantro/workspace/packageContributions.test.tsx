import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import {
  packageContributions,
  zantroAiHostWorkspacePackages,
  type PackageContribution,
  type PackagePanel,
} from "./packageContributions";
import { PackageMenuItems } from "../dock/PackageMenuItems";

afterEach(cleanup);

const panel = (id: string, title = id): PackagePanel => ({ id, title, content: null });
const tool = (id: string, name: string, extra = {}) => ({ id, name, label: name, access: "read" as const, ...extra });
const pkg = (packageId: string, fields: Partial<PackageContribution> = {}): PackageContribution => ({
  packageId,
  panels: [],
  menus: [],
  ...fields,
});
const Runtime = () => null;
const Page = () => null;

describe("combining package contributions", () => {
  it("merges in package order and keeps each package's own order", () => {
    const analysis = () => "done";
    const combined = packageContributions([
      pkg("zantro-ai", {
        panels: [panel("plugin:ai-builder", "AI Builder"), panel("plugin:agent-browser", "AI Browser")],
        menus: [
          { panelId: "plugin:agent-browser", label: "AI Browser", section: "zantro-ai-builders" },
          { panelId: "plugin:ai-builder", label: "AI Builder", section: "zantro-ai-builders" },
        ],
        runtimes: [{ id: "zantro-ai:scheduler", component: Runtime }],
        settingsPages: [{ id: "general", label: "General", component: Page }],
        toolDefinitions: [tool("workspace.status", "workspace_status")],
        analysis,
      }),
      pkg("agent-wallets", {
        panels: [panel("agent-wallets", "AI Wallet")],
        menus: [{ panelId: "agent-wallets", label: "AI Wallet", section: "zantro-ai-wallets" }],
        settingsPages: [{ id: "wallet", label: "Wallets", component: Page }],
      }),
    ]);
    expect(combined.panels.map((entry) => entry.id)).toEqual(["plugin:ai-builder", "plugin:agent-browser", "agent-wallets"]);
    expect(combined.menus.map((entry) => entry.panelId)).toEqual(["plugin:agent-browser", "plugin:ai-builder", "agent-wallets"]);
    expect(combined.settingsPages.map((page) => page.id)).toEqual(["general", "wallet"]);
    expect(combined.runtimes.map((runtime) => runtime.id)).toEqual(["zantro-ai:scheduler"]);
    expect(combined.analysis).toBe(analysis);
  });

  // Each row breaks exactly one rule; the checks run in a fixed order, so
  // a package breaking two rules reports the earlier one.
  const refusals: [string, PackageContribution[], string][] = [
    ["duplicate package", [pkg("a"), pkg("a")], "Duplicate package contribution: a"],
    [
      "settings page of another package",
      [pkg("a", { settingsPages: [{ id: "general", label: "General", component: Page }] })],
      "Invalid, duplicate or unowned settings page: general",
    ],
    [
      "unknown settings page",
      [pkg("zantro-ai", { settingsPages: [{ id: "extra", label: "Extra", component: Page }] })],
      "Invalid, duplicate or unowned settings page: extra",
    ],
    [
      "blank settings page label",
      [pkg("zantro-ai", { settingsPages: [{ id: "general", label: "  ", component: Page }] })],
      "Invalid, duplicate or unowned settings page: general",
    ],
    [
      "same tool name under another id, in another package",
      [pkg("a", { toolDefinitions: [tool("one", "count")] }), pkg("b", { toolDefinitions: [tool("two", "count")] })],
      "Invalid or duplicate package tool: two",
    ],
    ["tool id with upper case", [pkg("a", { toolDefinitions: [tool("One", "one")] })], "Invalid or duplicate package tool: One"],
    ["tool name with a dot", [pkg("a", { toolDefinitions: [tool("one", "o.ne")] })], "Invalid or duplicate package tool: one"],
    ["tool with bad access", [pkg("a", { toolDefinitions: [tool("one", "one", { access: "admin" })] })], "Invalid or duplicate package tool: one"],
    [
      "one panel from two packages",
      [pkg("a", { panels: [panel("plugin:x")] }), pkg("b", { panels: [panel("plugin:x")] })],
      "Invalid or duplicate package panel: plugin:x",
    ],
    ["panel id outside the pattern", [pkg("a", { panels: [panel("plugin:X")] })], "Invalid or duplicate package panel: plugin:X"],
    ["built-in id as package panel", [pkg("a", { panels: [panel("counter")] })], "Invalid or duplicate package panel: counter"],
    [
      "agent wallets from another package",
      [pkg("zantro-ai", { panels: [panel("agent-wallets")] })],
      "The legacy Agent Wallets ID belongs to the agent-wallets package.",
    ],
    ["blank panel title", [pkg("a", { panels: [panel("plugin:x", " ")] })], "Package panel title is required."],
    [
      "runtime id taken",
      [pkg("a", { runtimes: [{ id: "r", component: Runtime }] }), pkg("b", { runtimes: [{ id: "r", component: Runtime }] })],
      "Duplicate package runtime: r",
    ],
    ["blank runtime id", [pkg("a", { runtimes: [{ id: "", component: Runtime }] })], "Duplicate package runtime: "],
    ["two analysis capabilities", [pkg("a", { analysis: () => 1 }), pkg("b", { analysis: () => 2 })], "Conflicting analysis capability."],
    [
      "menu entry naming another package's panel",
      [pkg("a", { panels: [panel("plugin:x")] }), pkg("b", { menus: [{ panelId: "plugin:x", label: "X", section: "analysis" }] })],
      "Package menu must reference one of its own panels exactly once.",
    ],
    [
      "two entries for one panel",
      [
        pkg("a", {
          panels: [panel("plugin:x")],
          menus: [
            { panelId: "plugin:x", label: "X", section: "analysis" },
            { panelId: "plugin:x", label: "X again", section: "metadata" },
          ],
        }),
      ],
      "Package menu must reference one of its own panels exactly once.",
    ],
    [
      "bad panel before bad menu in one package",
      [pkg("a", { panels: [panel("plugin:x", "")], menus: [{ panelId: "plugin:y", label: "Y", section: "analysis" }] })],
      "Package panel title is required.",
    ],
  ];
  it.each(refusals)("refuses %s", (_name, packages, message) => {
    expect(() => packageContributions(packages)).toThrow(new Error(message));
  });

  it("combines nothing and has no terminal extension while the AI package is off", () => {
    const aiPackages = [pkg("zantro-ai", { panels: [panel("plugin:ai-builder")] })];
    const off = zantroAiHostWorkspacePackages({ aiPackageEnabled: false, aiPackages, terminalExtension: { on: true } });
    expect(off.panels).toEqual([]);
    expect(off.terminalExtension).toBeUndefined();
    const on = zantroAiHostWorkspacePackages({ aiPackageEnabled: true, aiPackages, terminalExtension: { on: true } });
    expect(on.panels.map((entry) => entry.id)).toEqual(["plugin:ai-builder"]);
    expect(on.terminalExtension).toEqual({ on: true });
  });
});

describe("package menu entries", () => {
  const entries = [
    { panelId: "plugin:a", label: "Alpha", section: "analysis" },
    { panelId: "plugin:b", label: "Beta", section: "metadata" },
    { panelId: "plugin:c", label: "Gamma", section: "analysis" },
  ];

  it("lists the section's entries with a check for panels on screen", () => {
    render(<PackageMenuItems entries={entries} section="analysis" visiblePanelIds={["plugin:c"]} onClose={() => {}} />);
    const buttons = screen.getAllByRole("button");
    expect(buttons.map((button) => button.textContent)).toEqual(["✓Alpha", "✓Gamma"]);
    expect(buttons.map((button) => button.className)).toEqual(["zantro-menu-item", "zantro-menu-item"]);
    expect(buttons.map((button) => button.querySelector(".zantro-menu-check")!.className)).toEqual([
      "zantro-menu-check is-inactive",
      "zantro-menu-check is-active",
    ]);
  });

  it("closes the menu before it toggles the panel", () => {
    const order: string[] = [];
    const onToggle = (event: Event) => order.push(`toggle ${(event as CustomEvent).detail}`);
    window.addEventListener("zantro:toggle-workspace-panel", onToggle);
    const onClose = vi.fn(() => order.push("close"));
    render(<PackageMenuItems entries={entries} section="metadata" visiblePanelIds={[]} onClose={onClose} />);
    fireEvent.click(screen.getByRole("button", { name: "Beta" }));
    window.removeEventListener("zantro:toggle-workspace-panel", onToggle);
    expect(order).toEqual(["close", "toggle plugin:b"]);
  });
});
