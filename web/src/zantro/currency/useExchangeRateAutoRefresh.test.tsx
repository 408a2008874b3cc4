import { cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, removeFakeShell } from "../testing/fakeShell";
import { resetChainEndpoints } from "../chains/chainEndpoints";
import { exchangeCacheKey, exchangeSettingsKey, resetExchangeRatesForTests, useExchangeRateAutoRefresh } from "./ExchangeRateService";

function Host() {
  useExchangeRateAutoRefresh();
  return null;
}

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  removeFakeShell();
});

describe("automatic rate refresh", () => {
  it("looks every 60 seconds and starts once the interval has passed", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval", "Date"] });
    vi.setSystemTime(Date.UTC(2026, 0, 1, 12, 0, 0));
    localStorage.clear();
    localStorage.setItem(exchangeSettingsKey, JSON.stringify({ auto: true, intervalMinutes: 60 }));
    localStorage.setItem(exchangeCacheKey, JSON.stringify({ rates: {}, observations: {}, updatedAt: "2026-01-01T11:01:30.000Z" }));
    resetExchangeRatesForTests();
    const shell = installFakeShell().on("chain_api_endpoints", () => ({ coingecko: "http://127.0.0.1:9" }));
    resetChainEndpoints();
    render(<Host />);
    vi.advanceTimersByTime(59_000);
    await Promise.resolve();
    expect(shell.callsOf("chain_api_endpoints")).toHaveLength(0);
    vi.advanceTimersByTime(1_000); // first check: 59.5 minutes since the update
    await Promise.resolve();
    expect(shell.callsOf("chain_api_endpoints")).toHaveLength(0);
    vi.advanceTimersByTime(60_000); // second check: 60.5 minutes, the first one past the hour
    await vi.waitFor(() => expect(shell.callsOf("chain_api_endpoints")).toHaveLength(1));
  });
});
