// The one hand-over point between automated callers (the assistant's Wallet
// Bridge tool) and the wallet import dialog. The dialog registers its
// controller while it is open; an action opens the dialog when needed and
// waits briefly for it. Non-status actions run one at a time.
import { openWalletImportEvent } from "../menu/workspaceEvents";

export type WalletBridgeCheck = () => void;
export type WalletBridgeController = (
  action: string,
  parameters: Record<string, unknown>,
  check: WalletBridgeCheck,
) => Promise<unknown>;

export const registrationWaitMillis = 5_000;

let current: WalletBridgeController | null = null;
const waiting = new Set<() => void>();
let running = false;

/** Makes `controller` the current one; the returned function removes it if it still is. */
export function registerWalletBridgeController(controller: WalletBridgeController): () => void {
  current = controller;
  for (const wake of [...waiting]) wake();
  return () => {
    if (current === controller) current = null;
  };
}

function waitForRegistration(): Promise<boolean> {
  if (current) return Promise.resolve(true);
  return new Promise((resolve) => {
    const wake = () => {
      clearTimeout(timer);
      waiting.delete(wake);
      resolve(true);
    };
    const timer = setTimeout(() => {
      waiting.delete(wake);
      resolve(current !== null);
    }, registrationWaitMillis);
    waiting.add(wake);
  });
}

/** Runs one Wallet Bridge action through the dialog's controller. */
export async function runWalletBridgeAction(
  action: string,
  parameters: Record<string, unknown>,
  check: WalletBridgeCheck,
): Promise<unknown> {
  check();
  if (action !== "status" && running) {
    throw new Error("A Wallet Bridge operation is already running. Read status before retrying.");
  }
  const exclusive = action !== "status";
  // Claimed before any wait so that a second action started meanwhile is refused.
  if (exclusive) running = true;
  try {
    if (!current) {
      window.dispatchEvent(new Event(openWalletImportEvent));
      if (!(await waitForRegistration())) throw new Error("Wallet Bridge is not available in this workspace.");
    }
    check();
    const controller = current;
    if (!controller) throw new Error("Wallet Bridge closed. Reopen it before continuing.");
    const result = await controller(action, parameters, check);
    check();
    return result;
  } finally {
    if (exclusive) running = false;
  }
}

export const walletBridgeControl = {
  register: registerWalletBridgeController,
  run: runWalletBridgeAction,
};

/** Clears the slot between tests. */
export function resetWalletBridgeControlForTests(): void {
  current = null;
  waiting.clear();
  running = false;
}
