import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ExchangeRateSettings } from "./ExchangeRateSettings";
import { exchangeCacheKey, exchangeSettingsKey, resetExchangeRatesForTests } from "./ExchangeRateService";

afterEach(cleanup);

describe("exchange rate settings dialog", () => {
  it("saves each change and refuses a custom http endpoint without touching the cache", async () => {
    localStorage.clear();
    const cache = JSON.stringify({ rates: { bitcoin: { eur: 1, usd: 2 } }, observations: {}, updatedAt: "2026-01-01T00:00:00.000Z" });
    localStorage.setItem(exchangeCacheKey, cache);
    resetExchangeRatesForTests();
    render(<ExchangeRateSettings />);
    expect((screen.getByLabelText("Refresh interval") as HTMLSelectElement).disabled).toBe(true);
    fireEvent.click(screen.getByLabelText("Automatic refresh while Zantro is running"));
    expect((screen.getByLabelText("Refresh interval") as HTMLSelectElement).disabled).toBe(false);
    fireEvent.change(screen.getByLabelText("Rate provider"), { target: { value: "custom" } });
    fireEvent.change(screen.getByLabelText("Custom API URL"), { target: { value: "http://127.0.0.1:9/rates" } });
    expect(JSON.parse(localStorage.getItem(exchangeSettingsKey)!)).toMatchObject({
      auto: true,
      provider: "custom",
      customUrl: "http://127.0.0.1:9/rates",
    });
    fireEvent.click(screen.getByText("Refresh Now"));
    await vi.waitFor(() =>
      expect(screen.getByRole("alert").textContent).toBe(
        "Custom provider must use HTTPS. Cached rates, if available, remain unchanged.",
      ),
    );
    expect(localStorage.getItem(exchangeCacheKey)).toBe(cache);
  });
});
