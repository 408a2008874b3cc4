import { afterEach, describe, expect, it, vi } from "vitest";
import { marketBridgeSettingsKey, readDidaziZivariSettings } from "./didaziZivariConfig";
import {
  assertMarketOnline,
  defaultSyncScheduler,
  nextScheduledSync,
  onSyncStateChanged,
  readSyncScheduler,
  syncSchedulerKey,
  updateSyncScheduler,
} from "./syncScheduler";

afterEach(() => localStorage.clear());

describe("market bridge settings", () => {
  it.each([
    [null, { interval: "24", ethereum: "opensea", solana: "opensea", bitcoin: "none", lastSyncAt: null }],
    ["not json", { interval: "24", ethereum: "opensea", solana: "opensea", bitcoin: "none", lastSyncAt: null }],
    [
      JSON.stringify({ interval: "72", ethereum: "none", solana: "none", bitcoin: "vorlix", lastSyncAt: 5 }),
      { interval: "72", ethereum: "none", solana: "none", bitcoin: "vorlix", lastSyncAt: 5 },
    ],
    [
      JSON.stringify({ interval: 12, ethereum: "NONE", solana: null, bitcoin: "gamma", lastSyncAt: "5" }),
      { interval: "24", ethereum: "opensea", solana: "opensea", bitcoin: "none", lastSyncAt: null },
    ],
  ])("reads %s field by field over the defaults", (stored, expected) => {
    if (stored !== null) localStorage.setItem(marketBridgeSettingsKey, stored);
    expect(readDidaziZivariSettings()).toEqual(expected);
  });
});

describe("scheduler settings", () => {
  it.each([
    ["{", defaultSyncScheduler()],
    ["[1]", defaultSyncScheduler()],
    [
      JSON.stringify({ interval: "7", autoEnabled: "yes", offline: true, lastSuccessAt: Infinity, lastError: 3 }),
      { ...defaultSyncScheduler(), offline: true },
    ],
    [
      JSON.stringify({ interval: "168", autoEnabled: true, lastAttemptAt: 1, lastSuccessAt: 2, nextRetryAt: 3, lastError: "x" }),
      { interval: "168", autoEnabled: true, offline: false, lastAttemptAt: 1, lastSuccessAt: 2, nextRetryAt: 3, lastError: "x" },
    ],
  ])("reads %s over the defaults", (stored, expected) => {
    localStorage.setItem(syncSchedulerKey, stored);
    expect(readSyncScheduler()).toEqual(expected);
  });

  it("merges a patch, stores it and fires the change event", () => {
    const listener = vi.fn();
    const stop = onSyncStateChanged(listener);
    updateSyncScheduler({ autoEnabled: true, interval: "12" });
    updateSyncScheduler({ offline: true });
    stop();
    updateSyncScheduler({ offline: false });
    expect(listener).toHaveBeenCalledTimes(2);
    expect(JSON.parse(localStorage.getItem(syncSchedulerKey)!)).toMatchObject({ autoEnabled: true, interval: "12" });
  });

  it.each([
    [{ autoEnabled: false, interval: "12", lastSuccessAt: 1000 }, null],
    [{ autoEnabled: true, interval: "manual", lastSuccessAt: 1000 }, null],
    [{ autoEnabled: true, interval: "12", lastSuccessAt: null }, null],
    [{ autoEnabled: true, interval: "12", lastSuccessAt: 1000 }, 1000 + 12 * 3_600_000],
    [{ autoEnabled: true, interval: "168", lastSuccessAt: 0 }, 168 * 3_600_000],
  ] as const)("next scheduled run of %o is %s", (patch, expected) => {
    expect(nextScheduledSync({ ...defaultSyncScheduler(), ...patch })).toBe(expected);
  });

  it("refuses market requests while offline", () => {
    expect(() => assertMarketOnline()).not.toThrow();
    updateSyncScheduler({ offline: true });
    expect(() => assertMarketOnline()).toThrow("Offline mode active: Market Bridge request blocked.");
  });
});
