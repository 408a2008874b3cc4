import { beforeEach, describe, expect, it } from "vitest";
import { activeConnection, resetModelConnections, selectProvider, setModelConnection } from "./aiSettingsStore";
import { intervalLabel, permissionProfileFor, permissionProfilesKey, savePermissionProfile } from "./permissionProfiles";
import {
  allowedToolNames,
  grantedToolCount,
  missingGrantMessage,
  requireToolGrant,
  toolById,
  toolByName,
  toolGroups,
  zantroAgentTools,
  zantroAiPackageTools,
} from "./zantroAgentTools";
import { scheduledGrant, setScheduledGrant } from "./zantroScheduledPermissions";
import {
  connectToolFamilyGrants,
  hasToolGrant,
  setToolGrant,
  toolPermissionsChangedEvent,
  toolPermitted,
} from "./zantroToolPermissions";

const openai = () => setModelConnection("openai", { model: "gpt-5", apiKey: null, localPort: null });
const stored = () => JSON.parse(window.localStorage.getItem(permissionProfilesKey) ?? "null");
const store = (value: unknown) => window.localStorage.setItem(permissionProfilesKey, JSON.stringify(value));
const openaiKey = '["openai","gpt-5",null]';

beforeEach(() => {
  resetModelConnections();
  window.localStorage.clear();
});

describe("tool registry", () => {
  it("holds the 45 tools in twelve groups with unique, well-formed ids and names", () => {
    expect(zantroAgentTools).toHaveLength(45);
    expect(toolGroups.map((group) => group.tools.length)).toEqual([2, 2, 4, 3, 2, 2, 9, 5, 8, 4, 2, 2]);
    expect(new Set(zantroAgentTools.map((tool) => tool.id)).size).toBe(45);
    expect(new Set(zantroAgentTools.map((tool) => tool.name)).size).toBe(45);
    for (const tool of zantroAgentTools) {
      expect(tool.id).toMatch(/^[a-z0-9_.-]+$/);
      expect(tool.name).toMatch(/^[a-z0-9_]+$/);
      expect(tool.label).not.toBe("");
      expect(["read", "write"]).toContain(tool.access);
    }
    expect([zantroAgentTools[0].name, zantroAgentTools[15].name, zantroAgentTools[44].name]).toEqual([
      "elevenlabs_read",
      "file_box_write_text",
      "agent_wallet_balance",
    ]);
    expect(zantroAiPackageTools).toHaveLength(43);
    expect(zantroAiPackageTools.some((tool) => tool.id.startsWith("wallets."))).toBe(false);
    // Catalogue tools without a registry entry are never offered.
    for (const name of ["vorlix_inscription_plan", "zantro_ulvex_read", "zantro_ulvex_prepare"]) {
      expect(toolByName(name)).toBeUndefined();
    }
  });

  it("words the missing-grant message by group", () => {
    const cases: Array<[string, string]> = [
      ["elevenlabs_read", "Enable Read ElevenLabs Voices and Models in Tool Gateway."],
      ["zantro_mcp_call", "Enable Use MCP Tools in AI Settings → Permissions."],
      ["agent_browser_read", "Enable Read AI Browser in AI Settings → Permissions."],
      ["zantro_inscription_create", "Enable Create inscription in AI Settings → Permissions."],
      ["zantro_explorer_read", "Enable Read Explorer Inventory in Tool Gateway / AI Settings Permissions."],
      ["market_floor_research", "Enable Research and Save AI Floors (write) in AI Settings → Permissions."],
      ["file_box_list", "Enable List File Box (read) in Tools → AI Settings → Permissions."],
      ["currency_quotes", "Enable Read Currency Quotes (read) in Tools → AI Settings → Permissions."],
      [
        "counter_floor_total",
        "Enable Read Scoped Floor Total (read) in Tools → AI Settings → Permissions. Only the user can grant access.",
      ],
      ["zantro_view_change", "Enable Change View Settings (write) in Tools → AI Settings → Permissions. Only the user can grant access."],
      ["scheduler_manage_task", "Enable Manage Scheduled Tasks (write) in AI Settings → Permissions. Only the user can grant access."],
      ["agent_wallet_balance", "Enable Read Agent Wallet Balance (read) in AI Settings → Permissions."],
    ];
    for (const [name, message] of cases) expect(missingGrantMessage(toolByName(name)!)).toBe(message);
  });
});

describe("grants", () => {
  it("start empty, enable a tool only at its own access and never imply read from write", () => {
    const connection = openai();
    expect(allowedToolNames({ connection })).toEqual([]);
    expect(grantedToolCount(connection)).toBe(0);
    setToolGrant("file_box.read_file", "write", true);
    expect(hasToolGrant("file_box.read_file", "read")).toBe(false);
    expect(allowedToolNames({ connection })).toEqual([]);
    setToolGrant("file_box.read_file", "read", true);
    expect(toolPermitted("file_box.read_file", "read", connection)).toBe(true);
    expect(grantedToolCount(connection)).toBe(1);
  });

  it("answer only for the active connection object", () => {
    const first = openai();
    setToolGrant("view.read", "read", true);
    const replaced = openai();
    expect(hasToolGrant("view.read", "read", first)).toBe(false);
    // The new object reads storage afresh, and nothing was applied.
    expect(hasToolGrant("view.read", "read", replaced)).toBe(false);
    expect(hasToolGrant("view.read", "read", null)).toBe(false);

    // Switching providers and back keeps the same object and its unsaved grants.
    setToolGrant("view.read", "read", true);
    setModelConnection("claude", { model: "opus", apiKey: null, localPort: null });
    selectProvider("claude");
    expect(hasToolGrant("view.read", "read", replaced)).toBe(false);
    selectProvider("openai");
    expect(hasToolGrant("view.read", "read", replaced)).toBe(true);
  });

  it("fail without a connection and announce every change", () => {
    expect(() => setToolGrant("view.read", "read", true)).toThrow("Connect a model first.");
    expect(() => setScheduledGrant("view.read", 24)).toThrow("Connect a model first.");
    expect(() => savePermissionProfile()).toThrow("Connect a model first.");
    openai();
    let events = 0;
    const count = () => (events += 1);
    window.addEventListener(toolPermissionsChangedEvent, count);
    setToolGrant("view.read", "read", true);
    setScheduledGrant("view.read", 3);
    savePermissionProfile();
    window.removeEventListener(toolPermissionsChangedEvent, count);
    expect(events).toBe(2);
  });

  it("refuse scheduling the scheduler and intervals outside the list", () => {
    openai();
    expect(() => setScheduledGrant("scheduler.manage", 24)).toThrow("Scheduler management cannot itself be scheduled.");
    expect(() => setScheduledGrant("view.read", 2)).toThrow("Choose an available schedule interval.");
    setScheduledGrant("view.read", 168);
    expect(scheduledGrant("view.read")).toBe(168);
    setScheduledGrant("view.read", null);
    expect(scheduledGrant("view.read")).toBeNull();
    expect([1, 3, 24, 168].map(intervalLabel)).toEqual(["Hourly", "Every 3 hours", "Daily", "Weekly"]);
  });

  it("check the second grant some tools need", () => {
    const connection = openai();
    setToolGrant("browser.interact", "write", true);
    expect(() => requireToolGrant("agent_browser_interact", connection)).toThrow("Enable Read AI Browser before controlling pages.");
    setToolGrant("browser.read", "read", true);
    expect(requireToolGrant("agent_browser_interact", connection).id).toBe("browser.interact");

    setToolGrant("media.elevenlabs.generate", "write", true);
    expect(requireToolGrant("elevenlabs_generate", connection, { fileBoxPath: null }).id).toBe("media.elevenlabs.generate");
    expect(() => requireToolGrant("elevenlabs_generate", connection, { fileBoxPath: "voice.mp3" })).toThrow(
      "Enable File Box Read before uploading a selected recording to ElevenLabs.",
    );
    expect(() => requireToolGrant("file_box_list", connection)).toThrow(
      "Enable List File Box (read) in Tools → AI Settings → Permissions.",
    );
  });
});

describe("allowed tool names", () => {
  it("keep registry order, narrow to the workspace and the request, and follow revocation at once", () => {
    const connection = openai();
    for (const id of ["scheduler.read", "view.read", "file_box.list", "wallets.read"]) {
      setToolGrant(id, toolById(id)!.access, true);
    }
    expect(allowedToolNames({ connection })).toEqual(["file_box_list", "zantro_view_read", "scheduler_list_tasks", "agent_wallet_list"]);
    expect(allowedToolNames({ connection, availableToolNames: ["zantro_view_read", "agent_wallet_list"] })).toEqual([
      "zantro_view_read",
      "agent_wallet_list",
    ]);
    expect(allowedToolNames({ connection, allowedNames: ["file_box_list", "market_floor_gaps"] })).toEqual(["file_box_list"]);
    setToolGrant("file_box.list", "read", false);
    expect(allowedToolNames({ connection, allowedNames: ["file_box_list"] })).toEqual([]);
    openai();
    expect(allowedToolNames({ connection })).toEqual([]);
  });
});

describe("stored profiles", () => {
  it("change only on Apply, and Apply keeps other connections' profiles", () => {
    store({ '["claude","opus",null]': { tools: ["view.read:read"], scheduled: [] } });
    openai();
    setToolGrant("view.read", "read", true);
    setScheduledGrant("view.read", 24);
    expect(stored()[openaiKey]).toBeUndefined();
    savePermissionProfile();
    expect(stored()).toEqual({
      '["claude","opus",null]': { tools: ["view.read:read"], scheduled: [] },
      [openaiKey]: { tools: ["view.read:read"], scheduled: [["view.read", 24]] },
    });
    // A revocation stays in memory until the next Apply: a restart brings the grant back.
    setToolGrant("view.read", "read", false);
    expect(stored()[openaiKey].tools).toEqual(["view.read:read"]);
    const restarted = openai();
    expect(hasToolGrant("view.read", "read", restarted)).toBe(true);
    expect(scheduledGrant("view.read", restarted)).toBe(24);
  });

  it("load only well-formed entries within the limits", () => {
    const tools = [
      "file_box.read_file:write",
      "view.read:read",
      "Bad.Id:read",
      "help.read:admin",
      7,
      ...Array.from({ length: 300 }, (_, index) => `filler${index}:read`),
      "help.read:read",
    ];
    const scheduled = [["scheduler.manage", 24], ["view.read", 2], ["view.read", 48], ["help.read"], "x"];
    store({ [openaiKey]: { tools, scheduled } });
    const connection = openai();
    const profile = permissionProfileFor(connection)!;
    expect(profile.tools.has("view.read:read")).toBe(true);
    expect(profile.tools.has("file_box.read_file:write")).toBe(true);
    expect(hasToolGrant("file_box.read_file", "read", connection)).toBe(false);
    // Entries beyond the first 300 are not looked at.
    expect(profile.tools.has("help.read:read")).toBe(false);
    expect(profile.tools.size).toBe(2 + 295);
    expect([...profile.scheduled]).toEqual([["view.read", 48]]);
  });

  it.each([
    ["a text over 100,000 characters", () => store({ [openaiKey]: { tools: ["view.read:read"], scheduled: [] }, pad: "x".repeat(100_000) })],
    ["text that does not parse", () => window.localStorage.setItem(permissionProfilesKey, "{")],
    ["tools without a scheduled list", () => store({ [openaiKey]: { tools: ["view.read:read"] } })],
  ])("give no grants for %s", (_name, seed) => {
    seed();
    const connection = openai();
    expect(hasToolGrant("view.read", "read", connection)).toBe(false);
  });

  it("Apply over an oversized stored map keeps only the current connection", () => {
    store({ other: { tools: [], scheduled: [] }, pad: "x".repeat(100_000) });
    openai();
    setToolGrant("help.read", "read", true);
    savePermissionProfile();
    expect(stored()).toEqual({ [openaiKey]: { tools: ["help.read:read"], scheduled: [] } });
    expect(activeConnection()).not.toBeNull();
  });
});

describe("tool families built before the gateway", () => {
  it("take the gateway's check once connected", async () => {
    const { runBridgeTool } = await import("../chains/bridgeTools");
    const { bridgeServices } = await import("../chains/bridgeServices");
    const connection = openai();
    const status = () =>
      runBridgeTool("zantro_bridge_status", {}, connection, () => {}, bridgeServices).then(
        () => "ran",
        (error: Error) => error.message,
      );
    connectToolFamilyGrants();
    expect(await status()).toMatch(/^Enable Read Bridge Status \(read\)/);
    setToolGrant("bridge.status", "read", true);
    expect(await status()).not.toMatch(/^Enable /);
  });
});
