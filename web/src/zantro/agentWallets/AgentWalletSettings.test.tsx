import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, expect, it } from "vitest";
import { deferred, installFakeShell, removeFakeShell, settle, type FakeShell } from "../testing/fakeShell";
import { openWalletCreation, resetAgentWalletsForTests } from "./agentWallets";
import { AgentWalletSettings } from "./AgentWalletSettings";
import { AgentWalletTool } from "./AgentWalletTool";
import type { AgentWallet } from "./walletPresentation";

const stuck: AgentWallet = {
  id: "6f1c3a8e-2b4d-4e5f-9a1b-2c3d4e5f6a7b",
  name: "Zantro Agent",
  provider: "xverse",
  network: "bitcoin-mainnet",
  createdAt: 1,
  status: "initializing",
  paymentAddress: null,
  ordinalsAddress: null,
  balance: null,
  balanceUpdatedAt: null,
  notice: "Setup is incomplete. Use Retry setup to recover this wallet.",
};

let shell: FakeShell;
beforeEach(() => {
  resetAgentWalletsForTests();
  shell = installFakeShell({ zantro_agent_wallets_list: () => [] });
});
afterEach(() => {
  cleanup();
  removeFakeShell();
});

it("creates a wallet through the provider and name views, and keeps a failed one in the list", async () => {
  render(<AgentWalletSettings />);
  await act(() => settle());
  expect(screen.getByText("No Agent Wallets yet. Create a wallet to get started.")).toBeTruthy();
  await act(async () => fireEvent.click(screen.getByRole("button", { name: "Create Wallet" })));
  expect(screen.getByRole("heading", { name: "Choose a wallet" })).toBeTruthy();
  await act(async () => fireEvent.click(screen.getByRole("button", { name: /^Xverse/ })));
  const field = screen.getByRole("textbox", { name: "Wallet name" }) as HTMLInputElement;
  expect(field.value).toBe("Zantro Agent");
  expect(field.maxLength).toBe(80);
  await act(async () => fireEvent.change(field, { target: { value: "   " } }));
  expect((screen.getByRole("button", { name: "Create Wallet" }) as HTMLButtonElement).disabled).toBe(true);
  await act(async () => fireEvent.change(field, { target: { value: "  Zantro Agent " } }));

  const created = deferred<AgentWallet>();
  shell.on("zantro_agent_wallet_create", () => created.promise);
  await act(async () => fireEvent.click(screen.getByRole("button", { name: "Create Wallet" })));
  expect(screen.getByRole("button", { name: "Preparing wallet…" })).toBeTruthy();
  expect(screen.getByRole("status").textContent).toBe("First-time wallet setup can take a few minutes. Keep Zantro open.");
  expect(shell.callsOf("zantro_agent_wallet_create")[0].args).toEqual({ name: "Zantro Agent" });

  const timedOut =
    "Xverse create: Wallet operation timed out. Existing wallet data was kept; use Retry setup instead of creating another wallet.";
  shell.on("zantro_agent_wallets_list", () => [stuck]);
  await act(async () => {
    created.reject(timedOut);
    await settle();
  });
  expect(screen.getByRole("alert").textContent).toBe(timedOut);
  expect(screen.getByRole("textbox", { name: "Wallet name" })).toBeTruthy();
  await act(async () => fireEvent.click(screen.getByRole("button", { name: "Back" })));
  await act(async () => fireEvent.click(screen.getByRole("button", { name: "Back" })));
  expect(screen.getByText(/Setup incomplete/)).toBeTruthy();
  expect(screen.getByText("No address available yet")).toBeTruthy();
});

it("opens on the provider choice when creation was asked for elsewhere", async () => {
  const opened: unknown[] = [];
  const onOpen = (event: Event) => opened.push((event as CustomEvent).detail);
  window.addEventListener("zantro:open-workspace-panel", onOpen);
  openWalletCreation();
  window.removeEventListener("zantro:open-workspace-panel", onOpen);
  expect(opened).toEqual(["tool-gateway"]);
  render(<AgentWalletSettings />);
  expect(screen.getByRole("heading", { name: "Choose a wallet" })).toBeTruthy();
});

it("the panel offers Retry setup for an unfinished wallet and shows its receive view once ready", async () => {
  shell.on("zantro_agent_wallets_list", () => [stuck]);
  render(<AgentWalletTool />);
  await act(() => settle());
  expect((screen.getByRole("button", { name: "Receive" }) as HTMLButtonElement).disabled).toBe(true);
  await act(async () => fireEvent.click(screen.getByRole("button", { name: "Complete setup" })));
  const ready: AgentWallet = {
    ...stuck,
    status: "ready",
    paymentAddress: "bc1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyu",
    ordinalsAddress: "bc1p5cyxnuxmeuwuvkwfem96lqzszd02n6xdcjrs20cac6yqjjwudpxqkedrcr",
    balance: { native: { confirmed: 1234, unconfirmed: 5 }, taproot: { confirmed: 0, unconfirmed: 0 } },
    balanceUpdatedAt: 2,
  };
  shell.on("zantro_agent_wallet_refresh", () => ready);
  shell.on("zantro_agent_wallets_list", () => [ready]);
  await act(async () => {
    fireEvent.click(screen.getByRole("button", { name: "Retry setup" }));
    await settle();
  });
  expect(shell.callsOf("zantro_agent_wallet_refresh")[0].args).toEqual({ id: stuck.id });
  await act(async () => fireEvent.click(screen.getByRole("button", { name: "Wallet settings" })));
  expect(screen.getByText("0.00001234 BTC")).toBeTruthy();
  expect(screen.getByText("0.00000005 BTC pending")).toBeTruthy();
  await act(async () => {
    fireEvent.click(screen.getByRole("button", { name: "Receive" }));
    await settle(50);
  });
  expect(screen.getByText("Bitcoin Mainnet")).toBeTruthy();
  expect(await screen.findByRole("img", { name: "Wallet receive address QR code" })).toBeTruthy();
});
