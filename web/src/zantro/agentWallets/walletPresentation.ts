// How agent wallets read on screen: provider texts, bitcoin amounts, the EVM
// network rows of a MetaMask balance and the receive-address check.

export type WalletProvider = "xverse" | "metamask" | "phantom";
export type WalletChain = "bitcoin" | "ethereum" | "solana";

export interface WalletToken {
  symbol: string;
  amount: string | number;
  assetId?: string;
}

export interface EvmChainBalance {
  chainId: string;
  name: string;
  tokens: WalletToken[];
  status: "reported" | "not-reported" | "unavailable";
}

/** The record of one agent wallet as the back end returns it. */
export interface AgentWallet {
  id: string;
  name: string;
  provider: string;
  network: string;
  createdAt: number;
  status: string;
  paymentAddress: string | null;
  ordinalsAddress: string | null;
  balance: Record<string, unknown> | null;
  balanceUpdatedAt: number | null;
  notice: string;
}

const providerTexts: Record<WalletProvider, { label: string; title: string; chain: WalletChain }> = {
  xverse: { label: "Xverse · Bitcoin Mainnet", title: "Xverse Wallet", chain: "bitcoin" },
  metamask: { label: "MetaMask Agent Wallet · Ethereum / EVM", title: "MetaMask Wallet", chain: "ethereum" },
  phantom: { label: "Phantom · Solana Mainnet", title: "Phantom Wallet", chain: "solana" },
};

const texts = (provider: string) =>
  Object.prototype.hasOwnProperty.call(providerTexts, provider)
    ? providerTexts[provider as WalletProvider]
    : providerTexts.xverse;

export const providerLabel = (provider: string) => texts(provider).label;
export const walletTitle = (provider: string) => texts(provider).title;
export const walletChain = (provider: string) => texts(provider).chain;

const satsPerBtc = 100_000_000;

/** Satoshis as bitcoins ("0.00001234 BTC", "1.5 BTC", "−2 BTC"); "—" for anything but a safe integer. */
export function formatBtc(sats: unknown): string {
  if (typeof sats !== "number" || !Number.isSafeInteger(sats)) return "—";
  const magnitude = Math.abs(sats);
  const whole = Math.floor(magnitude / satsPerBtc);
  const fraction = String(magnitude % satsPerBtc).padStart(8, "0").replace(/0+$/, "");
  return `${sats < 0 ? "\u2212" : ""}${whole}${fraction ? `.${fraction}` : ""} BTC`;
}

/** Satoshis with the locale's digit grouping ("1,234 sats"); "—" for anything but a number. */
export function formatSats(sats: unknown): string {
  return typeof sats === "number" && Number.isFinite(sats) ? `${sats.toLocaleString()} sats` : "—";
}

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

/** One Xverse amount: balance[address][kind], when it is there. */
export function xverseAmount(wallet: AgentWallet, address: "native" | "taproot", kind: "confirmed" | "unconfirmed"): unknown {
  const part = isObject(wallet.balance) ? wallet.balance[address] : undefined;
  return isObject(part) ? part[kind] : undefined;
}

/** The EVM network rows of a MetaMask wallet's balance. */
export function evmChainBalances(wallet: AgentWallet): EvmChainBalance[] {
  const balance = wallet.balance;
  if (wallet.provider !== "metamask" || !isObject(balance) || !Array.isArray(balance.tokens)) return [];
  if (Array.isArray(balance.chains)) return balance.chains as EvmChainBalance[];
  return [
    {
      chainId: typeof balance.chainId === "string" ? balance.chainId : "eip155:1",
      name: "Ethereum",
      tokens: balance.tokens as WalletToken[],
      status: "reported",
    },
  ];
}

/** A notice that says the shown amounts are old ones. */
export function isCachedNotice(wallet: AgentWallet): boolean {
  return wallet.balance != null && /cached|refresh failed|could not be refreshed/i.test(wallet.notice ?? "");
}

/** The address to show in a receive QR code, once it belongs to the wallet and has its chain's form. */
export function checkReceiveAddress(wallet: AgentWallet, address: string): string {
  if (!address || (address !== wallet.paymentAddress && address !== wallet.ordinalsAddress)) {
    throw new Error("Choose an address belonging to this wallet.");
  }
  if (wallet.provider === "metamask") {
    if (!/^0x[0-9a-fA-F]{40}$/.test(address)) throw new Error("Invalid EVM address.");
  } else if (wallet.provider === "phantom") {
    if (!/^[1-9A-HJ-NP-Za-km-z]{32,44}$/.test(address)) throw new Error("Invalid Solana address.");
  } else if (!/^bc1[qp][a-z0-9]{20,86}$/.test(address)) {
    throw new Error("Invalid Bitcoin address.");
  }
  return address;
}

/** First 8 and last 6 characters of an address. */
export const shortAddress = (address: string | null) =>
  address ? (address.length > 16 ? `${address.slice(0, 8)}…${address.slice(-6)}` : address) : "—";
