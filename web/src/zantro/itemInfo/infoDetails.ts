// The rows of the info panel's "Blockchain Details", by chain.
import { assetStateLabels, effectiveAssetState, getAssetStatusRecord } from "../records/assetStatus";
import type { WalletSource, ZantroItem } from "../projectDocument";
import { assetIdentifier, blockchainName, evmTokenParts, formatSyncTime, infoChain } from "./assetInfoFields";

export interface DetailRow {
  label: string;
  value: string;
  /** Identifiers, addresses and URIs are set in a monospace face. */
  mono?: boolean;
}

function text(value: unknown): string {
  if (typeof value === "string") return value;
  if (typeof value === "number" && Number.isFinite(value)) return String(value);
  return "";
}

export function infoDetailRows(item: ZantroItem, source?: WalletSource): DetailRow[] {
  const chain = infoChain(item, source);
  const state = effectiveAssetState(item, getAssetStatusRecord(item.id));
  const rows: DetailRow[] = [
    { label: "Blockchain", value: blockchainName(chain) },
    { label: "State", value: assetStateLabels[state] },
    { label: "Wallet", value: text(source?.label) },
    { label: "Collection", value: text(item.collection).trim() },
    { label: "Name", value: text(item.name) || text(item.label) },
    { label: "Type", value: chain === "bitcoin" ? "Ordinal" : "NFT" },
  ];
  const owner: DetailRow = { label: "Owner Wallet", value: text(source?.address), mono: true };
  const metadata: DetailRow = { label: "Metadata URI", value: text(item.metadataUri), mono: true };
  const standard: DetailRow = { label: "Token Standard", value: text(item.tokenStandard) };
  if (chain === "bitcoin") {
    const postage = text(item.postage);
    rows.push(
      { label: "Inscription Number", value: text(item.number) },
      { label: "Inscription ID", value: item.id, mono: true },
      { label: "UTXO", value: text(item.utxo), mono: true },
      { label: "Satpoint", value: text(item.satpoint), mono: true },
      { label: "Offset", value: text(item.offset) },
      { label: "Postage", value: postage === "" ? "" : `${postage} sats` },
      { label: "Serial", value: text(item.serial) },
      { label: "Slots", value: text(item.slotCount) },
    );
  } else if (chain === "stacks") {
    rows.push({ label: "Asset Identifier", value: assetIdentifier(item.id, chain), mono: true }, owner, metadata);
  } else if (chain === "solana") {
    rows.push(
      { label: "Mint Address", value: item.id.replace(/^solana:/, ""), mono: true },
      owner,
      { label: "Collection Identifier", value: text(item.collection), mono: true },
      standard,
      metadata,
    );
  } else {
    const token = evmTokenParts(item.id);
    rows.push(
      { label: "Asset Identifier", value: assetIdentifier(item.id, chain), mono: true },
      owner,
      { label: "Contract Address", value: token?.contract ?? "", mono: true },
      { label: "Token ID", value: token?.tokenId ?? "", mono: true },
      standard,
      metadata,
    );
  }
  rows.push({ label: "MIME", value: text(item.mime) }, { label: "Last wallet sync", value: formatSyncTime(item.syncedAt) || "Not synced" });
  return rows;
}

const base58Id = /^[1-9A-HJ-NP-Za-km-z]{32,44}$/;

/** The collection line of the header: on Solana the name, else the collection, never a bare id. */
export function headerCollection(item: ZantroItem, source?: WalletSource): string {
  if (infoChain(item, source) !== "solana") return text(item.collection);
  for (const value of [item.collectionName, item.collection]) {
    const candidate = text(value).trim();
    if (candidate !== "" && !base58Id.test(candidate)) return candidate;
  }
  return "";
}

export function infoTitle(item: ZantroItem): string {
  for (const value of [item.name, item.serial, item.label]) if (typeof value === "string" && value !== "") return value;
  return "Asset";
}

/** Frequency text, tooltip and rarity of a trait, when its share lies in (0, 1]. */
export function traitFrequency(frequency: { count: number; total: number } | undefined) {
  if (!frequency) return undefined;
  const { count, total } = frequency;
  const share = count / total;
  if (!Number.isFinite(share) || share <= 0 || share > 1) return undefined;
  const percent = Number((share * 100).toPrecision(2));
  return {
    text: `${count} · ${percent}%`,
    tooltip: `${count} of ${total} items in the imported collection data`,
    rarity: share < 0.01 ? "very-rare" : share < 0.05 ? "rare" : undefined,
  };
}

// ---- manual floor ----

export const floorPattern = /^(?:\d+(?:\.\d*)?|\.\d+)$/;

/** The amount of a manual floor field: null clears, undefined is refused. */
export function parseManualFloor(input: string): number | null | undefined {
  const value = input.trim().replace(",", ".");
  if (value === "") return null;
  if (!floorPattern.test(value)) return undefined;
  const amount = Number(value);
  return Number.isFinite(amount) && amount > 0 ? amount : undefined;
}

export function floorCurrency(chain: string): "BTC" | "SOL" | "ETH" {
  return chain === "bitcoin" ? "BTC" : chain === "solana" ? "SOL" : "ETH";
}

const staleMillis = 86_400_000;

/** The researched floor's line: amount, currency, " · AI · ", host, time, and " · Stale" after 24 hours. */
export function researchedFloorLine(floor: { amount: number; currency: string; sourceUrl: string; observedAt: number }, now: number): string {
  let host = "";
  try {
    host = new URL(floor.sourceUrl).host;
  } catch {
    host = floor.sourceUrl;
  }
  const stale = now - floor.observedAt > staleMillis ? " · Stale" : "";
  return `${floor.amount} ${floor.currency} · AI · ${host} · ${new Date(floor.observedAt).toLocaleString()}${stale}`;
}
