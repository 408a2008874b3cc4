import { describe, expect, it } from "vitest";
import { defaultBlockchainApiConfig, normalizeBlockchainApiConfig, customEndpointProblem } from "./blockchainApiConfig";
import { changeEvmProviderRecord, evmApiKey, evmNftProvider } from "./evmApiRouting";

function config(patch: (c: ReturnType<typeof defaultBlockchainApiConfig>) => void) {
  const c = defaultBlockchainApiConfig();
  patch(c);
  return c;
}

describe("reading the chain API settings", () => {
  it("gives the defaults for anything that is not a record", () => {
    for (const stored of [null, [], "x", 5]) {
      expect(normalizeBlockchainApiConfig(stored)).toEqual(defaultBlockchainApiConfig());
    }
  });

  it("keeps only allowed providers and string fields", () => {
    const read = normalizeBlockchainApiConfig({
      ethereum: { provider: "infura", apiKey: 5, endpoint: "https://x" },
      solana: { provider: "quicknode", apiKey: "s" },
      moralisApiKeys: { base: "m", polygon: 3 },
      evmApiKeys: { cronos: "c", base: 1 },
      baseApiKey: "old-base",
      tronApiKey: null,
    });
    expect(read.ethereum).toEqual({ provider: "alchemy", apiKey: "", endpoint: "https://x" });
    expect(read.solana).toEqual({ provider: "helius", apiKey: "s", endpoint: "" });
    expect(read.moralisApiKeys).toEqual({ base: "m" });
    expect(read.evmApiKeys.cronos).toBe("c");
    expect(read.evmApiKeys.base).toBe("old-base");
    expect(read.tronApiKey).toBe("");
  });

  it("takes an older record's EVM key as that provider's shared key", () => {
    const read = normalizeBlockchainApiConfig({ ethereum: { provider: "moralis", apiKey: "mk" } });
    expect(read.evmSharedKeys).toEqual({ alchemy: "", moralis: "mk", custom: "" });
  });
});

describe("EVM routing", () => {
  it("routes by provider and falls back key by key", () => {
    const alchemy = config((c) => {
      c.ethereum.apiKey = " evm ";
      c.evmApiKeys.base = " base ";
      c.evmSharedKeys.moralis = " shared-moralis ";
      c.evmApiKeys.ronin = "";
    });
    expect([evmNftProvider("base", alchemy), evmApiKey("base", alchemy)]).toEqual(["alchemy", "base"]);
    expect([evmNftProvider("polygon", alchemy), evmApiKey("polygon", alchemy)]).toEqual(["alchemy", "evm"]);
    expect([evmNftProvider("ronin", alchemy), evmApiKey("ronin", alchemy)]).toEqual(["moralis", "shared-moralis"]);
    expect(evmApiKey("ethereum", alchemy)).toBe("evm");

    const moralis = config((c) => {
      c.ethereum = { provider: "moralis", apiKey: " mk ", endpoint: "" };
      c.moralisApiKeys.polygon = " poly ";
      c.evmSharedKeys.alchemy = " shared-alchemy ";
    });
    expect([evmNftProvider("polygon", moralis), evmApiKey("polygon", moralis)]).toEqual(["moralis", "poly"]);
    expect([evmNftProvider("ethereum", moralis), evmApiKey("ethereum", moralis)]).toEqual(["moralis", "mk"]);
    // Robinhood Chain stays with Alchemy and its key, never the Moralis one.
    expect([evmNftProvider("robinhood", moralis), evmApiKey("robinhood", moralis)]).toEqual([
      "alchemy",
      "shared-alchemy",
    ]);
  });

  it("restores the key typed for a provider when switching back to it", () => {
    let c = config((c) => (c.ethereum.apiKey = "alchemy-typed"));
    c = changeEvmProviderRecord(c, { ...c.ethereum, provider: "moralis" });
    expect(c.ethereum.apiKey).toBe("");
    c = changeEvmProviderRecord(c, { ...c.ethereum, apiKey: "moralis-typed" });
    c = changeEvmProviderRecord(c, { ...c.ethereum, provider: "alchemy" });
    expect(c.ethereum.apiKey).toBe("alchemy-typed");
    expect(c.evmSharedKeys).toEqual({ alchemy: "alchemy-typed", moralis: "moralis-typed", custom: "" });
  });
});

describe("custom endpoints", () => {
  it.each([
    ["", "Custom API endpoint is required."],
    ["not a url", "Custom API endpoint must be a valid URL."],
    ["http://10.0.0.2/das", "Custom API endpoint must use HTTPS."],
    ["ftp://localhost/x", "Custom API endpoint must use HTTPS."],
    ["https://user:pw@rpc.example.com", "API credentials must not be embedded in the URL."],
    [" https://rpc.example.com ", null],
    ["http://127.0.0.1:8899", null],
    ["http://[::1]:8899", null],
  ])("%j → %j", (endpoint, problem) => {
    expect(customEndpointProblem(endpoint)).toBe(problem);
  });
});
