// The chains and wallets of the wallet import dialog, and what an arriving
// `vorlix-wallet-import` record means for it. Plain data and functions: the
// dialog renders them, tests read them directly.
import { evmNetworkById, evmNetworkByKey, evmNetworks, type EvmNetwork } from "../evmNetworks";
import type { EvmWalletLabel, SolanaWalletLabel } from "./walletImportMerge";
import { checkXverseRecord, type XverseRecord } from "./xverseImport";

export interface ChainChoice {
  id: string;
  title: string;
  caption: string;
}

export const blockchainChoices: readonly ChainChoice[] = [
  { id: "bitcoin", title: "Bitcoin", caption: "Wallet and inscriptions" },
  { id: "ethereum", title: "Ethereum", caption: "Wallet and NFTs" },
  { id: "solana", title: "Solana", caption: "Wallet and NFTs" },
  { id: "ronin", title: "Ronin", caption: "Wallet and NFTs" },
  { id: "tron", title: "TRON", caption: "Wallet and TRC-721 NFTs" },
  { id: "bsc", title: "BNB Smart Chain", caption: "Wallet and NFTs" },
];

export const otherNetworkChoices: readonly ChainChoice[] = [
  { id: "stacks", title: "Stacks", caption: "Wallet and NFTs" },
  ...evmNetworks
    .filter((network) => !["ethereum", "bsc", "ronin"].includes(network.key))
    .map((network) => ({
      id: network.key,
      title: network.key === "robinhood" ? "Robinhood" : network.name,
      caption: network.inventory ? "Wallet and NFTs" : "Wallet connection",
    })),
];

export interface WalletButton {
  label: string;
  wallet: string;
  command: string;
  args: Record<string, unknown>;
  status: string;
}

function evmButton(network: EvmNetwork, wallet: EvmWalletLabel): WalletButton {
  const networkName = network.key === "ronin" ? "Ronin" : network.name;
  const status = `Opening Chrome with ${wallet} for ${networkName}...`;
  const args = (provider: string) => ({ provider, blockchain: "evm", chainId: network.id });
  switch (wallet) {
    case "MetaMask":
      return { label: "Import from MetaMask", wallet, command: "start_metamask_import", args: { chainId: network.id }, status };
    case "Trust Wallet":
      return { label: "Import from Trust Wallet", wallet, command: "start_dravenko_wallet_import", args: args("trust"), status };
    case "Coinbase Wallet":
      return { label: "Import from Coinbase Wallet", wallet, command: "start_dravenko_wallet_import", args: args("coinbase"), status };
    case "Ronin Wallet":
      return { label: "Import from Ronin Wallet", wallet, command: "start_dravenko_wallet_import", args: args("ronin"), status };
  }
}

/** The start buttons of a chain (Bitcoin's address panel and TRON's panel add their own). */
export function walletButtons(chain: string): WalletButton[] {
  if (chain === "bitcoin" || chain === "stacks") {
    return [
      {
        label: "Import from Xverse",
        wallet: "Xverse",
        command: "start_wallet_import",
        args: { stacks: chain === "stacks" },
        status: "Opening Chrome with Xverse...",
      },
    ];
  }
  if (chain === "solana") {
    const solana = (label: string, wallet: SolanaWalletLabel, command: string, args: Record<string, unknown>) => ({
      label,
      wallet,
      command,
      args,
      status: `Opening Chrome with ${wallet} for Solana...`,
    });
    return [
      solana("Import from Phantom", "Phantom", "start_phantom_import", {}),
      solana("Import from Trust Wallet", "Trust Wallet", "start_dravenko_wallet_import", { provider: "trust", blockchain: "solana" }),
      solana("Import from Coinbase Wallet", "Coinbase Wallet", "start_dravenko_wallet_import", { provider: "coinbase", blockchain: "solana" }),
    ];
  }
  const network = evmNetworkByKey(chain);
  if (!network) return [];
  const order: EvmWalletLabel[] =
    chain === "bsc"
      ? ["Trust Wallet", "MetaMask", "Coinbase Wallet"]
      : chain === "ronin"
        ? ["Ronin Wallet", "MetaMask", "Trust Wallet", "Coinbase Wallet"]
        : ["MetaMask", "Trust Wallet", "Coinbase Wallet"];
  return order.map((wallet) => evmButton(network, wallet));
}

export type RecordOutcome =
  | { kind: "stacks"; address: string }
  | { kind: "solana"; address: string; wallet: SolanaWalletLabel }
  | { kind: "evm"; network: EvmNetwork; address: string; wallet: EvmWalletLabel }
  | { kind: "xverse"; record: XverseRecord }
  | { kind: "ignored" }
  | { kind: "invalid"; message: string };

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

const stacksAddress = /^SP[0-9A-HJKMNP-TV-Z]{20,39}$/;
const solanaAddress = /^[1-9A-HJ-NP-Za-km-z]{32,44}$/;
const evmAddress = /^0x[0-9a-fA-F]{40}$/;

/** What one import record means for the dialog; the first matching rule applies. */
export function interpretWalletRecord(value: unknown): RecordOutcome {
  const record = isRecord(value) ? value : {};
  const schema = record.schema;
  if (schema === "vorlix-stacks-import") {
    if (record.version !== 1 || record.blockchain !== "stacks" || typeof record.walletAddress !== "string" || !stacksAddress.test(record.walletAddress)) {
      return { kind: "invalid", message: "Invalid Stacks wallet response." };
    }
    return { kind: "stacks", address: record.walletAddress };
  }
  if (schema === "vorlix-tronlink-import" || schema === "vorlix-bitcoin-address-import") return { kind: "ignored" };
  const solanaSchema =
    schema === "vorlix-phantom-import" ||
    ((schema === "vorlix-trust-wallet-import" || schema === "vorlix-coinbase-wallet-import") && record.blockchain === "solana");
  if (solanaSchema) {
    const ok =
      record.version === 1 &&
      record.blockchain === "solana" &&
      record.network === "mainnet-beta" &&
      typeof record.walletAddress === "string" &&
      solanaAddress.test(record.walletAddress) &&
      typeof record.exportedAt === "number" &&
      Number.isFinite(record.exportedAt);
    if (!ok) return { kind: "invalid", message: "Invalid Solana wallet response." };
    const wallet: SolanaWalletLabel =
      schema === "vorlix-trust-wallet-import" ? "Trust Wallet" : schema === "vorlix-coinbase-wallet-import" ? "Coinbase Wallet" : "Phantom";
    return { kind: "solana", address: record.walletAddress as string, wallet };
  }
  if (
    schema === "vorlix-ronin-wallet-import" ||
    schema === "vorlix-metamask-import" ||
    schema === "vorlix-trust-wallet-import" ||
    schema === "vorlix-coinbase-wallet-import"
  ) {
    const network = typeof record.chainId === "number" ? evmNetworkById(record.chainId) : undefined;
    const blockchain = network?.key === "bsc" ? "bsc" : network?.key === "ronin" ? "ronin" : "ethereum";
    if (
      record.version !== 1 ||
      !network ||
      record.blockchain !== blockchain ||
      typeof record.walletAddress !== "string" ||
      !evmAddress.test(record.walletAddress)
    ) {
      return { kind: "invalid", message: "Invalid wallet response for the selected network." };
    }
    const wallet: EvmWalletLabel =
      schema === "vorlix-ronin-wallet-import"
        ? "Ronin Wallet"
        : schema === "vorlix-trust-wallet-import"
          ? "Trust Wallet"
          : schema === "vorlix-coinbase-wallet-import"
            ? "Coinbase Wallet"
            : "MetaMask";
    return { kind: "evm", network, address: record.walletAddress, wallet };
  }
  try {
    return { kind: "xverse", record: checkXverseRecord(value) };
  } catch (error) {
    const message = error instanceof Error && error.message !== "" ? error.message : "Invalid wallet data.";
    return { kind: "invalid", message };
  }
}

/** Wei as ether: up to 18 decimals, no trailing zeros, no point for a whole number. */
export function formatWeiAsEther(hexDigits: string): string {
  const wei = BigInt(`0x${hexDigits}`);
  const unit = 10n ** 18n;
  const whole = wei / unit;
  const fraction = (wei % unit).toString().padStart(18, "0").replace(/0+$/, "");
  return fraction === "" ? whole.toString() : `${whole}.${fraction}`;
}
