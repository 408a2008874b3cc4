// Keys the project document files collection data under (links, manual
// floors) and the rules for a collection's links. Links come from documents
// the user may have been sent, so they are checked again when drawn and when
// opened: http or https only, never with a user name or password.
import { collectionKey } from "../market/collectionFloor";
import type { WalletSource, ZantroItem } from "../projectDocument";
import { infoChain } from "./assetInfoFields";

function trimmedCollection(item: ZantroItem): string {
  return typeof item.collection === "string" ? item.collection.trim() : "";
}

/** The key of the item's collection floor, or none: the key the floor lookup reads. */
export function collectionFloorKey(item: ZantroItem, source?: WalletSource): string | undefined {
  return collectionKey(item, source) ?? undefined;
}

/** The key of the collection's links, or none without a collection. */
export function collectionLinksKey(item: ZantroItem, source?: WalletSource): string | undefined {
  const collection = trimmedCollection(item).toLowerCase();
  return collection === "" ? undefined : JSON.stringify([infoChain(item, source), collection]);
}

export type LinkKind = "x" | "website" | "discord";
export const linkKinds: readonly LinkKind[] = ["x", "website", "discord"];
export const linkKindLabels: Readonly<Record<LinkKind, string>> = { x: "X", website: "Homepage", discord: "Discord" };

const xHosts = ["x.com", "twitter.com"];
const discordHosts = ["discord.com", "discord.gg", "discordapp.com"];

/** The normalized address of an acceptable link, or none. */
export function checkedLink(text: string): URL | undefined {
  let url: URL;
  try {
    url = new URL(text.trim());
  } catch {
    return undefined;
  }
  if (url.protocol !== "https:" && url.protocol !== "http:") return undefined;
  if (url.username !== "" || url.password !== "") return undefined;
  return url;
}

export function linkKindOf(url: URL): LinkKind {
  const host = url.hostname.toLowerCase().replace(/^www\./, "");
  if (xHosts.includes(host)) return "x";
  if (discordHosts.includes(host)) return "discord";
  return "website";
}
