// Emblem lookup of the wallet import dialog: the packaged wallet-import
// pictures by their lower-case base name, with a few aliases tried when a
// name has no picture of its own, and a lookup by coin id for the currency
// calculator.
import { walletImportImages } from "../media";

const aliases: Readonly<Record<string, readonly string[]>> = {
  bsc: ["bnb", "binancecoin"],
  stacks: ["stx", "blockstack"],
  cronos: ["cro", "crypto-com-chain"],
};

const coinIdNames: Readonly<Record<string, string>> = {
  binancecoin: "bsc",
  blockstack: "stacks",
  "crypto-com-chain": "cronos",
};

function picture(name: string, images: Readonly<Record<string, string>>): string | undefined {
  return Object.hasOwn(images, name) ? images[name] : undefined;
}

/** The picture for a base name (or one of its aliases), or undefined. */
export function walletThumbnail(
  name: string | null | undefined,
  images: Readonly<Record<string, string>> = walletImportImages,
): string | undefined {
  if (typeof name !== "string") return undefined;
  const key = name.toLowerCase();
  const own = picture(key, images);
  if (own !== undefined) return own;
  for (const alias of aliases[key] ?? []) {
    const found = picture(alias, images);
    if (found !== undefined) return found;
  }
  return undefined;
}

/** The picture for a coin id ("binancecoin" → the BNB Smart Chain emblem), or undefined. */
export function walletThumbnailForCoin(
  coinId: string | null | undefined,
  images: Readonly<Record<string, string>> = walletImportImages,
): string | undefined {
  if (typeof coinId !== "string") return undefined;
  const key = coinId.toLowerCase();
  return walletThumbnail(coinIdNames[key] ?? key, images);
}

export const walletThumbnails = { byName: walletThumbnail, byCoinId: walletThumbnailForCoin };
