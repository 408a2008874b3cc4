// Pictures the page takes from its own bundle: chain marks, wallet and
// service marks, and the Zantro animation. Importing them here is what makes
// the bundler emit each one under /assets/ as <stem>-<hash>.<ext>; the
// drawings behind them live in tools/media-src and tools/make_media.sh.
import baseChain from "./chains/base.png";
import bitcoinChain from "./chains/bitcoin.png";
import bscChain from "./chains/bsc.png";
import cronosChain from "./chains/cronos.png";
import ethereumChain from "./chains/ethereum.png";
import optimismChain from "./chains/optimism.png";
import polygonChain from "./chains/polygon.png";
import robinhoodChain from "./chains/robinhood.png";
import roninChain from "./chains/ronin.png";
import solanaChain from "./chains/solana.png";
import stacksChain from "./chains/stacks.png";
import tronChain from "./chains/tron.png";
import bitcoinIcon from "./chain-icons/bitcoin.png";
import ethereumIcon from "./chain-icons/ethereum.png";
import solanaIcon from "./chain-icons/solana.png";
import bitcoinCard from "./agent-wallet/bitcoin-card.png";
import ethRound from "./agent-wallet/eth-round.png";
import solRound from "./agent-wallet/sol-round.png";
import fileBoxMark from "./wallets/file-box.png";
import heliusMark from "./wallets/Helius-Icon.png";
import metamaskMark from "./wallets/metamask.png";
import moralisMark from "./wallets/moralis.png";
import phantomMark from "./wallets/phantom.png";
import tronscanMark from "./wallets/tronscan.png";
import trustwalletMark from "./wallets/trustwallet.png";
import xverseMark from "./wallets/xverse.png";
import coinbaseEmblem from "./emblems/Coinbase-Emblem.png";
import metamaskEmblem from "./emblems/Metamask-Emblem.png";
import phantomEmblem from "./emblems/Phantom-Emblem.png";
import roninEmblem from "./emblems/Ronin-Emblem.png";
import tronEmblem from "./emblems/Tron-Emblem.png";
import trustwalletEmblem from "./emblems/Trustwallet-Emblem.png";
import xverseEmblem from "./emblems/Xverse-Emblem.png";
import zantroDravenko from "./zantro_dravenko.gif";

/** Round chain marks (64 px) for cards, wallet avatars and the import dialog, by chain key. */
export const chainMarks = {
  base: baseChain,
  bitcoin: bitcoinChain,
  bsc: bscChain,
  cronos: cronosChain,
  ethereum: ethereumChain,
  optimism: optimismChain,
  polygon: polygonChain,
  robinhood: robinhoodChain,
  ronin: roninChain,
  solana: solanaChain,
  stacks: stacksChain,
  tron: tronChain,
} as const;

/** Small chain signs (32 px, no disc) for rows of docked panels. */
export const chainIcons = {
  bitcoin: bitcoinIcon,
  ethereum: ethereumIcon,
  solana: solanaIcon,
} as const;

/** Larger chain emblems (96 px) of the agent wallets, by chain. */
export const agentWalletEmblems = {
  bitcoin: bitcoinCard,
  ethereum: ethRound,
  solana: solRound,
} as const;

/** Round marks (64 px) of wallets, data services and the File Box. */
export const serviceMarks = {
  fileBox: fileBoxMark,
  helius: heliusMark,
  metamask: metamaskMark,
  moralis: moralisMark,
  phantom: phantomMark,
  tronscan: tronscanMark,
  trustwallet: trustwalletMark,
  xverse: xverseMark,
} as const;

/** Wallet emblems as rounded tiles (96 px), by wallet. */
export const walletEmblems = {
  coinbase: coinbaseEmblem,
  metamask: metamaskEmblem,
  phantom: phantomEmblem,
  ronin: roninEmblem,
  tron: tronEmblem,
  trustwallet: trustwalletEmblem,
  xverse: xverseEmblem,
} as const;

/** The animated Zantro mark (128 px GIF). */
export const zantroDravenkoAnimation = zantroDravenko;

/**
 * The wallet-import pictures by the lower-case base name of their file
 * ("ethereum", "tron", "xverse", "trustwallet", ...): the chain marks and the
 * wallet and service marks.
 */
export const walletImportImages: Readonly<Record<string, string>> = {
  ...chainMarks,
  "file-box": fileBoxMark,
  "helius-icon": heliusMark,
  metamask: metamaskMark,
  moralis: moralisMark,
  phantom: phantomMark,
  tronscan: tronscanMark,
  trustwallet: trustwalletMark,
  xverse: xverseMark,
};
