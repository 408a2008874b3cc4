import { describe, expect, it } from "vitest";
import { floorChart, floorChartGroups } from "./floorHistoryChart";
import type { FloorHistoryEntry } from "./marketDatabase";

const entry = (observedAt: number, amount: string | null, status: FloorHistoryEntry["status"] = "observed", currency = "ETH"): FloorHistoryEntry => ({
  provider: "opensea",
  observedAt,
  status,
  amount,
  currency,
});

describe("floor history chart", () => {
  it("draws one observation as a dot in the middle", () => {
    expect(floorChart([entry(5, "1.5")], "ETH")).toMatchObject({ points: [{ x: 300, y: 65 }], path: "M300,65" });
  });

  it("breaks the line at an entry that is no point and scales to the span", () => {
    const chart = floorChart(
      [entry(0, "1"), entry(50, null, "unavailable", ""), entry(100, "2"), entry(150, "0"), entry(200, "3", "observed", "BTC")],
      "ETH",
    )!;
    expect(chart.path).toBe("M12,118M300,12");
    expect([chart.low, chart.high, chart.start, chart.end]).toEqual([1, 2, 0, 200]);
    expect(floorChart([entry(0, "0")], "ETH")).toBeNull();
  });

  it("groups by provider and currency in order of appearance", () => {
    const groups = floorChartGroups([entry(1, "1"), { ...entry(2, "1", "observed", "SOL"), provider: "magic" }, entry(3, "1", "no_listings", "")]);
    expect(groups.map((group) => [group.provider, group.currencies])).toEqual([
      ["opensea", ["ETH"]],
      ["magic", ["SOL"]],
    ]);
  });
});
