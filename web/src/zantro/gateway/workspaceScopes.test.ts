import { afterEach, describe, expect, it, vi } from "vitest";
import { createWorkspaceHandle, type DockControls, type DockSnapshot } from "../workspace/workspaceHandle";
import { noContributions } from "../workspace/packageContributions";
import { defaultProjectState, type ZantroItem } from "../projectDocument";
import { installFakeMarket } from "../testing/fakeMarket";
import { removeFakeShell } from "../testing/fakeShell";
import { resetMarketDatabaseForTests } from "../market/marketDatabase";
import { resetModelConnections, setModelConnection } from "../assistant/aiSettingsStore";
import { setToolGrant } from "../assistant/zantroToolPermissions";

function dock() {
  const project = defaultProjectState();
  project.sources = [{ id: "w", label: "Main", address: "a", enabled: true, color: "", createdAt: 1 }];
  const item = (id: string, collection: string | null) => ({ id, sourceId: "w", label: id, name: null, collection }) as ZantroItem;
  project.items = { a: item("a", "Apes"), b: item("b", null) };
  project.manualCollectionFloors = { [JSON.stringify(["bitcoin", "apes"])]: { amount: 0.5, currency: "BTC" } };
  let snapshot: DockSnapshot = {
    placements: [],
    contributions: noContributions,
    scopeId: "workspace",
    project,
    canvasSelection: ["b"],
    isOnScreen: () => false,
  };
  const afterDraw = vi.fn(async () => {});
  const controls: DockControls = {
    read: () => snapshot,
    changePlacements: () => {},
    newPlacement: () => {
      throw new Error("unused");
    },
    selectScope: (scopeId) => {
      snapshot = { ...snapshot, scopeId };
    },
    afterDraw,
  };
  return { handle: createWorkspaceHandle(controls), afterDraw, drop: () => (snapshot = { ...snapshot, project: { ...project, sources: [] } }) };
}

afterEach(() => {
  resetModelConnections();
  window.localStorage.clear();
  removeFakeShell();
  resetMarketDatabaseForTests();
});

describe("the workspace handle's data scopes", () => {
  it("lists, selects and counts over the project's scopes", async () => {
    const { handle, afterDraw, drop } = dock();
    expect(handle.dataScopes().scopes.map((scope) => scope.id)).toEqual([
      "workspace",
      "canvas",
      "wallet:w",
      "collection:bitcoin:Apes",
    ]);
    await expect(handle.setDataScope("collection:bitcoin:Apes")).resolves.toEqual({
      scopeId: "collection:bitcoin:Apes",
      selected: true,
    });
    expect(afterDraw).toHaveBeenCalled();
    expect(handle.status().dataScope).toBe("Apes · bitcoin");
    expect(handle.marketScope().assetIds).toEqual(["a"]);
    // Counting is the Tool Gateway's: only for a connection that holds the grant.
    await expect(handle.count("counter.count_assets")).rejects.toThrow("This tool is unavailable.");
    setModelConnection("openai", { model: "gpt-5", apiKey: null, localPort: null });
    setToolGrant("counter.count_assets", "read", true);
    await expect(handle.count("counter.count_assets")).resolves.toBe("1");
    installFakeMarket();
    await expect(handle.floor()).resolves.toMatchObject({ assets: 1, covered: 1, manualFloorAssets: 1, totals: [{ currency: "BTC", amount: 0.5 }] });

    drop();
    expect(handle.status().dataScope).toBe("Unavailable scope");
    expect(handle.marketScope().assetIds).toEqual([]);
    await expect(handle.count("counter.count_assets")).rejects.toThrow("This tool is unavailable.");
    await expect(handle.setDataScope("collection:bitcoin:Apes")).rejects.toThrow("Choose an existing data scope.");
  });
});
