import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { defaultProjectState } from "../projectDocument";
import { installFakeProjectBackEnd, type FakeProjectBackEnd } from "../testing/fakeProjectBackEnd";
import { deferred, removeFakeShell } from "../testing/fakeShell";
import { openWalletImportEvent } from "../menu/workspaceEvents";
import {
  registerWalletBridgeController,
  resetWalletBridgeControlForTests,
  runWalletBridgeAction,
} from "./walletBridgeControl";

const evmAddress = "0xAbCdEf0123456789abcdef0123456789ABCDEF01";
const contract = "0x00000000000000000000000000000000000000cc";
const noCheck = () => {};

describe("Wallet Bridge control", () => {
  beforeEach(() => resetWalletBridgeControlForTests());
  afterEach(() => vi.useRealTimers());

  it("opens the dialog and gives up after five seconds without a registration", async () => {
    vi.useFakeTimers();
    const opened = vi.fn();
    window.addEventListener(openWalletImportEvent, opened);
    const run = runWalletBridgeAction("status", {}, noCheck);
    const settled = expect(run).rejects.toThrow("Wallet Bridge is not available in this workspace.");
    expect(opened).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(4_999);
    await vi.advanceTimersByTimeAsync(1);
    await settled;
    window.removeEventListener(openWalletImportEvent, opened);
  });

  it("wakes on a registration, serialises non-status actions and lets status through", async () => {
    vi.useFakeTimers();
    const slow = deferred<string>();
    const controller = vi.fn(async (action: string) => (action === "status" ? "status" : slow.promise));
    const first = runWalletBridgeAction("connect", { provider: "MetaMask" }, noCheck);
    await vi.advanceTimersByTimeAsync(1_000);
    registerWalletBridgeController(controller);
    await vi.advanceTimersByTimeAsync(0);
    await expect(runWalletBridgeAction("connect", {}, noCheck)).rejects.toThrow(
      "A Wallet Bridge operation is already running. Read status before retrying.",
    );
    await expect(runWalletBridgeAction("status", {}, noCheck)).resolves.toBe("status");
    slow.resolve("done");
    await expect(first).resolves.toBe("done");
    // The flag is cleared: the next action runs (the fake answers it with the settled promise).
    await expect(runWalletBridgeAction("disconnect", {}, noCheck)).resolves.toBe("done");
  });

  it("runs the caller's check after the controller and refuses a controller that left", async () => {
    const unregister = registerWalletBridgeController(async () => "ok");
    let calls = 0;
    const check = () => {
      calls += 1;
      if (calls === 3) throw new Error("stopped");
    };
    await expect(runWalletBridgeAction("status", {}, check)).rejects.toThrow("stopped");
    const other = registerWalletBridgeController(async () => "other");
    unregister(); // no longer current: nothing happens
    await expect(runWalletBridgeAction("status", {}, noCheck)).resolves.toBe("other");
    other();
  });
});

describe("the dialog's controller", () => {
  let backEnd: FakeProjectBackEnd;

  beforeEach(async () => {
    vi.resetModules();
    localStorage.clear();
    backEnd = installFakeProjectBackEnd();
    backEnd.document = JSON.stringify(defaultProjectState());
    await (await import("../zantroState")).loadProjectState();
    backEnd.shell
      .on("start_metamask_import", () => "Chrome opened.")
      .on("chain_api_keys_load", () => ({ "evmApiKeys.base": "base-key" }))
      .on("load_evm_nft_page", () => ({
        ownedNfts: [1, 2, 3].map((n) => ({ contract: { address: contract }, tokenId: String(n), tokenType: "ERC721", name: `N${n}` })),
      }));
  });
  afterEach(() => {
    cleanup();
    removeFakeShell();
  });

  it("selects a chain, connects, loads, pages status and imports exactly the asked ids", async () => {
    const { WalletImportDialog } = await import("./WalletImportDialog");
    const control = await import("./walletBridgeControl");
    const state = await import("../zantroState");
    render(<WalletImportDialog onClose={() => {}} />);
    const run = async (action: string, parameters: Record<string, unknown> = {}) => {
      const result = control.runWalletBridgeAction(action, parameters, noCheck);
      result.catch(() => {});
      await act(async () => {
        await result.catch(() => {});
      });
      return result;
    };

    await expect(run("select_chain", { chain: "tron" })).rejects.toThrow("Use a supported Wallet Bridge chain.");
    expect(await run("select_chain", { chain: "base" })).toMatchObject({ completed: true, chain: "base", nextAction: "connect" });
    expect(screen.getByRole("button", { name: /Base/ }).getAttribute("aria-pressed")).toBe("true");
    await expect(run("connect", { provider: "Phantom" })).rejects.toThrow("Choose a supported EVM provider.");
    expect(await run("connect", { provider: "MetaMask" })).toMatchObject({ completed: false, pending: true });
    expect(backEnd.shell.callsOf("start_metamask_import")[0].args).toEqual({ chainId: 8453 });
    expect(await run("status")).toMatchObject({
      busy: true,
      needsUserAction: "Approve the wallet connection in your own wallet; Zantro AI cannot approve it for you.",
    });
    expect(await run("load_inventory")).toMatchObject({ completed: false, busy: true });

    await waitFor(() => expect(backEnd.shell.listenerCount("vorlix-wallet-import")).toBeGreaterThan(0));
    act(() =>
      backEnd.shell.emit("vorlix-wallet-import", {
        schema: "vorlix-metamask-import", version: 1, blockchain: "ethereum", chainId: 8453, walletAddress: evmAddress,
      }),
    );
    await screen.findByText("Base wallet connected.");
    await expect(run("connect", { provider: "MetaMask" })).rejects.toThrow(/A wallet is already connected/);
    expect(await run("load_inventory")).toMatchObject({ nextAction: "status" });
    await screen.findByText("Base inventory loaded: 3 NFTs.");

    const ids = [1, 2, 3].map((n) => `base:8453:${contract}:${n}`);
    expect(await run("status", { offset: 1, limit: 1 })).toMatchObject({
      address: evmAddress, total: 3, inventoryLoaded: true, error: false, items: [{ id: ids[1], name: "N2", mime: null }], nextOffset: 2,
    });
    await expect(run("status", { limit: 101 })).rejects.toThrow("Use an offset >= 0 and a limit of 1–100.");

    const badIds = "Use 1–100 exact, unique IDs from the loaded inventory; paginate status before selecting.";
    await expect(run("import", { address: evmAddress.toLowerCase(), itemIds: [ids[0]] })).rejects.toThrow(/exact connected address/);
    await expect(run("import", { address: evmAddress, itemIds: [ids[0], ids[0]] })).rejects.toThrow(badIds);
    await expect(run("import", { address: evmAddress, itemIds: ["base:8453:unknown:1"] })).rejects.toThrow(badIds);
    await expect(run("import", { address: evmAddress, itemIds: Array.from({ length: 101 }, (_, n) => `x${n}`) })).rejects.toThrow(badIds);
    expect(Object.keys(state.getProjectState().items)).toEqual([]);

    const receipt = await run("import", { address: evmAddress, itemIds: [ids[0], ids[2]] });
    expect(receipt).toEqual({
      complete: true,
      receipt: { imported: true, added: 2, refreshed: 0, conflicts: 0, imageFailures: 2 },
      importedIds: [ids[0], ids[2]],
      remainingIds: [],
      sourceId: `base:8453:${evmAddress.toLowerCase()}`,
      note: "Verified local Explorer inventory. This is not an on-chain transfer or wallet signature.",
    });
    expect(Object.keys(state.getProjectState().items).sort()).toEqual([ids[0], ids[2]]);

    expect(await run("disconnect")).toEqual({ completed: true, connected: false, note: "Local import connection cleared; no wallet transaction." });
    expect(await run("status")).toMatchObject({ address: null, total: 0 });
    await expect(run("dance")).rejects.toThrow("Unknown Wallet Bridge action.");
  });
});
