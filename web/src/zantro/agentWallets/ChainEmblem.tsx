// A chain's emblem: decoration only, hidden from assistive technology.
import bitcoin from "./assets/bitcoin.svg";
import ethereum from "./assets/ethereum.svg";
import solana from "./assets/solana.svg";
import metamask from "./assets/metamask.svg";
import phantom from "./assets/phantom.svg";
import xverse from "./assets/xverse.svg";
import type { WalletChain } from "./walletPresentation";

export const chainEmblems: Record<WalletChain, string> = { bitcoin, ethereum, solana };
export const providerIcons: Record<string, string> = { xverse, metamask, phantom };

export function ChainEmblem({ chain }: { chain: WalletChain }) {
  return (
    <span className={`zantro-chain-emblem zantro-chain-emblem-${chain}`} aria-hidden="true">
      <img src={chainEmblems[chain]} alt="" draggable={false} />
    </span>
  );
}

/** The small chain icon of a docked panel's address kind. */
export function ChainIcon({ chain }: { chain: WalletChain }) {
  return <img className="zantro-wallet-chain-icon" src={chainEmblems[chain]} alt="" width={12} height={12} draggable={false} />;
}
