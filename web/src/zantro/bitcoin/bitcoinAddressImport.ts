// Bitcoin mainnet addresses as the workspace accepts them: checked with their
// checksums (Base58Check for "1"/"3" addresses, Bech32/Bech32m for "bc1"),
// "bc1" addresses in lower case, each kept once. Used by the Trust Wallet
// Bitcoin bridge page and the page's own address entry.
import { Network, validate } from "bitcoin-address-validation";
import type { ProjectState, WalletSource } from "../projectDocument";

/** A wallet answer lists at most this many accounts. */
export const maxBitcoinAccounts = 20;

/** The address, trimmed (and lower case for "bc1"); throws when it is not a mainnet address. */
export function bitcoinMainnetAddress(value: string): string {
  const trimmed = value.trim();
  if (!validate(trimmed, Network.mainnet)) throw new Error("Enter a valid Bitcoin Mainnet address.");
  return trimmed.toLowerCase().startsWith("bc1") ? trimmed.toLowerCase() : trimmed;
}

/**
 * The valid mainnet addresses of a wallet's account answer (an array of rows,
 * or an object with `accounts`), each once, in first-seen order. Rows are
 * strings or objects with `address`; invalid rows are skipped.
 */
export function bitcoinAddresses(answer: unknown): string[] {
  const rows = Array.isArray(answer) ? answer : (answer as { accounts?: unknown } | null | undefined)?.accounts;
  if (!Array.isArray(rows) || rows.length > maxBitcoinAccounts) {
    throw new Error("The wallet did not return Bitcoin accounts. Enter the public BTC address below.");
  }
  const addresses: string[] = [];
  for (const row of rows) {
    const value =
      typeof row === "string" ? row : row && typeof row === "object" ? (row as { address?: unknown }).address : undefined;
    if (typeof value !== "string") continue;
    let address: string;
    try {
      address = bitcoinMainnetAddress(value);
    } catch {
      continue;
    }
    if (!addresses.includes(address)) addresses.push(address);
  }
  if (addresses.length === 0) {
    throw new Error("No valid Bitcoin Mainnet account returned. Enter the public BTC address below.");
  }
  return addresses;
}

export type BitcoinWalletProvider = "trustwallet" | "coinbase";

export const bitcoinProviderNames: Readonly<Record<BitcoinWalletProvider, string>> = {
  trustwallet: "Trust Wallet",
  coinbase: "Coinbase Wallet",
};

/**
 * The state with a Bitcoin address source added. The same address already
 * present (bc1 compared in lower case) leaves the state as it is; an id taken
 * by an address stored differently is refused.
 */
export function addBitcoinSource(state: ProjectState, provider: string, address: string, now: number): ProjectState {
  if (provider !== "trustwallet" && provider !== "coinbase") throw new Error("Unsupported Bitcoin wallet provider.");
  const normalized = bitcoinMainnetAddress(address);
  const bech32 = normalized.startsWith("bc1");
  const same = state.sources.some((source) =>
    bech32 ? source.address.toLowerCase() === normalized : source.address === normalized,
  );
  if (same) return state;
  const id = `bitcoin:${normalized}`;
  if (state.sources.some((source) => source.id === id)) throw new Error("This wallet source ID is already in use.");
  const source: WalletSource = {
    id,
    label: `${bitcoinProviderNames[provider]} Bitcoin`,
    walletProvider: provider,
    address: normalized,
    enabled: true,
    color: "#f7931a",
    createdAt: now,
  };
  return { ...state, sources: [...state.sources, source] };
}
