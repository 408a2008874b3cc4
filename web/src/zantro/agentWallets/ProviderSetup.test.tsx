import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { deferred, installFakeShell, removeFakeShell, settle, type FakeShell } from "../testing/fakeShell";
import { resetAgentWalletsForTests, selectAgentWalletEvent, selectedAgentWalletId } from "./agentWallets";
import { MetaMaskSetup, type MetaMaskStatus } from "./MetaMaskSetup";
import { PhantomSetup } from "./PhantomSetup";
import type { AgentWallet } from "./walletPresentation";

const signedOut: MetaMaskStatus = { authenticated: false, initialized: false, walletMode: null, wallets: [] };
const address = "0xAbCdEf0123456789abcdef0123456789ABCDEF01";
const ready: MetaMaskStatus = {
  authenticated: true,
  initialized: true,
  walletMode: "server-wallet",
  wallets: [
    { address, name: "Trading", tradingMode: "guard" },
    { address: "0x0000000000000000000000000000000000000001", name: "Other", tradingMode: null },
  ],
};
const record = (provider: "metamask" | "phantom"): AgentWallet => ({
  id: "6f1c3a8e-2b4d-4e5f-9a1b-2c3d4e5f6a7b",
  name: provider === "phantom" ? "Phantom Agent" : "Trading",
  provider,
  network: provider === "phantom" ? "solana-mainnet" : "ethereum-mainnet",
  createdAt: 1,
  status: "ready",
  paymentAddress: provider === "phantom" ? "So11111111111111111111111111111111111111112" : address,
  ordinalsAddress: null,
  balance: null,
  balanceUpdatedAt: null,
  notice: "",
});

let shell: FakeShell;
beforeEach(() => {
  resetAgentWalletsForTests();
  shell = installFakeShell({ zantro_agent_wallets_list: () => [] });
});
afterEach(() => {
  cleanup();
  removeFakeShell();
});

const button = (name: string | RegExp) => screen.getByRole("button", { name }) as HTMLButtonElement;
const click = (name: string | RegExp) => act(async () => fireEvent.click(button(name)));

it("MetaMask: busy during the first read, then the sign-in controls; the token goes trimmed and is emptied first", async () => {
  const first = deferred<MetaMaskStatus>();
  shell.on("zantro_metamask_status", () => first.promise);
  render(<MetaMaskSetup onBack={() => {}} />);
  expect(screen.getByRole("status").textContent).toBe("Working… First-time support installation may take several minutes.");
  const field = screen.getByLabelText("MetaMask CLI token") as HTMLInputElement;
  expect(field.type).toBe("password");
  expect(field.maxLength).toBe(24000);
  expect(field.autocomplete).toBe("off");
  expect(field.placeholder).toBe("cliToken:cliRefreshToken");
  for (const control of [button("Open MetaMask Sign-In"), button("Refresh Connection"), button("Back"), field]) {
    expect(control.disabled).toBe(true);
  }
  await act(async () => {
    first.resolve(signedOut);
    await settle();
  });
  expect(screen.queryByRole("status")).toBeNull();
  expect(button("Open MetaMask Sign-In").disabled).toBe(false);

  await click("Open MetaMask Sign-In");
  expect(shell.callsOf("zantro_metamask_login_url")).toHaveLength(1);

  await act(async () => fireEvent.change(field, { target: { value: "   " } }));
  expect(button("Connect MetaMask").disabled).toBe(true);
  await act(async () => fireEvent.change(field, { target: { value: "  tok:refresh \n" } }));
  const login = deferred<MetaMaskStatus>();
  shell.on("zantro_metamask_login", () => login.promise);
  await click("Connect MetaMask");
  expect(shell.callsOf("zantro_metamask_login")[0].args).toEqual({ token: "tok:refresh" });
  expect(field.value).toBe("");
  await act(async () => {
    login.resolve({ ...signedOut, authenticated: true });
    await settle();
  });
  expect(screen.getByText("MetaMask signed in · Setup required")).toBeTruthy();

  shell.on("zantro_metamask_initialize", () => ready);
  await click("Set up Agent Wallet · Guard");
  await act(() => settle());
  expect(screen.getByText("MetaMask signed in · Initialized")).toBeTruthy();
  expect(screen.getByText("Provider mode: guard")).toBeTruthy();
  expect(screen.getByText("Provider mode: Unknown")).toBeTruthy();
});

it("MetaMask: failures keep the status, BYOK and empty lists explain themselves, answers after unmount are ignored", async () => {
  shell.on("zantro_metamask_status", () => Promise.reject("Wallet support requires Node.js 22 or newer."));
  const { unmount } = render(<MetaMaskSetup onBack={() => {}} />);
  await act(() => settle());
  expect(screen.getByRole("alert").textContent).toBe("Wallet support requires Node.js 22 or newer.");
  expect(button("Open MetaMask Sign-In").disabled).toBe(false);

  shell.on("zantro_metamask_status", () => ({ ...ready, walletMode: "byok", wallets: [] }));
  await click("Refresh Connection");
  await act(() => settle());
  expect(screen.getByRole("alert").textContent).toMatch(/^This MetaMask session uses BYOK mode\./);
  expect(screen.queryByRole("button", { name: "Add to Zantro" })).toBeNull();

  shell.on("zantro_metamask_status", () => ({ ...ready, wallets: [] }));
  await click("Refresh Connection");
  await act(() => settle());
  expect(screen.getByText("No EVM Agent Wallets reported. Check your MetaMask account and refresh.")).toBeTruthy();

  shell.on("zantro_metamask_status", () => Promise.reject("MetaMask status failed."));
  await click("Refresh Connection");
  await act(() => settle());
  expect(screen.getByText("No EVM Agent Wallets reported. Check your MetaMask account and refresh.")).toBeTruthy();
  expect(screen.getAllByRole("alert").map((a) => a.textContent)).toContain("MetaMask status failed.");
  unmount();

  const late = deferred<MetaMaskStatus>();
  shell.on("zantro_metamask_status", () => late.promise);
  const errors = vi.spyOn(console, "error");
  render(<MetaMaskSetup onBack={() => {}} />);
  cleanup();
  await act(async () => {
    late.resolve(ready);
    await settle();
  });
  expect(errors).not.toHaveBeenCalled();
  errors.mockRestore();
});

it("MetaMask: Add to Zantro reloads the list, selects the wallet and goes back", async () => {
  shell.on("zantro_metamask_status", () => ready);
  shell.on("zantro_metamask_attach", () => record("metamask"));
  shell.on("zantro_agent_wallets_list", () => [record("metamask")]);
  const onBack = vi.fn();
  const selected: string[] = [];
  const listen = (event: Event) => selected.push((event as CustomEvent<string>).detail);
  window.addEventListener(selectAgentWalletEvent, listen);
  render(<MetaMaskSetup onBack={onBack} />);
  await act(() => settle());
  await act(async () => fireEvent.click(screen.getAllByRole("button", { name: "Add to Zantro" })[0]));
  await act(() => settle());
  window.removeEventListener(selectAgentWalletEvent, listen);
  expect(shell.callsOf("zantro_metamask_attach")[0].args).toEqual({ address });
  expect(shell.callsOf("zantro_agent_wallets_list").length).toBeGreaterThan(0);
  expect(selected).toEqual([record("metamask").id]);
  expect(onBack).toHaveBeenCalledTimes(1);

  // A failed attach stays on the panel with the error.
  shell.on("zantro_metamask_attach", () => Promise.reject("Choose a wallet from the current authenticated MetaMask account."));
  render(<MetaMaskSetup onBack={onBack} />);
  await act(() => settle());
  await act(async () => fireEvent.click(screen.getAllByRole("button", { name: "Add to Zantro" })[0]));
  await act(() => settle());
  expect(screen.getByRole("alert").textContent).toBe("Choose a wallet from the current authenticated MetaMask account.");
  expect(onBack).toHaveBeenCalledTimes(1);
});

it("Phantom: the App ID is trimmed, everything is disabled while busy, a failure keeps the App ID", async () => {
  const onBack = vi.fn();
  render(<PhantomSetup onBack={onBack} />);
  const field = screen.getByRole("textbox", { name: "Phantom Portal App ID" }) as HTMLInputElement;
  expect(field.maxLength).toBe(128);
  await act(async () => fireEvent.change(field, { target: { value: "  \t " } }));
  expect(button("Sign in with Phantom").disabled).toBe(true);

  shell.on("open_api_dashboard", () => Promise.reject("Failed to open the dashboard."));
  await click("Open Phantom Portal");
  await act(() => settle());
  expect(shell.callsOf("open_api_dashboard")[0].args).toEqual({ provider: "phantom" });
  expect(screen.getByRole("alert").textContent).toBe("Failed to open the dashboard.");

  await act(async () => fireEvent.change(field, { target: { value: "\t my-app_1  " } }));
  const connect = deferred<AgentWallet>();
  shell.on("zantro_phantom_connect", () => connect.promise);
  await click("Sign in with Phantom");
  expect(shell.callsOf("zantro_phantom_connect")[0].args).toEqual({ appId: "my-app_1" });
  expect(screen.queryByRole("alert")).toBeNull();
  expect(screen.getByRole("status").textContent).toBe(
    "First-time setup may take a few minutes. Complete Phantom approval in your browser.",
  );
  for (const control of [button("Open Phantom Portal"), button("Connecting…"), button("Back"), field]) {
    expect(control.disabled).toBe(true);
  }
  await act(async () => {
    connect.reject("A Phantom sign-in is already in progress.");
    await settle();
  });
  expect(screen.getByRole("alert").textContent).toBe("A Phantom sign-in is already in progress.");
  expect(field.value).toBe("\t my-app_1  ");
  expect(button("Sign in with Phantom").disabled).toBe(false);
  expect(onBack).not.toHaveBeenCalled();

  shell.on("zantro_phantom_connect", () => record("phantom"));
  shell.on("zantro_agent_wallets_list", () => [record("phantom")]);
  await click("Sign in with Phantom");
  await act(() => settle());
  expect(selectedAgentWalletId()).toBe(record("phantom").id);
  expect(onBack).toHaveBeenCalledTimes(1);
});
