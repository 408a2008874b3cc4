// The emblem picture of a chain (Bitcoin, Solana, Stacks, TRON, Ronin and the
// EVM networks) for card corners and wallet avatars. The currency calculator
// asks by coin id, so a few coin ids map to the chain that carries them.
import { chainMarks } from "./media";

const coinChains: Readonly<Record<string, string>> = {
  binancecoin: "bsc",
  blockstack: "stacks",
  "crypto-com-chain": "cronos",
};

/** The emblem address for a chain key or coin id, or undefined when there is none. */
export function chainEmblemFor(key: string | null | undefined): string | undefined {
  if (typeof key !== "string") return undefined;
  const lower = key.toLowerCase();
  const chain = coinChains[lower] ?? lower;
  return Object.hasOwn(chainMarks, chain) ? chainMarks[chain as keyof typeof chainMarks] : undefined;
}
