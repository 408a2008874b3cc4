import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { defaultProjectState } from "../projectDocument";
import { installFakeProjectBackEnd, type FakeProjectBackEnd } from "../testing/fakeProjectBackEnd";
import { deferred, removeFakeShell, settle } from "../testing/fakeShell";
import { formatWeiAsEther, interpretWalletRecord, walletButtons } from "./walletImportChoices";

const evmAddress = "0xAbCdEf0123456789abcdef0123456789ABCDEF01";
const contract = "0x00000000000000000000000000000000000000cc";

describe("wallet choices and records", () => {
  it("offers each chain its wallets with their commands", () => {
    expect(walletButtons("bsc").map((button) => [button.label, button.command, button.args])).toEqual([
      ["Import from Trust Wallet", "start_dravenko_wallet_import", { provider: "trust", blockchain: "evm", chainId: 56 }],
      ["Import from MetaMask", "start_metamask_import", { chainId: 56 }],
      ["Import from Coinbase Wallet", "start_dravenko_wallet_import", { provider: "coinbase", blockchain: "evm", chainId: 56 }],
    ]);
    expect(walletButtons("ronin")[0]).toMatchObject({ label: "Import from Ronin Wallet", status: "Opening Chrome with Ronin Wallet for Ronin..." });
    expect(walletButtons("stacks")[0]).toMatchObject({ command: "start_wallet_import", args: { stacks: true } });
    expect(walletButtons("solana").map((button) => button.status)).toEqual([
      "Opening Chrome with Phantom for Solana...",
      "Opening Chrome with Trust Wallet for Solana...",
      "Opening Chrome with Coinbase Wallet for Solana...",
    ]);
  });

  it("reads records by their first matching rule", () => {
    const evm = (fields: Record<string, unknown>) => ({ schema: "vorlix-metamask-import", version: 1, walletAddress: evmAddress, ...fields });
    expect(interpretWalletRecord(evm({ chainId: 56, blockchain: "ethereum" }))).toEqual({
      kind: "invalid",
      message: "Invalid wallet response for the selected network.",
    });
    expect(interpretWalletRecord(evm({ chainId: 56, blockchain: "bsc" }))).toMatchObject({ kind: "evm", wallet: "MetaMask", network: { key: "bsc" } });
    const trustSolana = {
      schema: "vorlix-trust-wallet-import", version: 1, blockchain: "solana", network: "mainnet-beta",
      walletAddress: "So11111111111111111111111111111111111111112", exportedAt: 1,
    };
    expect(interpretWalletRecord(trustSolana)).toMatchObject({ kind: "solana", wallet: "Trust Wallet" });
    expect(interpretWalletRecord({ ...trustSolana, blockchain: "ethereum", chainId: 8453, walletAddress: evmAddress })).toMatchObject({ kind: "evm", wallet: "Trust Wallet" });
    expect(interpretWalletRecord({ schema: "vorlix-tronlink-import" })).toEqual({ kind: "ignored" });
    expect(interpretWalletRecord({ schema: "vorlix-stacks-import", version: 1, blockchain: "stacks", walletAddress: "SPX" })).toEqual({
      kind: "invalid",
      message: "Invalid Stacks wallet response.",
    });
    expect(interpretWalletRecord(null)).toEqual({ kind: "invalid", message: "Not a supported Xverse wallet response." });
  });

  it("shows wei as ether", () => {
    expect(formatWeiAsEther((1_500_000_000_000_000_000n).toString(16))).toBe("1.5");
    expect(formatWeiAsEther("0")).toBe("0");
    expect(formatWeiAsEther("1")).toBe("0.000000000000000001");
  });
});

describe("the dialog", () => {
  let backEnd: FakeProjectBackEnd;

  beforeEach(async () => {
    vi.resetModules();
    localStorage.clear();
    backEnd = installFakeProjectBackEnd();
    backEnd.document = JSON.stringify(defaultProjectState());
    await (await import("../zantroState")).loadProjectState();
    backEnd.shell
      .on("start_metamask_import", () => "Chrome opened. Approve the read-only MetaMask connection.")
      .on("chain_api_keys_load", () => ({ "evmApiKeys.base": "base-key" }))
      .on("load_evm_nft_page", () => ({
        ownedNfts: [{ contract: { address: contract, name: "Coll" }, tokenId: "1", tokenType: "ERC721", name: "One" }],
      }));
  });
  afterEach(() => {
    cleanup();
    removeFakeShell();
  });

  it("connects Base through MetaMask, loads NFTs and imports the chosen one", async () => {
    const { WalletImportDialog } = await import("./WalletImportDialog");
    const state = await import("../zantroState");
    render(<WalletImportDialog onClose={() => {}} />);
    fireEvent.click(screen.getByRole("button", { name: /Base/ }));
    fireEvent.click(screen.getByRole("button", { name: "Import from MetaMask" }));
    await screen.findByText("Chrome opened. Approve the read-only MetaMask connection.");
    expect(backEnd.shell.callsOf("start_metamask_import")[0].args).toEqual({ chainId: 8453 });
    // Chain buttons wait with the start.
    expect((screen.getByRole("button", { name: /Optimism/ }) as HTMLButtonElement).disabled).toBe(true);

    await waitFor(() => expect(backEnd.shell.listenerCount("vorlix-wallet-import")).toBe(1));
    act(() =>
      backEnd.shell.emit("vorlix-wallet-import", {
        schema: "vorlix-metamask-import", version: 1, blockchain: "ethereum", chainId: 8453, walletAddress: evmAddress,
      }),
    );
    await screen.findByText("Base wallet connected.");
    fireEvent.click(screen.getByRole("button", { name: "Load NFTs" }));
    await screen.findByText("Base inventory loaded: 1 NFTs.");
    fireEvent.click(screen.getByRole("checkbox", { name: "Select One" }));
    fireEvent.click(screen.getByRole("button", { name: "Import 1 Selected NFTs to Zantro" }));
    await screen.findByText(/^1 Base NFTs added, 0 refreshed, 0 ownership conflicts skipped\./);
    const project = state.getProjectState();
    expect(project.sources.map((source) => source.id)).toEqual([`base:8453:${evmAddress.toLowerCase()}`]);
    expect(Object.keys(project.items)).toEqual([`base:8453:${contract}:1`]);
  });

  it("keeps the wallet's record when it arrives before the start's own reply", async () => {
    const started = deferred<string>();
    backEnd.shell.on("start_metamask_import", () => started.promise);
    const { WalletImportDialog } = await import("./WalletImportDialog");
    render(<WalletImportDialog onClose={() => {}} />);
    fireEvent.click(screen.getByRole("button", { name: /Base/ }));
    fireEvent.click(screen.getByRole("button", { name: "Import from MetaMask" }));
    await waitFor(() => expect(backEnd.shell.callsOf("start_metamask_import")).toHaveLength(1));
    await waitFor(() => expect(backEnd.shell.listenerCount("vorlix-wallet-import")).toBe(1));
    act(() =>
      backEnd.shell.emit("vorlix-wallet-import", {
        schema: "vorlix-metamask-import", version: 1, blockchain: "ethereum", chainId: 8453, walletAddress: evmAddress,
      }),
    );
    await screen.findByText("Base wallet connected.");
    await act(async () => {
      started.resolve("Chrome opened. Approve the read-only MetaMask connection.");
      await settle();
    });
    expect(screen.getByText("Base wallet connected.")).toBeTruthy();
    expect(screen.queryByText("Chrome opened. Approve the read-only MetaMask connection.")).toBeNull();
    expect((screen.getByRole("button", { name: "Load NFTs" }) as HTMLButtonElement).disabled).toBe(false);
  });

  it("shows a failed start and stops waiting", async () => {
    backEnd.shell.on("start_wallet_import", () => {
      throw "Google Chrome was not found.";
    });
    const { WalletImportDialog } = await import("./WalletImportDialog");
    render(<WalletImportDialog onClose={() => {}} />);
    fireEvent.click(screen.getByRole("button", { name: "Import from Xverse" }));
    expect((await screen.findByRole("alert")).textContent).toBe("Google Chrome was not found.");
    expect((screen.getByRole("button", { name: /Solana/ }) as HTMLButtonElement).disabled).toBe(false);
  });

  it("stops waiting when the bridge's Chrome fails, even before the start's own reply", async () => {
    const { deferred } = await import("../testing/fakeShell");
    const reply = deferred<string>();
    backEnd.shell.on("start_metamask_import", () => reply.promise);
    const { WalletImportDialog } = await import("./WalletImportDialog");
    render(<WalletImportDialog onClose={() => {}} />);
    fireEvent.click(screen.getByRole("button", { name: /Ethereum/ }));
    fireEvent.click(screen.getByRole("button", { name: "Import from MetaMask" }));
    await waitFor(() => expect(backEnd.shell.listenerCount("vorlix-wallet-import-failed")).toBe(1));
    act(() => backEnd.shell.emit("vorlix-wallet-import-failed", { message: "Failed to launch Chrome: exit status 1: no sandbox" }));
    expect((await screen.findByRole("alert")).textContent).toBe("Failed to launch Chrome: exit status 1: no sandbox");
    await act(async () => reply.resolve("Chrome opened. Approve the MetaMask connection."));
    expect(screen.queryByText("Chrome opened. Approve the MetaMask connection.")).toBeNull();
    expect((screen.getByRole("button", { name: "Import from MetaMask" }) as HTMLButtonElement).disabled).toBe(false);
    expect((screen.getByRole("button", { name: /Solana/ }) as HTMLButtonElement).disabled).toBe(false);
  });

  it("loads a Stacks inventory and imports an enriched holding", async () => {
    const stacksOwner = "SP2J6ZY48GV1EZ5V2V5RB9MP66SW86PYKKNRV9EJ7";
    const identifier = "SP000000000000000000002Q6VF78.bns::names";
    backEnd.shell.on("chain_api_endpoints", () => ({ hiro: "http://127.0.0.1:2", "ipfs-gateway": "http://127.0.0.1:3" }));
    vi.stubGlobal(
      "fetch",
      vi.fn(async (input: string | URL) => {
        const url = String(input);
        if (url.includes("/extended/v1/tokens/nft/holdings")) {
          return Response.json({ total: 2, results: [{ asset_identifier: identifier, value: { repr: "u7" } }, { asset_identifier: identifier, value: { repr: "u8" } }] });
        }
        if (url.endsWith("/metadata/v1/nft/SP000000000000000000002Q6VF78.bns/8")) {
          return Response.json({ token_uri: "https://meta/8.json", metadata: { name: "Eight", attributes: [{ trait_type: "Len", value: 5 }] } });
        }
        return new Response("", { status: 404 });
      }),
    );
    try {
      const { WalletImportDialog } = await import("./WalletImportDialog");
      const state = await import("../zantroState");
      render(<WalletImportDialog onClose={() => {}} />);
      // The dialog and the Bitcoin address panel of the default chain.
      await waitFor(() => expect(backEnd.shell.listenerCount("vorlix-wallet-import")).toBe(2));
      act(() => backEnd.shell.emit("vorlix-wallet-import", { schema: "vorlix-stacks-import", version: 1, blockchain: "stacks", walletAddress: stacksOwner }));
      await screen.findByText("Stacks wallet connected.");
      screen.getByText("Wallet connected. Load NFTs using Hiro.");
      fireEvent.click(screen.getByRole("button", { name: "Load NFTs" }));
      await screen.findByText("Stacks inventory loaded: 2 NFTs.");
      screen.getByText("0 NFTs selected for import.");
      fireEvent.click(screen.getByRole("checkbox", { name: "Select names #8" }));
      fireEvent.click(screen.getByRole("button", { name: "Import 1 Selected NFTs to Zantro" }));
      await screen.findByText(/^1 Stacks NFTs added, 0 refreshed, 0 ownership conflicts skipped\. 1 images could not be cached\./);
      const project = state.getProjectState();
      expect(project.sources.map((source) => [source.id, source.label])).toEqual([[`stacks:${stacksOwner}`, "Xverse Stacks"]]);
      expect(project.items[`stacks:${identifier}:u8`]).toMatchObject({
        chain: "stacks", label: "Eight", tokenStandard: "Stacks NFT", metadataUri: "https://meta/8.json", traits: [{ type: "Len", value: 5 }],
      });
    } finally {
      vi.unstubAllGlobals();
    }
  });
});
