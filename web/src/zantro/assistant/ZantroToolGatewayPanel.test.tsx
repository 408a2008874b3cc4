import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { forgetAiSettings, readAiSettings, resetModelConnections, saveAiSettings, setModelConnection } from "./aiSettingsStore";
import { permissionProfilesKey } from "./permissionProfiles";
import { defaultProjectState } from "../projectDocument";
import { zantroAgentTools } from "./zantroAgentTools";
import { scheduledGrant } from "./zantroScheduledPermissions";
import { createToolGateway, type GatewayScope } from "./zantroToolGateway";
import { ZantroToolGatewayPanel } from "./ZantroToolGatewayPanel";
import { hasToolGrant, setToolGrant } from "./zantroToolPermissions";

let scopeAvailable = true;
const project = defaultProjectState();
project.items = {
  a: { id: "a", collection: "c1" },
  b: { id: "b", collection: null },
  c: { id: "c", collection: null, collectionName: "Named" },
} as unknown as typeof project.items;
let scope: GatewayScope = { state: project, assetIds: null };
const gateway = () => createToolGateway(() => scope, () => scopeAvailable, zantroAgentTools);
const connect = () => setModelConnection("openai", { model: "gpt-5", apiKey: null, localPort: null });

beforeEach(() => {
  resetModelConnections();
  window.localStorage.clear();
  forgetAiSettings();
  scopeAvailable = true;
  scope = { state: project, assetIds: null };
});
afterEach(cleanup);

describe("tool gateway", () => {
  it("lists its two counters first, then the package tools without them", () => {
    const rows = gateway().listRegisteredTools(true);
    expect(rows).toHaveLength(45);
    expect(rows.slice(0, 2).map((row) => row.label)).toEqual(["Count Assets", "Count Collection Items"]);
    expect(rows[2].id).toBe("media.elevenlabs.read");
    expect(rows.filter((row) => row.id.startsWith("counter.count_"))).toHaveLength(2);
    scopeAvailable = false;
    expect(gateway().listRegisteredTools().map((row) => row.available)).toEqual([false, false]);
  });

  it("refuses permissions it cannot give", () => {
    const cases: Array<[string, "read" | "write", boolean]> = [
      ["file_box.list", "read", false], // no connection yet
      ["made.up", "read", true],
      ["file_box.list", "write", true],
    ];
    for (const [id, access, connected] of cases) {
      if (connected) connect();
      expect(() => gateway().setPermission(id, access, true)).toThrow("This permission is unavailable.");
    }
    scopeAvailable = false;
    expect(() => gateway().setPermission("counter.floor_total", "read", true)).toThrow("This permission is unavailable.");
    expect(() => gateway().setPermission("counter.count_assets", "read", true)).toThrow("This permission is unavailable.");
    gateway().setPermission("file_box.list", "read", true);
    expect(hasToolGrant("file_box.list", "read")).toBe(true);
  });

  it("runs its counters on the current scope only with an empty input and the grant", () => {
    connect();
    const counters = gateway();
    expect(() => counters.invokeTool("counter.count_assets", {})).toThrow("This tool is unavailable.");
    setToolGrant("counter.count_assets", "read", true);
    setToolGrant("counter.count_collection_items", "read", true);
    expect(() => counters.invokeTool("counter.count_assets", { extra: 1 })).toThrow("This tool requires an empty input object.");
    expect(() => counters.invokeTool("counter.count_assets", [])).toThrow("This tool requires an empty input object.");
    expect(counters.invokeTool("counter.count_assets", {})).toBe("3");
    // The formula reads the item's collection field; a display name alone is no collection.
    expect(counters.invokeTool("counter.count_collection_items", {})).toBe("1");
    scope = { state: project, assetIds: ["a"] };
    expect(counters.invokeTool("counter.count_assets", {})).toBe("1");
    expect(() => counters.invokeTool("counter.floor_total", {})).toThrow("This tool is unavailable.");
    scopeAvailable = false;
    expect(() => counters.invokeTool("counter.count_assets", {})).toThrow("This tool is unavailable.");
  });
});

const renderPanel = (docked = false, settingsPages = []) =>
  render(<ZantroToolGatewayPanel docked={docked} settingsPages={settingsPages} gateway={gateway()} scopeLabel="Workspace" />);

const openPermissions = () => {
  saveAiSettings({ ...readAiSettings(), page: "permissions" });
  renderPanel();
};
const box = (name: string) => screen.getByRole("checkbox", { name }) as HTMLInputElement;

describe("Permissions page", () => {
  it("disables every control without a connection", () => {
    openPermissions();
    const page = screen.getByRole("region", { name: "AI permissions" });
    const controls = within(page).getAllByRole("checkbox") as HTMLInputElement[];
    expect(controls.every((control) => control.disabled)).toBe(true);
    expect((within(page).getByRole("button", { name: "Apply" }) as HTMLButtonElement).disabled).toBe(true);
    expect(within(page).getByRole("columnheader", { name: "Tool Permissions" }).title).toBe("Data scope: Workspace");
  });

  it("grants and revokes per row, leaves the other access cell disabled and shows the All box's mixed state", () => {
    connect();
    openPermissions();
    expect(box("Read File Box Files write").disabled).toBe(true);
    fireEvent.click(box("Write File Box Text and HTML write"));
    expect(hasToolGrant("file_box.write_text", "write")).toBe(true);
    const all = box("All write permissions");
    expect(all.getAttribute("aria-checked")).toBe("mixed");
    expect(all.indeterminate).toBe(true);
    fireEvent.click(all);
    const writes = zantroAgentTools.filter((tool) => tool.access === "write");
    expect(writes.every((tool) => hasToolGrant(tool.id, "write"))).toBe(true);
    expect(box("All write permissions").checked).toBe(true);
    fireEvent.click(box("Write File Box Text and HTML write"));
    expect(hasToolGrant("file_box.write_text", "write")).toBe(false);
    expect(box("Write File Box Text and HTML write").checked).toBe(false);
  });

  it("stops the Read All box at the first refusal while the scope is unavailable", () => {
    scopeAvailable = false;
    connect();
    openPermissions();
    expect(box("Count Assets read").disabled).toBe(true);
    fireEvent.click(box("All read permissions"));
    expect(screen.getByRole("alert").textContent).toBe("This permission is unavailable.");
    // Rows before counter.floor_total in table order were granted, the ones after it were not.
    expect(hasToolGrant("workspace.tools.read", "read")).toBe(true);
    expect(hasToolGrant("tessuro.analyze", "read")).toBe(false);
  });

  it("schedules daily by default, changes the interval and never schedules the scheduler", () => {
    connect();
    openPermissions();
    const interval = screen.getByRole("combobox", { name: "Read View Settings schedule interval" }) as HTMLSelectElement;
    expect(interval.disabled).toBe(true);
    fireEvent.click(box("Read View Settings scheduled"));
    expect(scheduledGrant("view.read")).toBe(24);
    expect(interval.selectedOptions[0].textContent).toBe("Daily");
    fireEvent.change(interval, { target: { value: "168" } });
    expect(scheduledGrant("view.read")).toBe(168);
    expect(box("Manage Scheduled Tasks scheduled").disabled).toBe(true);
  });

  it("stores on Apply and says when storage fails", () => {
    connect();
    openPermissions();
    fireEvent.click(box("Read View Settings read"));
    expect(window.localStorage.getItem(permissionProfilesKey)).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Apply" }));
    expect(screen.getByRole("status").textContent).toBe("Permissions saved for this provider and model.");
    expect(window.localStorage.getItem(permissionProfilesKey)).toContain("view.read:read");
    const spy = vi.spyOn(window.localStorage, "setItem").mockImplementation(() => {
      throw new Error("QuotaExceededError");
    });
    fireEvent.click(screen.getByRole("button", { name: "Apply" }));
    spy.mockRestore();
    expect(screen.getByRole("alert").textContent).toBe("Could not save permissions locally.");
    expect(hasToolGrant("view.read", "read")).toBe(true);
  });

  it("redraws when grants change elsewhere", () => {
    connect();
    openPermissions();
    act(() => setToolGrant("help.read", "read", true));
    expect(box("Search and Read Zantro Help read").checked).toBe(true);
  });
});

describe("AI Settings panel", () => {
  it("shows a compact status while docked", () => {
    renderPanel(true);
    const status = screen.getByRole("region", { name: "AI Settings status" });
    expect(status.textContent).toBe("AI SettingsInactiveModelNone");
    cleanup();
    connect();
    renderPanel(true);
    expect(screen.getByRole("region", { name: "AI Settings status" }).textContent).toBe("AI SettingsActiveModelgpt-5");
  });

  it("shows General for an unknown stored page and moves between tabs with the keys", () => {
    saveAiSettings({ ...readAiSettings(), page: "wallet" });
    renderPanel();
    const tabs = screen.getAllByRole("tab");
    expect(tabs.map((tab) => tab.textContent)).toEqual(["General", "Permissions"]);
    expect(tabs[0].getAttribute("aria-selected")).toBe("true");
    expect(screen.getByRole("region", { name: "General AI settings" }).textContent).toContain("No connected model");

    fireEvent.keyDown(tabs[0], { key: "End" });
    expect(readAiSettings().page).toBe("permissions");
    expect(document.activeElement).toBe(screen.getAllByRole("tab")[1]);
    fireEvent.keyDown(screen.getAllByRole("tab")[1], { key: "ArrowRight" });
    expect(readAiSettings().page).toBe("general");
    fireEvent.keyDown(screen.getAllByRole("tab")[0], { key: "ArrowLeft" });
    expect(readAiSettings().page).toBe("permissions");
    expect(screen.getByRole("region", { name: "AI permissions" })).toBeTruthy();
  });

  it("keeps the tab and says so when the choice cannot be stored", () => {
    renderPanel();
    const spy = vi.spyOn(window.localStorage, "setItem").mockImplementation(() => {
      throw new Error("QuotaExceededError");
    });
    fireEvent.click(screen.getByRole("tab", { name: "Permissions" }));
    spy.mockRestore();
    expect(screen.getByRole("alert").textContent).toBe("Could not save preferences. Your previous settings are still in use.");
    expect(screen.getByRole("tab", { name: "General" }).getAttribute("aria-selected")).toBe("true");
  });
});
