import { describe, expect, it } from "vitest";
import { formatFiat, pickerCandidates, readAmount, tileLayout } from "./calculatorModel";

describe("calculator rules", () => {
  it.each([
    ["", 0],
    ["  ", 0],
    ["1,5", 1.5],
    ["2e3", 2000],
    [" 0.25 ", 0.25],
    ["-1", null],
    ["abc", null],
    ["1,5,0", null],
    ["1e999", null],
  ])("reads %j as %s", (text, value) => {
    expect(readAmount(text)).toBe(value);
  });

  it.each([
    [null, "eur", "—"],
    [1234.567, "usd", "$1,234.57"],
    [0.004, "eur", "€0.004"],
    [0.00412345, "usd", "$0.00412"],
    [0.0000004, "eur", "€4E-7"],
  ] as const)("shows %s %s as %s", (value, fiat, shown) => {
    expect(formatFiat(value, fiat)).toBe(shown);
  });

  it.each([
    ["docked, 100 high, six coins, two columns wide", 212, 100, 6, true, { compact: true, tileHeight: 32, columns: 3, singleLine: false }],
    ["docked, 20 high", 212, 20, 6, true, { compact: true, tileHeight: 20, columns: 6, singleLine: true }],
    ["floating and tall", 440, 400, 6, false, { compact: false, tileHeight: 32, columns: 4, singleLine: false }],
    ["narrower than a tile", 80, 400, 3, false, { compact: false, tileHeight: 32, columns: 1, singleLine: false }],
    ["never more columns than coins", 1000, 400, 2, false, { compact: false, tileHeight: 32, columns: 2, singleLine: false }],
  ])("%s", (_, width, height, coins, docked, layout) => {
    expect(tileLayout(width, height, coins, docked)).toEqual(layout);
  });

  it("puts exact matches first and leaves out the rest", () => {
    const catalog = [
      { id: "wrapped-solana", symbol: "WSOL", name: "Wrapped Solana" },
      { id: "sol", symbol: "SOL", name: "Sol token" },
      { id: "bitcoin", symbol: "BTC", name: "Bitcoin" },
    ];
    const ids = pickerCandidates({ active: [], extra: [], catalog, search: " SOL ", custom: false }).map((coin) => coin.id);
    expect(ids).toEqual(["solana", "sol", "wrapped-solana"]);
    const plain = pickerCandidates({ active: [{ id: "x-coin", symbol: "X", name: "x" }], extra: [{ id: "rated", symbol: "R", name: "r" }], catalog: null, search: "", custom: false });
    expect(plain[0].id).toBe("x-coin");
    expect(plain.some((coin) => coin.id === "rated")).toBe(false);
  });
});
