import { afterEach, describe, expect, it, vi } from "vitest";
import { configureAgentServices, type ModelConnection } from "./agentServices";
import { registerBuilderActionHandler } from "./builderActions";
import type { WorkspaceHandle, WorkspaceStatus } from "../workspace/workspaceHandle";
import { userControlledGateway } from "../workspace/workspaceToolVisibility";
import { installFakeShell, removeFakeShell } from "../testing/fakeShell";
import {
  executeWorkspaceTool,
  floorTotalsUnavailable,
  invalidWorkspaceArguments,
  scopeChangedDuringFloor,
  scopeMismatch,
  scopeRequired,
  summarizeWorkspaceTool,
  tessuroNotInstalled,
  toolNotInstalled,
  unavailableScopeBlocked,
} from "./workspaceAgentTools";
import { createAgentExecution, type ActivityEntry, type AgentRequest } from "./zantroAgentExecution";
import { zantroAgentTools } from "./zantroAgentTools";
import { scopedFloorNote } from "../market/collectionFloor";

const connection: ModelConnection = Object.freeze({ model: "gpt-test", apiKey: null, localPort: null });
const grants = new Set<string>();
const undo: (() => void)[] = [];
afterEach(() => {
  undo.splice(0).reverse().forEach((restore) => restore());
  grants.clear();
  removeFakeShell();
});

function grant(...ids: string[]) {
  ids.forEach((id) => grants.add(id));
  undo.push(
    configureAgentServices({
      registry: () => zantroAgentTools,
      hasToolGrant: (id, access, asked) => asked === connection && grants.has(`${id}:${access}`),
    }),
  );
}

const panel = (id: string, label: string, enabled = true) => ({ id, label, enabled, visible: enabled, userControlled: id === "tool-gateway" });

/** A workspace with a scope label and key the test can change, recording what the tools ask of it. */
function fakeHost(overrides: Partial<WorkspaceHandle> = {}) {
  const state: WorkspaceStatus = {
    dataScope: "Workspace",
    dataScopeKey: "workspace",
    tools: [panel("counter", "Counter"), panel("data-gateway", "Data Gateway"), panel("tool-gateway", "AI Settings")],
  };
  const calls: unknown[][] = [];
  const host = {
    availableToolNames: () => zantroAgentTools.map((entry) => entry.name),
    status: () => structuredClone(state),
    async setVisibility(toolId: string, visible: boolean) {
      calls.push(["setVisibility", toolId, visible]);
      const tool = state.tools.find((entry) => entry.id === toolId)!;
      tool.enabled = visible;
      return { toolId, label: tool.label, enabled: visible, visible };
    },
    async count(toolId: string) {
      calls.push(["count", toolId]);
      return "1,234";
    },
    async floor() {
      calls.push(["floor"]);
      return emptyTotal;
    },
    async analyze(input: unknown) {
      calls.push(["analyze", input]);
      return { forecast: 12.5, unit: "BTC", forecastVsTarget: -0.5 };
    },
    ...overrides,
  } as unknown as WorkspaceHandle;
  return { host, state, calls };
}

const emptyTotal = {
  assets: 0,
  covered: 0,
  missing: 0,
  noListings: 0,
  manualFloorAssets: 0,
  aiFloorAssets: 0,
  totals: [],
  oldestMarketObservation: null,
  linkedCollections: [],
  linkedCollectionsTruncated: false,
  note: scopedFloorNote,
};

const run = (name: string, args: unknown, host: WorkspaceHandle, checkActive = () => {}) =>
  executeWorkspaceTool(name, args, connection, checkActive, host);

const tessuroInput = {
  history: [{ date: "2026-01-01", value: 1 }],
  startDate: "2026-01-01",
  horizonDays: 30,
  current: 1,
  target: 2,
  futureActual: null,
  scenarioDailyPercent: 0.1,
  model: "linear",
  direction: "atleast",
  metric: "floor",
  unit: "BTC",
};

describe("arguments and grants", () => {
  class Args {
    scope = "active";
  }
  const bare = Object.assign(Object.create(null) as object, { scope: "active" });
  it.each([
    ["workspace_list_tools", { extra: 1 }],
    ["counter_count_assets", {}],
    ["counter_count_assets", { scope: "active", other: 1 }],
    ["counter_count_assets", bare],
    ["counter_count_assets", new Args()],
    ["counter_count_assets", null],
    ["tessuro_run", { ...tessuroInput, unit: undefined, extra: 1 }],
  ])("%s refuses %o", async (name, args) => {
    grant("workspace.tools.read:read", "counter.count_assets:read", "tessuro.analyze:read");
    const { host, calls } = fakeHost();
    await expect(run(name, args, host)).rejects.toThrow(invalidWorkspaceArguments);
    expect(calls).toEqual([]);
  });

  it("asks for the grant by label and access before any work, and never for an unknown name", async () => {
    grant();
    const { host, calls } = fakeHost();
    await expect(run("counter_count_assets", { scope: "active" }, host)).rejects.toThrow(
      "Enable Count Assets (read) in Tools → AI Settings → Permissions. Only the user can grant access.",
    );
    await expect(run("zantro_view_read", {}, host)).rejects.toThrow("Unknown Zantro tool.");
    expect(calls).toEqual([]);
  });

  it("fails a call whose request stops or whose grant goes while it works, keeping the change", async () => {
    grant("workspace.tools.visibility:write");
    const { host, state } = fakeHost();
    const slow = { ...host, setVisibility: async (id: string, visible: boolean) => {
      const result = await host.setVisibility(id, visible);
      grants.clear();
      return result;
    } } as WorkspaceHandle;
    await expect(run("workspace_set_tool_visibility", { toolId: "counter", visible: false }, slow)).rejects.toThrow(
      "Enable Show or Hide Zantro Tools (write) in Tools → AI Settings → Permissions. Only the user can grant access.",
    );
    expect(state.tools[0].enabled).toBe(false);

    grant("workspace.tools.read:read");
    let stopped = false;
    const checkActive = () => {
      if (stopped) throw new Error("Stopped.");
    };
    const stopping = { ...host, status: () => ((stopped = true), host.status()) } as WorkspaceHandle;
    await expect(run("workspace_list_tools", {}, stopping, checkActive)).rejects.toThrow("Stopped.");
  });
});

describe("tool status and visibility", () => {
  it("lists the tools and the scope label without the scope key", async () => {
    grant("workspace.tools.read:read");
    const { host, state } = fakeHost();
    const result = await run("workspace_list_tools", {}, host);
    expect(result).toEqual({
      tools: state.tools,
      dataScope: "Workspace",
      gatewaySettings: "Tool Gateway user-controlled; Data Gateway selectable through its granted tool",
      note: "The Data Gateway scope cannot be changed by the assistant. A request outside it must be reported as blocked, not answered using a partial count.",
    });
    expect(summarizeWorkspaceTool("workspace_list_tools", result)).toBe("Read Zantro tools. Data scope: Workspace.");
  });

  it("refuses the Tool Gateway both ways although it is listed, and unknown ids", async () => {
    grant("workspace.tools.visibility:write");
    const { host, calls } = fakeHost();
    for (const visible of [true, false]) {
      await expect(run("workspace_set_tool_visibility", { toolId: "tool-gateway", visible }, host)).rejects.toThrow(
        userControlledGateway,
      );
    }
    await expect(run("workspace_set_tool_visibility", { toolId: "calculator", visible: true }, host)).rejects.toThrow(toolNotInstalled);
    await expect(run("workspace_set_tool_visibility", { toolId: "counter", visible: "no" }, host)).rejects.toThrow(
      "Provide a toolId and boolean visible.",
    );
    expect(calls).toEqual([]);
    // The description calls Data Gateway protected; only the Tool Gateway is refused.
    await expect(run("workspace_set_tool_visibility", { toolId: "data-gateway", visible: false }, host)).resolves.toMatchObject({
      enabled: false,
    });
  });

  it.each([
    [{ toolId: "ai-terminal", deferred: true }, "ai-terminal: hide after this request."],
    [{ toolId: "counter", label: "Counter", enabled: true, visible: false }, "Counter: enabled; outside visible area."],
    [{ toolId: "counter", label: "Counter", enabled: true, visible: true }, "Counter: shown."],
    [{ toolId: "counter", label: "Counter", enabled: false, visible: false }, "Counter: hidden."],
  ])("summarises %o", (result, line) => {
    expect(summarizeWorkspaceTool("workspace_set_tool_visibility", result)).toBe(line);
  });
});

describe("counts and floor totals in the scope", () => {
  const counters = ["counter_count_assets", "counter_count_collection_items", "counter_floor_total"];

  it.each([
    ["active", "Workspace", null],
    ["workspace", "Workspace", null],
    ["ACTIVE", "Workspace", scopeMismatch("Workspace", "ACTIVE")],
    ["Vault", "Workspace", scopeMismatch("Workspace", "Vault")],
    ["active", "Unavailable scope", unavailableScopeBlocked],
    ["", "Workspace", scopeRequired],
    ["x".repeat(201), "Workspace", scopeRequired],
  ])("scope %j with the active scope %j", async (scope, label, failure) => {
    grant("counter.count_assets:read", "counter.count_collection_items:read", "counter.floor_total:read");
    for (const name of counters) {
      const { host, state, calls } = fakeHost();
      state.dataScope = label;
      const call = run(name, { scope }, host);
      if (failure) {
        await expect(call).rejects.toThrow(failure);
        expect(calls).toEqual([]);
      } else await expect(call).resolves.toMatchObject({ scope: label });
    }
  });

  it("asks the host for the matching counter and reports the scope label", async () => {
    grant("counter.count_assets:read", "counter.count_collection_items:read");
    const { host, calls } = fakeHost();
    const assets = await run("counter_count_assets", { scope: "active" }, host);
    await run("counter_count_collection_items", { scope: "active" }, host);
    expect(assets).toEqual({ value: "1,234", scope: "Workspace" });
    expect(calls).toEqual([["count", "counter.count_assets"], ["count", "counter.count_collection_items"]]);
    expect(summarizeWorkspaceTool("counter_count_assets", assets)).toBe("1,234 · Workspace.");
  });

  it("totals an empty scope and fails when the scope changes meanwhile or the host has no total", async () => {
    grant("counter.floor_total:read");
    const { host, state } = fakeHost();
    const total = await run("counter_floor_total", { scope: "active" }, host);
    expect(total).toEqual({ ...emptyTotal, scope: "Workspace" });
    expect(summarizeWorkspaceTool("counter_floor_total", total)).toBe("0/0 assets with floor data · Workspace.");

    const moving = { ...host, floor: async () => ((state.dataScopeKey = "wallet:1"), emptyTotal) } as WorkspaceHandle;
    await expect(run("counter_floor_total", { scope: "active" }, moving)).rejects.toThrow(scopeChangedDuringFloor);
    const { floor: _none, ...withoutFloor } = host;
    await expect(run("counter_floor_total", { scope: "active" }, withoutFloor as WorkspaceHandle)).rejects.toThrow(floorTotalsUnavailable);
  });
});

describe("theme images, the builder and Tessuro", () => {
  it("keeps folders and PNG/JPG/WebP files in listing order, letters without case", async () => {
    grant("theme.assets.read:read");
    const shell = installFakeShell({
      zantro_files_box_list: () => [
        { name: "Logo.JPG", path: "themes/Logo.JPG", folder: false, size: 10 },
        { name: "anim.gif", path: "themes/anim.gif", folder: false },
        { name: "tiles", path: "themes/tiles", folder: true },
        { name: "bg.webp", path: "themes/bg.webp", folder: false },
        { name: "notes.png.txt", path: "themes/notes.png.txt", folder: false },
      ],
    });
    const { host } = fakeHost();
    const result = await run("zantro_theme_assets", { path: "themes" }, host);
    expect(result).toEqual([
      { name: "Logo.JPG", path: "themes/Logo.JPG", folder: false },
      { name: "tiles", path: "themes/tiles", folder: true },
      { name: "bg.webp", path: "themes/bg.webp", folder: false },
    ]);
    expect(shell.calls.map((call) => [call.name, call.args])).toEqual([["zantro_files_box_list", { path: "themes" }]]);
    await expect(run("zantro_theme_assets", { path: 3 }, host)).rejects.toThrow("Provide a File Box folder path.");
  });

  it("hands the builder its arguments unchanged with the access and theme-image checks", async () => {
    grant("builder.manage:write");
    const seen: unknown[] = [];
    undo.push(
      registerBuilderActionHandler(async (args, checks) => {
        seen.push(args);
        checks.checkAccess();
        checks.checkThemeImages();
        return { ok: true };
      }),
    );
    const { host } = fakeHost();
    const args = { action: "preview_theme", manifest: null, sample: null };
    await expect(run("zantro_builder", args, host)).rejects.toThrow(
      "Enable Read Theme Images from File Box (Read) in AI Settings > Permissions.",
    );
    expect(seen[0]).toBe(args);
    grant("theme.assets.read:read");
    await expect(run("zantro_builder", args, host)).resolves.toEqual({ ok: true });
  });

  it("refuses Tessuro before any analysis when its panel is missing, else hands the input on", async () => {
    grant("tessuro.analyze:read");
    const { host, state, calls } = fakeHost();
    await expect(run("tessuro_run", tessuroInput, host)).rejects.toThrow(tessuroNotInstalled);
    expect(calls).toEqual([]);
    state.tools.push(panel("plugin:scenario-analyzer", "Tessuro"));
    const result = await run("tessuro_run", tessuroInput, host);
    expect(calls).toEqual([["analyze", tessuroInput]]);
    expect(summarizeWorkspaceTool("tessuro_run", result)).toBe("Tessuro: forecast 12.5 BTC; target gap -0.5.");
  });

  it("summarises the theme listing and the builder", () => {
    expect(summarizeWorkspaceTool("zantro_theme_assets", [])).toBe("Read available File Box theme assets.");
    expect(summarizeWorkspaceTool("zantro_builder", {})).toBe(
      "Builder action completed. Review the draft, sample result or theme preview.",
    );
  });
});

describe("through the agent execution", () => {
  it("runs the registered family and writes its activity line", async () => {
    await import("../packages/zantroAiHostWorkspacePackages");
    grant("counter.count_assets:read");
    const { host } = fakeHost();
    const activity: ActivityEntry[] = [];
    const request = {
      provider: "openai",
      connection,
      checkActive() {},
      progress() {},
      usage() {},
      activity: (entry: ActivityEntry) => activity.push(entry),
      workspace: () => host,
    } as AgentRequest;
    undo.push(configureAgentServices({ recordAiUsage: (_base, operation) => operation() }));
    const execution = createAgentExecution(request, { command: vi.fn() });
    await expect(execution.execute("counter_count_assets", { scope: "active" })).resolves.toEqual({ value: "1,234", scope: "Workspace" });
    expect(activity).toEqual([
      expect.objectContaining({ name: "counter_count_assets", label: "Count Assets", summary: "1,234 · Workspace." }),
    ]);
  });
});
