import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { startCoinGeckoFake, type CoinGeckoFake } from "../../../../tests/fakes/coingecko_fake.js";
import { resetChainEndpoints } from "../chains/chainEndpoints";
import { installFakeShell, removeFakeShell } from "../testing/fakeShell";
import { CurrencyCalculator } from "./CurrencyCalculator";
import { calculatorPreferencesKey } from "./currencyCalculatorPreferences";
import { resetExchangeRatesForTests } from "./ExchangeRateService";

let fake: CoinGeckoFake;
beforeAll(async () => {
  fake = await startCoinGeckoFake();
});
afterAll(() => fake.close());
beforeEach(() => {
  localStorage.clear();
  fake.requests.length = 0;
  installFakeShell().on("chain_api_endpoints", () => ({ coingecko: fake.base }));
  resetChainEndpoints();
  resetExchangeRatesForTests();
});
afterEach(() => {
  cleanup();
  removeFakeShell();
});

describe("the currency calculator", () => {
  it("starts with BTC, SOL and ETH in EUR, refreshes and converts 1,5 BTC", async () => {
    render(<CurrencyCalculator docked={false} />);
    expect([...document.querySelectorAll(".zantro-currency-tile")].map((tile) => tile.getAttribute("title")?.split(" · ")[0])).toEqual([
      "bitcoin",
      "solana",
      "ethereum",
    ]);
    expect(screen.getByText("Manage currencies (3 active)")).toBeTruthy();
    expect(screen.getByTestId("single-conversion").textContent).toBe("—");
    fireEvent.click(screen.getByText("Refresh Rates"));
    await vi.waitFor(() => expect(screen.getByTestId("single-conversion").textContent).toBe("€90,000.00"));
    fireEvent.change(screen.getByLabelText("Conversion amount"), { target: { value: "1,5" } });
    expect(screen.getByTestId("single-conversion").textContent).toBe("€135,000.00");
    fireEvent.change(screen.getByLabelText("BTC amount"), { target: { value: "-1" } });
    expect(screen.getByText("Total").querySelector("b")!.textContent).toBe("—");
  });

  it("keeps an emptied coin list across a restart", () => {
    const first = render(<CurrencyCalculator docked={false} />);
    fireEvent.click(screen.getByText("Manage currencies (3 active)"));
    for (const id of ["bitcoin", "solana", "ethereum"]) {
      fireEvent.click(document.querySelector(`li[title="${id}"] input`)!);
    }
    expect(JSON.parse(localStorage.getItem(calculatorPreferencesKey)!).activeCoins).toEqual([]);
    first.unmount();
    render(<CurrencyCalculator docked={false} />);
    expect(screen.getAllByText("No active currencies").length).toBeGreaterThan(0);
  });
});
