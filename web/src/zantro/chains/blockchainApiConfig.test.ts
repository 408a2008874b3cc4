import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installFakeShell, removeFakeShell, type FakeShell } from "../testing/fakeShell";
import {
  blockchainApiSettingsChangedEvent,
  blockchainApiSettingsKey,
  defaultBlockchainApiConfig,
  readBlockchainApiConfig,
  saveBlockchainApiConfig,
} from "./blockchainApiConfig";

let shell: FakeShell;
let sealed: Record<string, string>;

beforeEach(() => {
  localStorage.clear();
  sealed = {};
  shell = installFakeShell({
    chain_api_keys_load: () => ({ ...sealed }),
    chain_api_keys_save: (args) => {
      sealed = Object.fromEntries(
        Object.entries(args.keys as Record<string, string>).filter(([, key]) => key !== ""),
      );
      return null;
    },
  });
});
afterEach(() => removeFakeShell());

describe("chain API settings storage", () => {
  it("keeps keys out of page storage and reads them back from the sealed store", async () => {
    const config = defaultBlockchainApiConfig();
    config.ethereum = { provider: "custom", apiKey: "custom-key", endpoint: "https://nft.example.com" };
    config.evmApiKeys.polygon = "poly-key";
    config.moralisApiKeys.bsc = "bsc-moralis";
    config.tronApiKey = "tron-key";
    let changes = 0;
    window.addEventListener(blockchainApiSettingsChangedEvent, () => (changes += 1));

    await saveBlockchainApiConfig(config);
    expect(changes).toBe(1);
    const plain = localStorage.getItem(blockchainApiSettingsKey) ?? "";
    expect(plain).not.toMatch(/custom-key|poly-key|bsc-moralis|tron-key/);
    expect(JSON.parse(plain)).toEqual({
      ethereum: { provider: "custom", endpoint: "https://nft.example.com" },
      solana: { provider: "helius", endpoint: "" },
    });
    expect(sealed).toMatchObject({
      "ethereum.apiKey": "custom-key",
      "evmApiKeys.polygon": "poly-key",
      "moralisApiKeys.bsc": "bsc-moralis",
      tronApiKey: "tron-key",
    });
    const read = await readBlockchainApiConfig();
    expect(read.ethereum.apiKey).toBe("custom-key");
    expect(read.evmApiKeys.polygon).toBe("poly-key");
    expect(read.moralisApiKeys.bsc).toBe("bsc-moralis");
    expect(read.tronApiKey).toBe("tron-key");
  });

  it("moves keys an older version left in page storage on the next save", async () => {
    localStorage.setItem(
      blockchainApiSettingsKey,
      JSON.stringify({ ethereum: { provider: "alchemy", apiKey: "old-alchemy" }, tronApiKey: "old-tron" }),
    );
    const read = await readBlockchainApiConfig();
    expect(read.ethereum.apiKey).toBe("old-alchemy");
    expect(read.evmSharedKeys.alchemy).toBe("old-alchemy");
    await saveBlockchainApiConfig(read);
    expect(localStorage.getItem(blockchainApiSettingsKey)).not.toContain("old-");
    expect(sealed.tronApiKey).toBe("old-tron");
    expect((await readBlockchainApiConfig()).ethereum.apiKey).toBe("old-alchemy");
  });

  it("refuses a bad custom endpoint and stores nothing", async () => {
    const config = defaultBlockchainApiConfig();
    config.solana = { provider: "custom", apiKey: "", endpoint: "http://192.168.1.5/rpc" };
    await expect(saveBlockchainApiConfig(config)).rejects.toThrow("Custom API endpoint must use HTTPS.");
    expect(shell.callsOf("chain_api_keys_save")).toHaveLength(0);
    expect(localStorage.getItem(blockchainApiSettingsKey)).toBeNull();
  });

  it("reads the plain settings when the sealed store fails", async () => {
    shell.on("chain_api_keys_load", () => {
      throw "Stored chain API keys are unreadable";
    });
    localStorage.setItem(blockchainApiSettingsKey, JSON.stringify({ solana: { provider: "custom", endpoint: "x" } }));
    expect((await readBlockchainApiConfig()).solana).toEqual({ provider: "custom", apiKey: "", endpoint: "x" });
  });
});
