// The actions the wallet import dialog answers for the assistant's Wallet
// Bridge tool. The dialog hands in a snapshot of its state and its own
// operations, so that every action does exactly what the dialog's buttons do.
import { evmNetworkByKey } from "../evmNetworks";
import { getProjectState } from "../zantroState";
import type { WalletBridgeCheck } from "./walletBridgeControl";

export interface ListedItem {
  id: string;
  name: string | null;
  mime: string | null;
}

export interface WalletBridgeDialog {
  chain: string;
  /** The connected address, or null without a connection. */
  address: string | null;
  connectionKind: "xverse" | "evm" | "solana" | "stacks" | null;
  waiting: boolean;
  busy: boolean;
  inventoryLoaded: boolean;
  items: ListedItem[];
  error: boolean;
  disconnect(): void;
  selectChain(chain: string): void;
  /** Starts the wallet whose name is given; false when the chain does not offer it. */
  connect(wallet: string): Promise<boolean>;
  loadInventory(): Promise<void>;
  /** Imports exactly these listed items; the receipt, or null when the import failed. */
  importItems(ids: readonly string[], check: WalletBridgeCheck): Promise<unknown>;
}

const waitingForWallet = "Approve the wallet connection in your own wallet; Zantro AI cannot approve it for you.";
const reviewDialog = "Review the Wallet Import dialog. A provider/API setup or wallet action may be required.";

function statusRecord(dialog: WalletBridgeDialog) {
  return {
    chain: dialog.chain,
    address: dialog.address,
    busy: dialog.waiting || dialog.busy,
    inventoryLoaded: dialog.inventoryLoaded,
    total: dialog.items.length,
    needsUserAction: dialog.waiting ? waitingForWallet : dialog.error ? reviewDialog : null,
  };
}

function withError(dialog: WalletBridgeDialog) {
  return { ...statusRecord(dialog), error: dialog.error };
}

function wholeNumber(value: unknown, fallback: number): number | null {
  if (value === undefined) return fallback;
  return typeof value === "number" && Number.isSafeInteger(value) ? value : null;
}

const evmWallets = ["MetaMask", "Trust Wallet", "Coinbase Wallet", "Ronin Wallet"];
const solanaWallets = ["Phantom", "Trust Wallet", "Coinbase Wallet"];

export async function runDialogAction(
  dialog: WalletBridgeDialog,
  action: string,
  parameters: Record<string, unknown>,
  check: WalletBridgeCheck,
): Promise<unknown> {
  check();
  if (action === "status") {
    const offset = wholeNumber(parameters.offset, 0);
    const limit = wholeNumber(parameters.limit, 100);
    if (offset === null || limit === null || offset < 0 || limit < 1 || limit > 100) {
      throw new Error("Use an offset >= 0 and a limit of 1–100.");
    }
    return {
      ...withError(dialog),
      items: dialog.items.slice(offset, offset + limit),
      nextOffset: offset + limit < dialog.items.length ? offset + limit : null,
    };
  }
  if (dialog.waiting || dialog.busy) return { ...withError(dialog), completed: false };
  switch (action) {
    case "disconnect":
      dialog.disconnect();
      return { completed: true, connected: false, note: "Local import connection cleared; no wallet transaction." };
    case "select_chain": {
      const chain = parameters.chain;
      const supported =
        typeof chain === "string" && (["bitcoin", "stacks", "solana"].includes(chain) || evmNetworkByKey(chain) !== undefined);
      if (!supported) throw new Error("Use a supported Wallet Bridge chain.");
      dialog.selectChain(chain);
      return { completed: true, chain, nextAction: "connect", note: "Chain selected; no wallet has been imported." };
    }
    case "connect": {
      if (dialog.address !== null) {
        throw new Error("A wallet is already connected. Read status; select a different chain only when explicitly requested.");
      }
      const provider = parameters.provider;
      const chain = dialog.chain;
      if (chain === "bitcoin" || chain === "stacks") {
        if (provider !== "Xverse") {
          throw new Error("This import action supports Xverse for Bitcoin/Stacks. Other address-only imports remain separate.");
        }
      } else if (chain === "solana") {
        if (typeof provider !== "string" || !solanaWallets.includes(provider)) throw new Error("Choose a supported Solana provider.");
      } else if (evmNetworkByKey(chain)) {
        if (typeof provider !== "string" || !evmWallets.includes(provider)) throw new Error("Choose a supported EVM provider.");
      } else {
        throw new Error("This chain has no connected import controller.");
      }
      if (!(await dialog.connect(provider as string))) throw new Error("Choose a supported EVM provider.");
      return {
        completed: false,
        pending: true,
        nextAction: "status",
        needsUserAction:
          "Approve the connection in your wallet if prompted. This requests public account/inventory data, never a transaction signature.",
      };
    }
    case "load_inventory": {
      if (dialog.connectionKind === "xverse") return { ...withError(dialog), completed: true };
      if (dialog.address === null) throw new Error("Connect a wallet and read status first.");
      if (dialog.connectionKind === "evm" && !evmNetworkByKey(dialog.chain)?.inventory) {
        throw new Error("No inventory loader is connected for this chain.");
      }
      await dialog.loadInventory();
      return {
        completed: false,
        nextAction: "status",
        note: "Read status to verify inventory or see whether user API setup is needed. No import has been claimed.",
      };
    }
    case "import":
      return importAction(dialog, parameters, check);
    default:
      throw new Error("Unknown Wallet Bridge action.");
  }
}

async function importAction(dialog: WalletBridgeDialog, parameters: Record<string, unknown>, check: WalletBridgeCheck) {
  const address = dialog.address;
  if (address === null || parameters.address !== address) {
    throw new Error("Use the exact connected address returned by status. Wallet changes must be reviewed.");
  }
  const ids = parameters.itemIds;
  const listed = new Set(dialog.items.map((item) => item.id));
  const valid =
    Array.isArray(ids) &&
    ids.length >= 1 &&
    ids.length <= 100 &&
    new Set(ids).size === ids.length &&
    ids.every((id) => typeof id === "string" && listed.has(id));
  if (!valid) throw new Error("Use 1–100 exact, unique IDs from the loaded inventory; paginate status before selecting.");
  const requested = ids as string[];
  check();
  const receipt = await dialog.importItems(requested, check);
  check();
  const state = getProjectState();
  const evm = dialog.connectionKind === "evm";
  const source = state.sources.find((entry) =>
    evm ? entry.address.toLowerCase() === address.toLowerCase() : entry.address === address,
  );
  const importedIds = source ? requested.filter((id) => state.items[id]?.sourceId === source.id) : [];
  const remainingIds = requested.filter((id) => !importedIds.includes(id));
  return {
    complete: receipt !== null && remainingIds.length === 0,
    receipt,
    importedIds,
    remainingIds,
    sourceId: source?.id ?? null,
    note: "Verified local Explorer inventory. This is not an on-chain transfer or wallet signature.",
  };
}
