import { describe, expect, it } from "vitest";
import { bitcoinAddresses, bitcoinMainnetAddress } from "./bitcoinAddressImport";

const p2pkh = "1BvBMSEYstWetqTFn5Au4m4GFg7xJaNVN2";
const p2sh = "3J98t1WpEZ73CNmQviecrnyiWrnqRhWNLy";
const bech32 = "bc1qar0srrr7xfkvy5l643lydnw9re59gtzzwf5mdq";
const taproot = "bc1p5d7rjq7g6rdk2yhzks9smlaqtedr4dekq08ge8ztwac72sfr9rusxg3297";

describe("bitcoinMainnetAddress", () => {
  it("accepts mainnet addresses with valid checksums, bc1 in lower case", () => {
    expect(bitcoinMainnetAddress(` ${p2pkh} `)).toBe(p2pkh);
    expect(bitcoinMainnetAddress(p2sh)).toBe(p2sh);
    expect(bitcoinMainnetAddress(bech32.toUpperCase())).toBe(bech32);
    expect(bitcoinMainnetAddress(taproot)).toBe(taproot);
  });

  it.each([
    ["a broken checksum", "1BvBMSEYstWetqTFn5Au4m4GFg7xJaNVN3"],
    ["a test network address", "tb1qw508d6qejxtdg4y5r3zarvary0c5xw7kxpjzsx"],
    ["mixed-case bech32", "bc1qAr0srrr7xfkvy5l643lydnw9re59gtzzwf5mdq"],
    ["an empty text", ""],
  ])("refuses %s", (_what, address) => {
    expect(() => bitcoinMainnetAddress(address)).toThrow("Enter a valid Bitcoin Mainnet address.");
  });
});

describe("bitcoinAddresses", () => {
  it("keeps valid rows once each, in first-seen order", () => {
    expect(bitcoinAddresses([p2pkh, { address: bech32 }, "junk", p2pkh, { address: 5 }, null, bech32.toUpperCase()])).toEqual([
      p2pkh,
      bech32,
    ]);
    expect(bitcoinAddresses({ accounts: [p2sh] })).toEqual([p2sh]);
  });

  it("refuses answers that are not account lists or hold no valid address", () => {
    const notAccounts = "The wallet did not return Bitcoin accounts. Enter the public BTC address below.";
    expect(() => bitcoinAddresses(Array(21).fill(p2pkh))).toThrow(notAccounts);
    expect(() => bitcoinAddresses({ accounts: "x" })).toThrow(notAccounts);
    expect(() => bitcoinAddresses(null)).toThrow(notAccounts);
    expect(() => bitcoinAddresses(["x", { address: "y" }])).toThrow(
      "No valid Bitcoin Mainnet account returned. Enter the public BTC address below.",
    );
  });
});
