import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { readViewPreferences, resolveTheme, storeViewPreferences } from "./viewPreferences";

const defaults = {
  appTheme: "system",
  explorerView: "grid",
  cardTheme: "transparent",
  walletLabels: "auto",
  explorerVisible: true,
  topPanelVisible: true,
};

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

describe("view preferences", () => {
  it("defaults when nothing is stored", () => {
    expect(readViewPreferences()).toEqual(defaults);
  });

  it("reads stored values and treats unknown ones as the default", () => {
    localStorage.setItem("vorlix:zantro:theme", "blue");
    localStorage.setItem("vorlix:zantro:explorer-view", "classic");
    localStorage.setItem("vorlix:zantro:card-theme", "Dark");
    localStorage.setItem("vorlix:zantro:wallet-labels", "hidden");
    localStorage.setItem("vorlix:zantro:explorer-visible", "false");
    localStorage.setItem("vorlix:zantro:top-panel-visible", "0");
    expect(readViewPreferences()).toEqual({
      ...defaults,
      explorerView: "classic",
      walletLabels: "hidden",
      topPanelVisible: false,
    });
  });

  it("hides the Explorer only for a stored 0", () => {
    localStorage.setItem("vorlix:zantro:explorer-visible", "0");
    expect(readViewPreferences().explorerVisible).toBe(false);
  });

  it("uses the defaults when storage is unavailable, and writing fails quietly", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("SecurityError");
    });
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("QuotaExceededError");
    });
    expect(readViewPreferences()).toEqual(defaults);
    expect(() => storeViewPreferences(readViewPreferences(), { ...readViewPreferences(), appTheme: "dark" })).not.toThrow();
  });

  it("stores only what changed, panels as 1 or 0", () => {
    const before = readViewPreferences();
    storeViewPreferences(before, { ...before, cardTheme: "light", explorerVisible: false });
    expect({ ...localStorage }).toEqual({
      "vorlix:zantro:card-theme": "light",
      "vorlix:zantro:explorer-visible": "0",
    });
  });

  it.each([
    ["system", false, "light"],
    ["system", true, "dark"],
    ["light", true, "light"],
    ["dark", false, "dark"],
  ] as const)("theme %s with system dark %s is %s", (appTheme, systemDark, theme) => {
    expect(resolveTheme(appTheme, systemDark)).toBe(theme);
  });
});
