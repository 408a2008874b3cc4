import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { MarketSyncFooter } from "./MarketSyncFooter";
import { updateSyncScheduler, type SyncSchedulerSettings } from "./syncScheduler";

afterEach(() => {
  cleanup();
  localStorage.clear();
});

const success = Date.UTC(2026, 0, 1);

describe("the footer block", () => {
  it.each([
    [{ offline: true, autoEnabled: true, interval: "12" }, "Offline", "Never", "Paused (offline)"],
    [{ autoEnabled: false, interval: "12" }, "Manual", "Never", "On request"],
    [{ autoEnabled: true, interval: "manual" }, "Manual", "Never", "On request"],
    [{ autoEnabled: true, interval: "24" }, "Scheduled", "Never", "When due"],
    [
      { autoEnabled: true, interval: "24", lastSuccessAt: success },
      "Scheduled",
      new Date(success).toLocaleString(),
      new Date(success + 24 * 3_600_000).toLocaleString(),
    ],
  ] as [Partial<SyncSchedulerSettings>, string, string, string][])(
    "%o shows %s, last %s, next %s",
    (settings, state, last, next) => {
      updateSyncScheduler(settings);
      render(<MarketSyncFooter />);
      const block = screen.getByLabelText("Market sync status");
      expect(block.querySelector("h2")?.textContent).toBe(`Market Sync ${state}`);
      expect([...block.querySelectorAll("dd")].map((cell) => cell.textContent)).toEqual([last, next]);
    },
  );

  it("re-reads on every sync state change", () => {
    render(<MarketSyncFooter />);
    expect(screen.getByText("Manual")).toBeTruthy();
    act(() => void updateSyncScheduler({ offline: true }));
    expect(screen.getByText("Offline")).toBeTruthy();
    // A change that leaves every shown field alone, then one of a single field.
    act(() => void updateSyncScheduler({ lastAttemptAt: success }));
    expect(screen.getByText("Never")).toBeTruthy();
    act(() => void updateSyncScheduler({ lastSuccessAt: success }));
    expect(screen.getByText(new Date(success).toLocaleString())).toBeTruthy();
  });
});
