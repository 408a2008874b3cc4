// The page's one wallet list and the four agent wallet commands. The list is
// module state shared by the Wallets page, the AI Wallet panel and the
// assistant's tools; it is replaced after every list, create and refresh.
import { useEffect, useSyncExternalStore } from "react";
import { invoke } from "../invoke";
import type { AgentWallet } from "./walletPresentation";

export const selectAgentWalletEvent = "zantro:select-agent-wallet";
export const openWalletCreationEvent = "zantro:open-wallet-creation";
const openPanelEvent = "zantro:open-workspace-panel";

let wallets: AgentWallet[] = [];
let selectedId = "";
let creationRequested = false;
let inFlight: Promise<AgentWallet[]> | null = null;
const subscribers = new Set<() => void>();

const notify = () => {
  for (const subscriber of subscribers) subscriber();
};

/** Lists the wallets; a request already on its way is shared. */
export function loadAgentWallets(): Promise<AgentWallet[]> {
  if (inFlight) return inFlight;
  const request = invoke<AgentWallet[]>("zantro_agent_wallets_list")
    .then((list) => {
      wallets = Array.isArray(list) ? list : [];
      notify();
      return wallets;
    })
    .finally(() => {
      if (inFlight === request) inFlight = null;
    });
  inFlight = request;
  return request;
}

const subscribe = (callback: () => void) => {
  subscribers.add(callback);
  return () => subscribers.delete(callback);
};

export function useAgentWallets(): AgentWallet[] {
  return useSyncExternalStore(subscribe, () => wallets);
}

export function useAgentWalletsLoader(onError: (text: string) => void): void {
  useEffect(() => {
    loadAgentWallets().catch((error: unknown) =>
      onError(typeof error === "string" ? error : "Wallets could not be loaded."),
    );
    // Once per mount.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
}

export function walletErrorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return "Wallet operation failed.";
}

export function selectedAgentWalletId(): string {
  return selectedId;
}

export function selectAgentWallet(id: string): void {
  selectedId = id;
  window.dispatchEvent(new CustomEvent(selectAgentWalletEvent, { detail: id }));
}

export function openAgentWallet(id?: string): void {
  if (id) selectAgentWallet(id);
  window.dispatchEvent(new CustomEvent(openPanelEvent, { detail: "agent-wallets" }));
}

// The AI settings' page choice belongs to the assistant's settings store;
// until it is wired the Wallets page reads the request flag itself.
let openSettingsPage: (page: string) => void = () => {};
export function setAiSettingsPageOpener(open: (page: string) => void): void {
  openSettingsPage = open;
}

export function openWalletCreation(): void {
  creationRequested = true;
  openSettingsPage("wallet");
  window.dispatchEvent(new CustomEvent(openPanelEvent, { detail: "tool-gateway" }));
  window.dispatchEvent(new CustomEvent(openWalletCreationEvent));
}

/** Reads and clears the creation request (the Wallets page, once per mount). */
export function takeCreationRequest(): boolean {
  const requested = creationRequested;
  creationRequested = false;
  return requested;
}

export function isCreationRequested(): boolean {
  return creationRequested;
}

export async function createWallet(name: string): Promise<AgentWallet> {
  const wallet = await invoke<AgentWallet>("zantro_agent_wallet_create", { name });
  await loadAgentWallets();
  openAgentWallet(wallet.id);
  return wallet;
}

export async function refreshWallet(id: string): Promise<AgentWallet> {
  const wallet = await invoke<AgentWallet>("zantro_agent_wallet_refresh", { id });
  await loadAgentWallets();
  return wallet;
}

export function backupWallet(id: string): Promise<string> {
  return invoke<string>("zantro_agent_wallet_backup", { id });
}

/** Tests only: back to the state of a fresh page. */
export function resetAgentWalletsForTests(): void {
  wallets = [];
  selectedId = "";
  creationRequested = false;
  inFlight = null;
  subscribers.clear();
}
