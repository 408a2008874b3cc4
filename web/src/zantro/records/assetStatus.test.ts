import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, removeFakeShell, type FakeShell } from "../testing/fakeShell";

let shell: FakeShell;
let assetStatus: typeof import("./assetStatus");
const legacyKey = "vorlix:dravenko:asset-status:v1";

beforeEach(async () => {
  vi.resetModules();
  localStorage.clear();
  shell = installFakeShell({ asset_status_store_open: () => ({ a: { state: "draft" } }) });
  assetStatus = await import("./assetStatus");
});

afterEach(() => removeFakeShell());

describe("loadAssetStatuses", () => {
  it("opens once with the older records, caches the reply, drops the key and announces it", async () => {
    localStorage.setItem(legacyKey, JSON.stringify({ b: { state: "pending" } }));
    let announced = 0;
    const stop = assetStatus.onAssetStatusChange(() => (announced += 1));
    await Promise.all([assetStatus.loadAssetStatuses(), assetStatus.loadAssetStatuses()]);
    await assetStatus.loadAssetStatuses();
    stop();
    expect(shell.calls).toEqual([{ name: "asset_status_store_open", args: { legacy: { b: { state: "pending" } } } }]);
    expect(assetStatus.getAssetStatusRecords()).toEqual({ a: { state: "draft" } });
    expect(localStorage.getItem(legacyKey)).toBeNull();
    expect(announced).toBe(1);
  });

  it("refuses older data that is not an object, sends nothing and keeps the key", async () => {
    localStorage.setItem(legacyKey, "[]");
    await expect(assetStatus.loadAssetStatuses()).rejects.toThrow("Existing asset statuses could not be migrated.");
    expect(shell.calls).toEqual([]);
    expect(localStorage.getItem(legacyKey)).toBe("[]");
  });

  it("forgets a failed open so that the next call tries again", async () => {
    shell.on("asset_status_store_open", () => Promise.reject("no such table"));
    await expect(assetStatus.loadAssetStatuses()).rejects.toBe("no such table");
    shell.on("asset_status_store_open", () => ({}));
    await assetStatus.loadAssetStatuses();
    expect(shell.callsOf("asset_status_store_open")).toHaveLength(2);
  });
});
