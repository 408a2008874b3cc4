// What the explorer shows, as plain functions of the project document:
// which items count, how wallets group by app and address, their names and
// categories, and the asset search. Components only draw these results.
import { evmNetworkOfId, evmNetworks, isEvmNetworkKey, type EvmNetwork } from "../evmNetworks";
import type { ExplorerFolder, ProjectState, WalletSource, ZantroItem } from "../projectDocument";

/** What the explorer's rows read of the document besides the folders. */
export type ExplorerDocument = Pick<ProjectState, "items" | "drafts" | "sources">;

export type WalletApp = "ronin" | "tronlink" | "xverse" | "metamask" | "phantom" | "trustwallet" | "coinbase";
export type CategoryId = "ordinals" | "nfts";

export const walletAppNames: Readonly<Record<WalletApp, string>> = {
  ronin: "Ronin Wallet",
  tronlink: "TronLink",
  xverse: "Xverse",
  metamask: "MetaMask",
  phantom: "Phantom",
  trustwallet: "Trust Wallet",
  coinbase: "Coinbase Wallet",
};

export const categoryLabels: Readonly<Record<CategoryId, string>> = { ordinals: "Ordinals", nfts: "NFTs" };

const evmAddressPattern = /^0x[0-9a-fA-F]{40}$/;
const shortenAbove = 22;

/** First `head` characters, "…" and the last 7 when the text is longer than 22 characters. */
export function shortenAddress(address: string, head: number): string {
  return address.length > shortenAbove ? `${address.slice(0, head)}…${address.slice(-7)}` : address;
}

export const explorerAddress = (address: string) => shortenAddress(address, 9);
export const canvasCardAddress = (address: string) => shortenAddress(address, 10);

// ---- items ----

export function itemChain(item: ZantroItem): string {
  return typeof item.chain === "string" && item.chain !== "" ? item.chain : "bitcoin";
}

/** TRON, Solana, Stacks and EVM-chain items are NFTs; everything else is an ordinal. */
export function isNftChain(chain: string): boolean {
  return chain === "tron" || chain === "solana" || chain === "stacks" || isEvmNetworkKey(chain);
}

export function itemCategory(item: ZantroItem): CategoryId {
  return isNftChain(itemChain(item)) ? "nfts" : "ordinals";
}

/** Ids listed as members of any draft; such items are shown inside their draft only. */
export function draftMemberIds(state: Pick<ProjectState, "drafts">): Set<string> {
  const members = new Set<string>();
  for (const draft of Object.values(state.drafts)) {
    if (draft && Array.isArray(draft.itemIds)) for (const id of draft.itemIds) members.add(id);
  }
  return members;
}

/** The items the explorer lists and counts, in document order. */
export function visibleItems(state: Pick<ProjectState, "items" | "drafts">): ZantroItem[] {
  const members = draftMemberIds(state);
  return Object.values(state.items).filter((item) => item.explorerVisible !== false && !members.has(item.id));
}

function nonEmpty(text: unknown): string | null {
  if (typeof text !== "string") return null;
  return text.trim() === "" ? null : text;
}

/** Name trimmed, else serial, else label, else the id's first 8 characters and "…". */
export function itemTitle(item: ZantroItem): string {
  const name = typeof item.name === "string" ? item.name.trim() : "";
  return name || nonEmpty(item.serial) || nonEmpty(item.label) || `${item.id.slice(0, 8)}…`;
}

/** The explorer card's kind line: collection, else the item kind, else "NFT" or "Ordinal". */
export function itemKindLine(item: ZantroItem): string {
  return nonEmpty(item.collection) ?? nonEmpty(item.vorlixKind) ?? (isNftChain(itemChain(item)) ? "NFT" : "Ordinal");
}

// ---- wallets ----

function trimmedAddress(source: WalletSource): string {
  return typeof source.address === "string" ? source.address.trim() : "";
}

function provider(source: WalletSource): string {
  return typeof source.walletProvider === "string" ? source.walletProvider : "";
}

function label(source: WalletSource): string {
  return typeof source.label === "string" ? source.label : "";
}

/** The EVM network of a source whose id names one and whose address is an EVM address. */
export function evmWalletNetwork(source: WalletSource): EvmNetwork | undefined {
  const network = evmNetworkOfId(source.id);
  return network && evmAddressPattern.test(trimmedAddress(source)) ? network : undefined;
}

function isSolanaWallet(source: WalletSource): boolean {
  return source.id.startsWith("solana:") && trimmedAddress(source) !== "";
}

function isTrustOnBsc(source: WalletSource, network: EvmNetwork | undefined): boolean {
  return network?.key === "bsc" && label(source) === `Trust Wallet ${network.name}`;
}

function evmWalletApp(source: WalletSource, network: EvmNetwork): WalletApp {
  const walletProvider = provider(source);
  if (walletProvider === "ronin" || walletProvider === "coinbase") return walletProvider;
  if (walletProvider === "trustwallet" || isTrustOnBsc(source, network)) return "trustwallet";
  return "metamask";
}

export function isXverseSource(source: WalletSource): boolean {
  return (
    source.id.startsWith("stacks:") ||
    (source.id.startsWith("bitcoin:") && provider(source) === "") ||
    label(source) === "Xverse Bitcoin"
  );
}

/** The app a wallet is grouped under; a provider no import writes is kept as given. */
export function groupAppOf(source: WalletSource): string | null {
  const network = evmWalletNetwork(source);
  if (network) return evmWalletApp(source, network);
  if (isSolanaWallet(source)) return provider(source) || "phantom";
  if ((source.id.startsWith("tron:") || source.id.startsWith("bitcoin:")) && provider(source) !== "") {
    return provider(source);
  }
  return isXverseSource(source) ? "xverse" : null;
}

export interface WalletGroup {
  key: string;
  app: string | null;
  address: string;
  sources: WalletSource[];
}

/** One group per wallet app and address, in the order of each group's first source. */
export function groupWallets(sources: readonly WalletSource[]): WalletGroup[] {
  const groups = new Map<string, WalletGroup>();
  for (const source of sources) {
    const app = groupAppOf(source);
    const network = evmWalletNetwork(source);
    const key = network && app ? `${app}:${trimmedAddress(source).toLowerCase()}` : app === "xverse" ? "xverse" : source.id;
    const group = groups.get(key);
    if (group) group.sources.push(source);
    else groups.set(key, { key, app, address: "", sources: [source] });
  }
  for (const group of groups.values()) {
    if (group.key === "xverse") {
      const bitcoin = group.sources.filter((source) => !source.id.startsWith("stacks:"));
      group.sources = [...bitcoin, ...group.sources.filter((source) => source.id.startsWith("stacks:"))];
    }
    group.address = group.sources.map(trimmedAddress).find((address) => address !== "") ?? "";
  }
  return [...groups.values()];
}

const fixedGenericLabels = [
  "Xverse Bitcoin",
  "Phantom Solana",
  "TronLink TRON",
  "TRON Wallet",
  "Ronin Wallet Ronin",
  "Trust Wallet Solana",
  "Coinbase Wallet Solana",
];

/** Labels an import gives by default; they say nothing the row does not already show. */
export const genericWalletLabels: ReadonlySet<string> = new Set([
  ...fixedGenericLabels,
  ...evmNetworks.flatMap((network) =>
    ["MetaMask ", "Trust Wallet ", "Coinbase Wallet "].map((prefix) => prefix + network.name),
  ),
]);

export function isGenericWalletLabel(text: string): boolean {
  return genericWalletLabels.has(text.trim());
}

// "Stacks · Stacks", "Xverse Stacks - Stacks" and the like collapse to "Stacks".
const repeatedStacks = /^(?:xverse\s+)?stacks(?:\s*[\u00b7\u2022\-\u2013\u2014]\s*(?:xverse\s+)?stacks)*$/i;

function displayName(source: WalletSource): string {
  const trimmed = label(source).trim();
  if (trimmed !== "" && !isGenericWalletLabel(trimmed)) return trimmed;
  const address = trimmedAddress(source);
  if (address !== "") return explorerAddress(address);
  return label(source) || "Wallet";
}

function chainWord(source: WalletSource): string | null {
  if (isXverseSource(source)) return source.id.startsWith("stacks:") ? "Stacks" : "Bitcoin";
  const network = evmWalletNetwork(source);
  if (network) return network.name;
  if (isSolanaWallet(source) && groupAppOf(source) === "phantom") return "Solana";
  return null;
}

/** The wallet row's name. */
export function walletName(source: WalletSource): string {
  const word = chainWord(source);
  const trimmed = label(source).trim();
  let name: string;
  if (word) name = trimmed !== "" && !isGenericWalletLabel(trimmed) ? `${word} · ${trimmed}` : word;
  else name = displayName(source);
  return repeatedStacks.test(name.trim()) ? "Stacks" : name;
}

export interface WalletAppShown {
  name: string;
  /** The wallet app or chain whose logo goes with the name. */
  logo: WalletApp | "tron" | { chain: string } | null;
}

/** The app a row names in its tooltip and draws as the fallback avatar. */
export function walletAppShown(source: WalletSource): WalletAppShown | null {
  const walletProvider = provider(source);
  const lowerLabel = label(source).toLowerCase();
  const network = evmNetworkOfId(source.id);
  if (source.id.startsWith("tron:")) {
    return walletProvider === "tronlink" ? { name: "TronLink", logo: "tronlink" } : { name: "TRON", logo: "tron" };
  }
  if (walletProvider === "ronin") return { name: walletAppNames.ronin, logo: "ronin" };
  if (walletProvider === "coinbase") return { name: walletAppNames.coinbase, logo: "coinbase" };
  if (walletProvider === "trustwallet" || isTrustOnBsc(source, network)) {
    return { name: walletAppNames.trustwallet, logo: "trustwallet" };
  }
  if (network && network.key !== "ethereum") {
    return { name: `MetaMask · ${network.name}`, logo: { chain: network.key } };
  }
  if (source.id.startsWith("solana:") || lowerLabel.includes("phantom")) return { name: "Phantom", logo: "phantom" };
  if (source.id.startsWith("ethereum:") || lowerLabel.includes("metamask")) return { name: "MetaMask", logo: "metamask" };
  if (isXverseSource(source)) {
    return { name: source.id.startsWith("stacks:") ? "Xverse · Stacks" : "Xverse · Bitcoin", logo: "xverse" };
  }
  if (lowerLabel.includes("xverse")) return { name: "Xverse", logo: "xverse" };
  return null;
}

/** Display name for tooltips and the rename prompt: label unless generic, else the address. */
export function walletDisplayName(source: WalletSource): string {
  return displayName(source);
}

export function walletVisibleItems(state: ProjectState, sourceId: string, visible = visibleItems(state)): ZantroItem[] {
  return visible.filter((item) => item.sourceId === sourceId);
}

/** The one category row a wallet shows. */
export function walletCategory(source: WalletSource, ownVisibleItems: readonly ZantroItem[]): CategoryId {
  if (source.id.startsWith("solana:") || source.id.startsWith("stacks:") || source.id.startsWith("tron:")) return "nfts";
  if (evmNetworkOfId(source.id)) return "nfts";
  if (ownVisibleItems.length > 0 && ownVisibleItems.every((item) => isNftChain(itemChain(item)))) return "nfts";
  return "ordinals";
}

// ---- folders ----

export function foldersOf(state: ProjectState, sourceId: string): ExplorerFolder[] {
  return state.explorer.folders.filter((folder) => folder.sourceId === sourceId);
}

/** The same map when both give every item the same folder. */
export function sameFolderOf(a: ReadonlyMap<string, string>, b: ReadonlyMap<string, string>): boolean {
  if (a === b) return true;
  if (a.size !== b.size) return false;
  for (const [itemId, folderId] of a) if (b.get(itemId) !== folderId) return false;
  return true;
}

/** Folder id of every item that is in a folder. */
export function folderOfItems(state: ProjectState): Map<string, string> {
  const byItem = new Map<string, string>();
  for (const [folderId, ids] of Object.entries(state.explorer.folderItems)) {
    if (!Array.isArray(ids)) continue;
    for (const id of ids) if (!byItem.has(id)) byItem.set(id, folderId);
  }
  return byItem;
}

/** A folder's visible members of its own source, in list order. */
export function folderMembers(state: ProjectState, folder: ExplorerFolder, visibleIds: ReadonlySet<string>): ZantroItem[] {
  return folderMemberItems(state.items, state.explorer.folderItems[folder.id], folder, visibleIds);
}

/** A folder's visible members of its own source, from the folder's member list. */
export function folderMemberItems(
  items: ProjectState["items"],
  ids: readonly string[] | undefined,
  folder: ExplorerFolder,
  visibleIds: ReadonlySet<string>,
): ZantroItem[] {
  if (!Array.isArray(ids)) return [];
  return ids
    .filter((id) => visibleIds.has(id) && Object.hasOwn(items, id))
    .map((id) => items[id])
    .filter((item) => item.sourceId === folder.sourceId);
}

const colorPattern = /^#[0-9a-fA-F]{6}$/;

/** The value a colour input can show: the colour itself when it is #RRGGBB, else #888888. */
export function colorInputValue(color: string | undefined): string {
  return typeof color === "string" && colorPattern.test(color) ? color : "#888888";
}

/** Members of a case item that belong to the same wallet (the list view's branch rows). */
export function caseMembers(state: Pick<ProjectState, "items" | "drafts">, item: ZantroItem): ZantroItem[] {
  if (item.vorlixKind !== "case") return [];
  const draft = Object.hasOwn(state.drafts, item.id) ? state.drafts[item.id] : undefined;
  const composed = item.composition && Array.isArray(item.composition.itemIds) ? item.composition.itemIds : [];
  const ids: unknown[] = draft && Array.isArray(draft.itemIds) ? draft.itemIds : composed;
  return ids
    .filter((id): id is string => typeof id === "string" && id !== item.id && Object.hasOwn(state.items, id))
    .map((id) => state.items[id])
    .filter((member) => member.sourceId === item.sourceId);
}

/** Whether the item has a case or layout draft with at least one member (its card shows the draft). */
export function hasDraftPreview(state: Pick<ProjectState, "drafts">, item: ZantroItem): boolean {
  const draft = Object.hasOwn(state.drafts, item.id) ? state.drafts[item.id] : undefined;
  return !!draft && (draft.rootKind === "case" || draft.rootKind === "layout") && draft.itemIds.length > 0;
}

// ---- search ----

const leadingChains = ["bitcoin", "solana", "stacks"];
const chainNames: Readonly<Record<string, string>> = { bitcoin: "Bitcoin", solana: "Solana", stacks: "Stacks" };

export function chainLabel(chain: string): string {
  return chainNames[chain] ?? evmNetworks.find((network) => network.key === chain)?.name ?? chain;
}

function chainRank(chain: string): number {
  const leading = leadingChains.indexOf(chain);
  if (leading >= 0) return leading;
  const evm = evmNetworks.findIndex((network) => network.key === chain);
  return evm >= 0 ? leadingChains.length + evm : Number.MAX_SAFE_INTEGER;
}

/** One chip per chain among the items not hidden from the explorer, in chip order. */
export function searchChains(state: Pick<ProjectState, "items">): string[] {
  const chains = new Set<string>();
  for (const item of Object.values(state.items)) if (item.explorerVisible !== false) chains.add(itemChain(item));
  return [...chains].sort((a, b) => chainRank(a) - chainRank(b) || (a < b ? -1 : a > b ? 1 : 0));
}

export interface SearchQuery {
  text: string;
  categories: readonly string[];
  chains: readonly string[];
}

export const searchResultLimit = 200;

function searchFields(item: ZantroItem): unknown[] {
  return [item.id, item.name, item.label, item.serial, item.collection, itemChain(item)];
}

// Joins an item's lower-cased fields in its search text; a typed search
// never holds it, and a text that does is matched field by field.
const fieldSeparator = "\u0000";
// Each item's own fields lower-cased and joined, kept per item object: the
// document replaces an item to change it, so searching 5,000 items again
// lower-cases only those that are new.
const searchTexts = new WeakMap<ZantroItem, string>();

function itemSearchText(item: ZantroItem): string {
  let text = searchTexts.get(item);
  if (text === undefined) {
    text = searchFields(item)
      .filter((field): field is string => typeof field === "string")
      .map((field) => field.toLowerCase())
      .join(fieldSeparator);
    searchTexts.set(item, text);
  }
  return text;
}

/** Items that match a submitted query, in document order. */
export function searchItems(
  state: ExplorerDocument,
  query: SearchQuery,
  categoriesOf: (itemId: string) => readonly string[],
): ZantroItem[] {
  const text = query.text.trim().toLowerCase();
  // Whether each wallet's label holds the text, worked out once per wallet.
  const labelMatches = new Map(state.sources.map((source) => [source.id, label(source).toLowerCase().includes(text)]));
  const fieldsMatch = text.includes(fieldSeparator)
    ? (item: ZantroItem) => searchFields(item).some((field) => typeof field === "string" && field.toLowerCase().includes(text))
    : (item: ZantroItem) => itemSearchText(item).includes(text);
  return visibleItems(state).filter((item) => {
    if (query.chains.length > 0 && !query.chains.includes(itemChain(item))) return false;
    if (query.categories.length > 0) {
      const own = categoriesOf(item.id);
      if (!query.categories.some((category) => own.includes(category))) return false;
    }
    if (text === "") return true;
    return fieldsMatch(item) || labelMatches.get(item.sourceId) === true;
  });
}
