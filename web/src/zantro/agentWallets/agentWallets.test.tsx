import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import jsQR from "jsqr";
import { PNG } from "pngjs";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { updateSyncScheduler } from "../market/syncScheduler";
import { deferred, installFakeShell, removeFakeShell, settle, type FakeShell } from "../testing/fakeShell";
import { readAiSettings, saveAiSettings } from "../assistant/aiSettingsStore";
// Loading the assistant's registry wires the wallet joints (grant check, settings page).
import "../assistant/zantroAgentTools";
import { loadAgentWallets, openWalletCreation, resetAgentWalletsForTests, selectAgentWallet } from "./agentWallets";
import { AgentWalletTool } from "./AgentWalletTool";
import { executeAgentWalletTool, setAgentWalletGrantCheck } from "./agentWalletTools";
import { checkReceiveAddress, evmChainBalances, formatBtc, type AgentWallet } from "./walletPresentation";
import { receiveQrCode } from "./WalletReceive";

const PAY = "bc1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyu";
const ORD = "bc1p5cyxnuxmeuwuvkwfem96lqzszd02n6xdcjrs20cac6yqjjwudpxqkedrcr";
const ID_A = "6f1c3a8e-2b4d-4e5f-9a1b-2c3d4e5f6a7b";
const ID_B = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";

function wallet(overrides: Partial<AgentWallet> = {}): AgentWallet {
  return {
    id: ID_A,
    name: "Alpha",
    provider: "xverse",
    network: "bitcoin-mainnet",
    createdAt: 1,
    status: "ready",
    paymentAddress: PAY,
    ordinalsAddress: ORD,
    balance: { native: { confirmed: 1234, unconfirmed: 0 }, taproot: { confirmed: 0, unconfirmed: 0 } },
    balanceUpdatedAt: 1_700_000_000,
    notice: "Balance updated. Inscription signing is available through AI Wallet in Inscribe.",
    ...overrides,
  };
}

let shell: FakeShell;
beforeEach(() => {
  resetAgentWalletsForTests();
  localStorage.clear();
  shell = installFakeShell();
});
afterEach(() => {
  cleanup();
  removeFakeShell();
  setAgentWalletGrantCheck(() => false);
});

describe("walletPresentation", () => {
  it("formats satoshis as bitcoins", () => {
    const cases: [unknown, string][] = [
      [1234, "0.00001234 BTC"],
      [100_000_000, "1 BTC"],
      [150_000_000, "1.5 BTC"],
      [0, "0 BTC"],
      [-250_000_000, "\u22122.5 BTC"],
      [1.5, "—"],
      [2 ** 53, "—"],
      ["12", "—"],
      [undefined, "—"],
    ];
    for (const [sats, text] of cases) expect(formatBtc(sats), String(sats)).toBe(text);
  });

  it("accepts only the wallet's own addresses in their chain's form", () => {
    expect(checkReceiveAddress(wallet(), ORD)).toBe(ORD);
    const cases: [AgentWallet, string, string][] = [
      [wallet(), "bc1qsomeoneelse0000000000000000", "Choose an address belonging to this wallet."],
      [wallet({ paymentAddress: "bc1qSHOUTING00000000000000000" }), "bc1qSHOUTING00000000000000000", "Invalid Bitcoin address."],
      [wallet({ paymentAddress: "bc1qshort" }), "bc1qshort", "Invalid Bitcoin address."],
      [wallet({ provider: "metamask", paymentAddress: "0x12" }), "0x12", "Invalid EVM address."],
      [wallet({ provider: "phantom", paymentAddress: "0OIl" + "1".repeat(30) }), "0OIl" + "1".repeat(30), "Invalid Solana address."],
    ];
    for (const [owner, address, message] of cases) expect(() => checkReceiveAddress(owner, address)).toThrow(message);
    const evm = `0x${"aB".repeat(20)}`;
    expect(checkReceiveAddress(wallet({ provider: "metamask", paymentAddress: evm }), evm)).toBe(evm);
  });

  it("gives MetaMask balances their network rows", () => {
    const tokens = [{ symbol: "ETH", amount: "0.5" }];
    expect(evmChainBalances(wallet())).toEqual([]);
    expect(evmChainBalances(wallet({ provider: "metamask", balance: { tokens } }))).toEqual([
      { chainId: "eip155:1", name: "Ethereum", tokens, status: "reported" },
    ]);
    expect(evmChainBalances(wallet({ provider: "metamask", balance: { tokens, chainId: "eip155:8453" } }))[0].chainId).toBe(
      "eip155:8453",
    );
    const chains = [{ chainId: "eip155:10", name: "Optimism", tokens: [], status: "unavailable" }];
    expect(evmChainBalances(wallet({ provider: "metamask", balance: { tokens, chains } }))).toBe(chains);
    expect(evmChainBalances(wallet({ provider: "metamask", balance: { chains } }))).toEqual([]);
  });

  it("draws a receive QR code that decodes back to the address", async () => {
    for (const address of [PAY, ORD]) {
      const url = await receiveQrCode(wallet(), address);
      expect(url.startsWith("data:image/png;base64,")).toBe(true);
      const png = PNG.sync.read(Buffer.from(url.slice("data:image/png;base64,".length), "base64"));
      expect(png.width).toBe(256);
      const decoded = jsQR(new Uint8ClampedArray(png.data), png.width, png.height);
      expect(decoded?.data).toBe(address);
    }
    await expect(receiveQrCode(wallet(), "bc1qnotmine00000000000000000")).rejects.toThrow(
      "Choose an address belonging to this wallet.",
    );
  });
});

describe("AgentWalletTool", () => {
  const mount = async (list: AgentWallet[]) => {
    shell.on("zantro_agent_wallets_list", () => list);
    render(<AgentWalletTool />);
    await act(() => settle());
  };

  it("marks cached amounts only when there are amounts", async () => {
    const cached = "Balance could not be refreshed. Any displayed amounts are cached.";
    await mount([wallet({ notice: cached }), wallet({ id: ID_B, name: "Beta", balance: null, notice: cached })]);
    expect(screen.getByText("Cached").getAttribute("title")).toBe(cached);
    expect(screen.getByText("0.00001234 BTC")).toBeTruthy();
    await act(async () => selectAgentWallet(ID_B));
    expect(screen.queryByText("Cached")).toBeNull();
    expect(screen.getAllByText("—").length).toBeGreaterThan(0);
  });

  it("disables the pager at its ends and falls back to the first wallet", async () => {
    selectAgentWallet("ffffffff-ffff-4fff-bfff-ffffffffffff");
    await mount([wallet(), wallet({ id: ID_B, name: "Beta" })]);
    const previous = screen.getByRole("button", { name: "Previous wallet" }) as HTMLButtonElement;
    const next = screen.getByRole("button", { name: "Next wallet" }) as HTMLButtonElement;
    expect((screen.getByRole("combobox", { name: "Select wallet" }) as HTMLSelectElement).value).toBe(ID_A);
    expect(previous.disabled).toBe(true);
    expect(next.disabled).toBe(false);
    await act(async () => fireEvent.click(next));
    expect(previous.disabled).toBe(false);
    expect(next.disabled).toBe(true);
    expect(screen.getByRole("option", { name: "2/2 · Beta" })).toBeTruthy();
    expect((screen.getByRole("button", { name: "Send" }) as HTMLButtonElement).disabled).toBe(true);
  });

  it("throws a late recovery answer away", async () => {
    const answers = [deferred<string>(), deferred<string>()];
    let asked = 0;
    shell.on("zantro_agent_wallet_backup", () => answers[asked++].promise);
    await mount([wallet(), wallet({ id: ID_B, name: "Beta" })]);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Wallet settings" })));
    const consent = () => screen.getByRole("checkbox", { name: "Show recovery words on this screen" });
    const show = () => screen.getByRole("button", { name: "Show Recovery Phrase" }) as HTMLButtonElement;
    expect(show().disabled).toBe(true);

    // Consent withdrawn while the answer is on its way.
    await act(async () => fireEvent.click(consent()));
    await act(async () => fireEvent.click(show()));
    await act(async () => fireEvent.click(consent()));
    await act(async () => {
      answers[0].resolve("abandon ".repeat(11) + "about");
      await settle();
    });
    await act(async () => fireEvent.click(consent()));
    expect(document.querySelector(".zantro-wallet-recovery")).toBeNull();

    // Another wallet chosen while the answer is on its way, then back.
    await act(async () => fireEvent.click(show()));
    expect(shell.callsOf("zantro_agent_wallet_backup").map((call) => call.args)).toEqual([{ id: ID_A }, { id: ID_A }]);
    await act(async () => selectAgentWallet(ID_B));
    await act(async () => {
      answers[1].resolve("legal winner thank year wave sausage worth useful legal winner thank yellow");
      await settle();
    });
    await act(async () => selectAgentWallet(ID_A));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Wallet settings" })));
    expect(document.querySelector(".zantro-wallet-recovery")).toBeNull();
    expect(screen.queryByText(/abandon|legal winner/)).toBeNull();
  });

  it("shows the phrase while its wallet is displayed", async () => {
    shell.on("zantro_agent_wallet_backup", () => "  legal winner thank\tyear ");
    await mount([wallet()]);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Wallet settings" })));
    await act(async () => fireEvent.click(screen.getByRole("checkbox", { name: "Show recovery words on this screen" })));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Show Recovery Phrase" })));
    await act(() => settle());
    expect(document.querySelector(".zantro-wallet-recovery")?.textContent).toBe("  legal winner thank\tyear ");
    await act(async () => fireEvent.click(screen.getByRole("checkbox", { name: "Show recovery words on this screen" })));
    expect(document.querySelector(".zantro-wallet-recovery")).toBeNull();
  });
});

describe("assistant wallet tools", () => {
  const granted = new Set<string>();
  const connection = { id: "model-a" };
  beforeEach(() => {
    granted.clear();
    setAgentWalletGrantCheck((given, toolId, access) => given === connection && granted.has(`${toolId}:${access}`));
  });
  const active = () => {};

  it("lists summaries with the grant checked before and after the command", async () => {
    await expect(executeAgentWalletTool("agent_wallet_list", {}, connection, active)).rejects.toThrow(
      "Enable Read Agent Wallets (read) in AI Settings → Permissions.",
    );
    expect(shell.calls).toEqual([]);
    granted.add("wallets.read:read");
    granted.add("inscription.create:write");
    shell.on("zantro_agent_wallets_list", () => [wallet(), wallet({ id: ID_B, provider: "phantom", status: "initializing" })]);
    const answer = (await executeAgentWalletTool("agent_wallet_list", {}, connection, active)) as {
      wallets: Record<string, unknown>[];
      note: string;
    };
    expect(answer.wallets[0]).toEqual({
      walletId: ID_A,
      name: "Alpha",
      provider: "xverse",
      network: "bitcoin-mainnet",
      status: "ready",
      paymentAddress: PAY,
      ordinalsAddress: ORD,
      agentSigningEnabled: true,
      signingCapabilities: ["inscription.create"],
    });
    expect(answer.wallets[1].agentSigningEnabled).toBe(false);
    expect(answer.wallets[1].signingCapabilities).toEqual([]);
    expect(answer.note).toMatch(/^Wallet creation and recovery backups are user-only\./);

    // Revoked while the command runs.
    const list = deferred<AgentWallet[]>();
    shell.on("zantro_agent_wallets_list", () => list.promise);
    const running = executeAgentWalletTool("agent_wallet_list", {}, connection, active);
    granted.delete("wallets.read:read");
    list.resolve([wallet()]);
    await expect(running).rejects.toThrow("Enable Read Agent Wallets (read) in AI Settings → Permissions.");
  });

  it("checks the arguments and the wallet id before any command", async () => {
    granted.add("wallets.read:read");
    granted.add("wallets.balance:read");
    const cases: [string, unknown, string][] = [
      ["agent_wallet_send", {}, "Unknown Agent Wallet tool."],
      ["agent_wallet_list", { walletId: ID_A }, "Invalid Agent Wallet arguments."],
      ["agent_wallet_list", [], "Invalid Agent Wallet arguments."],
      ["agent_wallet_balance", { walletId: ID_A, extra: 1 }, "Invalid Agent Wallet arguments."],
      ["agent_wallet_balance", {}, "Invalid Agent Wallet arguments."],
      ["agent_wallet_balance", { walletId: ID_A.toUpperCase() }, "Use an exact walletId returned by Read Agent Wallets."],
      ["agent_wallet_balance", { walletId: `{${ID_A}}` }, "Use an exact walletId returned by Read Agent Wallets."],
      ["agent_wallet_balance", { walletId: 5 }, "Use an exact walletId returned by Read Agent Wallets."],
    ];
    for (const [name, args, message] of cases) {
      await expect(executeAgentWalletTool(name, args, connection, active), name).rejects.toThrow(message);
    }
    updateSyncScheduler({ offline: true });
    await expect(executeAgentWalletTool("agent_wallet_balance", { walletId: ID_A }, connection, active)).rejects.toThrow(
      "Offline mode active: Market Bridge request blocked.",
    );
    expect(shell.calls).toEqual([]);
    // The request must still be running.
    await expect(
      executeAgentWalletTool("agent_wallet_list", {}, connection, () => {
        throw new Error("Request cancelled.");
      }),
    ).rejects.toThrow("Request cancelled.");
  });

  it("refreshes one balance and says whether it is fresh", async () => {
    granted.add("wallets.balance:read");
    const now = Math.floor(Date.now() / 1000);
    shell.on("zantro_agent_wallet_refresh", () => wallet({ balanceUpdatedAt: now + 1 }));
    const fresh = (await executeAgentWalletTool("agent_wallet_balance", { walletId: ID_A }, connection, active)) as Record<
      string,
      unknown
    >;
    expect(shell.callsOf("zantro_agent_wallet_refresh")).toEqual([{ name: "zantro_agent_wallet_refresh", args: { id: ID_A } }]);
    expect(fresh).toMatchObject({ walletId: ID_A, refreshed: true, units: "sats", agentSigningEnabled: false });
    expect(fresh.balance).toEqual(wallet().balance);

    const cached = "Balance could not be refreshed. Any displayed amounts are cached.";
    shell.on("zantro_agent_wallet_refresh", () => wallet({ balanceUpdatedAt: 1_600_000_000, notice: cached }));
    const stale = (await executeAgentWalletTool("agent_wallet_balance", { walletId: ID_A }, connection, active)) as Record<
      string,
      unknown
    >;
    expect(stale).toMatchObject({ refreshed: false, notice: cached, balanceUpdatedAt: 1_600_000_000 });
    shell.on("zantro_agent_wallet_refresh", () => wallet({ provider: "phantom", balanceUpdatedAt: null }));
    expect(await executeAgentWalletTool("agent_wallet_balance", { walletId: ID_A }, connection, active)).toMatchObject({
      refreshed: false,
      units: "token amounts",
    });
  });
});

it("shares one list request among callers", async () => {
  const list = deferred<AgentWallet[]>();
  shell.on("zantro_agent_wallets_list", () => list.promise);
  const first = loadAgentWallets();
  const second = loadAgentWallets();
  list.resolve([wallet()]);
  expect(await first).toEqual(await second);
  expect(shell.callsOf("zantro_agent_wallets_list").length).toBe(1);
});

it("is a valid workspace package that owns the Wallets page and the AI Wallet panel", async () => {
  const { packageContributions } = await import("../workspace/packageContributions");
  const { agentWalletsPackage } = await import("./agentWalletPanels");
  const combined = packageContributions([agentWalletsPackage]);
  expect(combined.panels.map((panel) => [panel.id, panel.title])).toEqual([["agent-wallets", "AI Wallet"]]);
  expect(combined.menus).toEqual([{ panelId: "agent-wallets", label: "AI Wallet", section: "zantro-ai-wallets" }]);
  expect(combined.settingsPages.map((page) => [page.id, page.label])).toEqual([["wallet", "Wallets"]]);
  expect(combined.toolDefinitions.map((tool) => [tool.id, tool.name, tool.access])).toEqual([
    ["wallets.read", "agent_wallet_list", "read"],
    ["wallets.balance", "agent_wallet_balance", "read"],
  ]);
});

describe("wallet creation from the panel", () => {
  it("turns the AI settings to the Wallets page from any other page", () => {
    saveAiSettings({ ...readAiSettings(), page: "permissions" });
    openWalletCreation();
    expect(readAiSettings().page).toBe("wallet");
  });
});
