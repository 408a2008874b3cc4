import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, removeFakeShell } from "../testing/fakeShell";
import {
  activeConnection,
  activeProvider,
  aiSettingsKey,
  connectionKey,
  forgetAiSettings,
  loadSavedModels,
  normalizeAiSettings,
  readAiSettings,
  resetModelConnections,
  saveAiSettings,
  selectProvider,
  setModelConnection,
  subscribeAiSettings,
} from "./aiSettingsStore";

beforeEach(() => {
  resetModelConnections();
  window.localStorage.clear();
  forgetAiSettings();
});
afterEach(() => removeFakeShell());

describe("model connections", () => {
  it("replaces the connection object on every store, so identity marks a new connection", () => {
    const typed = { model: "gpt-5", apiKey: "sk-a", localPort: null };
    const first = setModelConnection("openai", typed);
    expect(first).not.toBe(typed);
    expect(Object.isFrozen(first)).toBe(true);
    const second = setModelConnection("openai", typed);
    expect(second).not.toBe(first);
    expect(activeConnection()).toBe(second);
  });

  it("follows the selection while it is connected and otherwise falls back in provider order", () => {
    expect(activeProvider()).toBeNull();
    expect(connectionKey()).toBeNull();
    setModelConnection("local", { model: "llama", apiKey: null, localPort: 11434 });
    selectProvider("claude");
    expect(activeProvider()).toBe("local");
    expect(connectionKey()).toBe('["local","llama",11434]');
    setModelConnection("claude", { model: "opus", apiKey: null, localPort: 5 });
    expect(activeProvider()).toBe("claude");
    // A cloud connection's key never carries a port.
    expect(connectionKey()).toBe('["claude","opus",null]');
    selectProvider("openai");
    expect(activeProvider()).toBe("claude");
  });

  it("restores saved cloud models without keys, never overwrites a connection and ignores failures", async () => {
    const shell = installFakeShell({
      zantro_ai_saved_model: (args) => {
        if (args.provider === "claude") throw "Could not decode the saved AI connection.";
        return "gpt-saved";
      },
    });
    await loadSavedModels();
    expect(shell.callsOf("zantro_ai_saved_model").map((call) => call.args.provider).sort()).toEqual(["claude", "openai"]);
    expect(activeConnection()).toEqual({ model: "gpt-saved", apiKey: null, localPort: null });
    const tested = setModelConnection("openai", { model: "gpt-typed", apiKey: "sk", localPort: null });
    await loadSavedModels();
    expect(activeConnection()).toBe(tested);
  });
});

describe("AI settings record", () => {
  const defaults = normalizeAiSettings({ version: 1 });

  it.each([
    ["another version gives the defaults", { version: 2, page: "wallet" }, defaults],
    ["bad interval and flag", { version: 1, scheduler: { checkIntervalSeconds: 10, resumeOnStart: "no" } }, defaults],
    ["too long an interval", { version: 1, scheduler: { checkIntervalSeconds: 4000 } }, defaults],
    ["unknown page", { version: 1, page: "secret" }, defaults],
    [
      "kept values",
      { version: 1, page: "scheduler", scheduler: { resumeOnStart: false, checkIntervalSeconds: 15 } },
      { ...defaults, page: "scheduler", scheduler: { resumeOnStart: false, checkIntervalSeconds: 15 } },
    ],
  ])("%s", (_name, stored, expected) => {
    expect(normalizeAiSettings(stored)).toEqual(expected);
  });

  it("cuts wallet texts and bounds its numbers", () => {
    const wallet = normalizeAiSettings({
      version: 1,
      wallet: { label: "x".repeat(100), address: "a".repeat(130), jobBudgetSats: -1, dailyBudgetSats: 2.5, maxFeeRate: 10_001 },
    }).wallet;
    expect(wallet).toEqual({ label: "x".repeat(80), address: "a".repeat(120), jobBudgetSats: 0, dailyBudgetSats: 0, maxFeeRate: 1 });
  });

  it("reads storage once, writes version 1 on save and reloads on a change from another window", () => {
    window.localStorage.setItem(aiSettingsKey, JSON.stringify({ version: 2, page: "wallet" }));
    expect(readAiSettings().page).toBe("general");
    saveAiSettings({ ...readAiSettings(), page: "permissions" });
    expect(JSON.parse(window.localStorage.getItem(aiSettingsKey)!)).toMatchObject({ version: 1, page: "permissions" });

    let seen = 0;
    const stop = subscribeAiSettings(() => (seen += 1));
    window.localStorage.setItem(aiSettingsKey, JSON.stringify({ version: 1, page: "scheduler" }));
    window.dispatchEvent(new StorageEvent("storage", { key: aiSettingsKey }));
    expect(readAiSettings().page).toBe("scheduler");
    expect(seen).toBe(1);
    stop();
  });

  it("throws a failed write to its caller and keeps the previous record", () => {
    const before = readAiSettings();
    const spy = vi.spyOn(window.localStorage, "setItem").mockImplementation(() => {
      throw new Error("QuotaExceededError");
    });
    expect(() => saveAiSettings({ ...before, page: "wallet" })).toThrow();
    spy.mockRestore();
    expect(readAiSettings()).toBe(before);
  });
});
