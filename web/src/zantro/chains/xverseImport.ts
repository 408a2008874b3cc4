// An Xverse Bitcoin import record: its check, and its merge into the project
// (one source, one item per inscription, one update), followed by caching
// the inscriptions' raw content.
import { cacheInscriptionContents } from "../market/inscriptionContentCache";
import type { ProjectState, ZantroItem } from "../projectDocument";
import { updateProjectState } from "../zantroState";

export const maxXverseInscriptions = 100_000;
export const xverseColors = ["#f7931a", "#3b82f6", "#10b981", "#a855f7", "#ef4444", "#eab308"] as const;
export const defaultXverseName = "Xverse Bitcoin";
export const maxXverseNameLength = 80;

export interface XverseInscription {
  inscriptionId: string;
  inscriptionNumber: number;
  collectionName: string | null;
  contentType: string;
  address: string;
  output: string;
  offset: number;
  postage: number;
}

export interface XverseRecord {
  walletAddress: string;
  network: string | null;
  total: number;
  inscriptions: XverseInscription[];
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

// sats-connect hands inscription numbers and postage over as decimal text;
// older bridges sent numbers. Either form is read to a safe integer.
function safeInteger(value: unknown, allowNegative: boolean): number | null {
  let number: number;
  if (typeof value === "number") number = value;
  else if (typeof value === "string" && (allowNegative ? /^-?[0-9]+$/ : /^[0-9]+$/).test(value)) number = Number(value);
  else return null;
  if (!Number.isSafeInteger(number) || (!allowNegative && number < 0)) return null;
  return number;
}

const inscriptionIdPattern = /^[0-9a-fA-F]{64}i[0-9]+$/;
const outputPattern = /^[0-9a-fA-F]{64}:[0-9]+$/;

/** The checked record, or an Error with the dialog's text. */
export function checkXverseRecord(value: unknown): XverseRecord {
  if (
    !isRecord(value) ||
    value.schema !== "vorlix-xverse-import" ||
    value.version !== 1 ||
    value.blockchain !== "bitcoin" ||
    typeof value.walletAddress !== "string" ||
    value.walletAddress.trim() === "" ||
    !Array.isArray(value.inscriptions) ||
    value.inscriptions.length > maxXverseInscriptions ||
    typeof value.total !== "number" ||
    !Number.isSafeInteger(value.total) ||
    typeof value.exportedAt !== "number" ||
    !Number.isFinite(value.exportedAt)
  ) {
    throw new Error("Not a supported Xverse wallet response.");
  }
  if (typeof value.network === "string" && !value.network.toLowerCase().includes("mainnet")) {
    throw new Error("This version supports Bitcoin mainnet only.");
  }
  const walletAddress = value.walletAddress;
  const inscriptions: XverseInscription[] = [];
  const seen = new Set<string>();
  for (const entry of value.inscriptions as unknown[]) {
    const number = isRecord(entry) ? safeInteger(entry.inscriptionNumber, true) : null;
    const postage = isRecord(entry) ? safeInteger(entry.postage, false) : null;
    if (
      !isRecord(entry) ||
      typeof entry.inscriptionId !== "string" ||
      !inscriptionIdPattern.test(entry.inscriptionId) ||
      entry.address !== walletAddress ||
      typeof entry.output !== "string" ||
      !outputPattern.test(entry.output) ||
      typeof entry.contentType !== "string" ||
      number === null ||
      postage === null ||
      typeof entry.offset !== "number" ||
      !Number.isSafeInteger(entry.offset) ||
      entry.offset < 0
    ) {
      throw new Error("Wallet response contains invalid inscription information.");
    }
    if (seen.has(entry.inscriptionId)) throw new Error("Duplicate inscription detected in wallet response.");
    seen.add(entry.inscriptionId);
    inscriptions.push({
      inscriptionId: entry.inscriptionId,
      inscriptionNumber: number,
      collectionName: typeof entry.collectionName === "string" ? entry.collectionName.slice(0, 200) : null,
      contentType: entry.contentType.slice(0, 120),
      address: walletAddress,
      output: entry.output,
      offset: entry.offset,
      postage,
    });
  }
  if (value.total !== inscriptions.length) throw new Error("Incomplete import: item count does not match.");
  return { walletAddress, network: typeof value.network === "string" ? value.network : null, total: value.total, inscriptions };
}

export interface XverseMergeCounts {
  inserted: number;
  refreshed: number;
  conflicts: number;
}

export function mergeXverseRecord(
  state: ProjectState,
  record: XverseRecord,
  name: string,
  color: string,
  chosen: ReadonlySet<string> | null,
  now: number,
  counts: XverseMergeCounts,
): ProjectState {
  const typed = name.trim();
  const index = state.sources.findIndex((source) => source.address === record.walletAddress);
  const sources = [...state.sources];
  let sourceId: string;
  if (index >= 0) {
    const existing = sources[index];
    sourceId = existing.id;
    sources[index] = { ...existing, label: typed || existing.label, color };
  } else {
    sourceId = `bitcoin:${record.walletAddress}`;
    sources.push({ id: sourceId, label: typed || defaultXverseName, address: record.walletAddress, enabled: true, color, createdAt: now });
  }
  const items = { ...state.items };
  for (const inscription of record.inscriptions) {
    if (chosen && !chosen.has(inscription.inscriptionId)) continue;
    const existing = state.items[inscription.inscriptionId];
    if (existing && existing.sourceId !== sourceId) {
      counts.conflicts += 1;
      continue;
    }
    const item: ZantroItem = {
      id: inscription.inscriptionId,
      chain: "bitcoin",
      sourceId,
      explorerVisible: existing?.explorerVisible ?? true,
      label: existing?.label ?? `Inscription #${inscription.inscriptionNumber}`,
      name: existing?.name ?? null,
      collection: existing?.collection ?? null,
      number: inscription.inscriptionNumber,
      mime: inscription.contentType,
      utxo: inscription.output,
      satpoint: `${inscription.output}:${inscription.offset}`,
      offset: inscription.offset,
      postage: inscription.postage,
      vorlixSupported: existing?.vorlixSupported ?? false,
      vorlixKind: existing?.vorlixKind ?? null,
      serial: existing?.serial ?? null,
      slotCount: existing?.slotCount ?? null,
      spec: existing?.spec ?? null,
      composition: existing?.composition ?? null,
      surfacePairs: existing?.surfacePairs ?? [],
      rawThumbnail: existing?.rawThumbnail ?? null,
      compositionThumbnail: existing?.compositionThumbnail ?? null,
      syncedAt: now,
    };
    items[inscription.inscriptionId] = item;
    if (existing) counts.refreshed += 1;
    else counts.inserted += 1;
  }
  return { ...state, sources, items };
}

export interface XverseImportReceipt extends XverseMergeCounts {
  imported: true;
  cacheFailures: number;
}

export interface XverseImportTexts {
  success(text: string): void;
  cache(text: string): void;
}

/** The merge, then the content cache; resolves once caching has finished. */
export async function importXverse(
  record: XverseRecord,
  name: string,
  color: string,
  texts: XverseImportTexts,
  options: { check?: () => void; chosen?: ReadonlySet<string> } = {},
): Promise<XverseImportReceipt> {
  const check = options.check ?? (() => {});
  const chosen = options.chosen ?? null;
  check();
  const counts: XverseMergeCounts = { inserted: 0, refreshed: 0, conflicts: 0 };
  updateProjectState((state) => {
    check();
    counts.inserted = counts.refreshed = counts.conflicts = 0;
    return mergeXverseRecord(state, record, name, color, chosen, Date.now(), counts);
  });
  texts.success(
    `${counts.inserted} added, ${counts.refreshed} refreshed, ${counts.conflicts} ownership conflicts skipped. ` +
      "Local folders, notes, canvases and drafts retained.",
  );
  const imported = record.inscriptions
    .filter((inscription) => !chosen || chosen.has(inscription.inscriptionId))
    .map((inscription) => ({ id: inscription.inscriptionId, mime: inscription.contentType }));
  texts.cache("Saving RAW inscription content to local Zantro cache...");
  const summary = await cacheInscriptionContents(
    imported,
    (done, total, failed) => texts.cache(`RAW content: ${done}/${total} processed${failed > 0 ? ` · ${failed} failed` : ""}`),
    check,
  );
  let text =
    `${summary.saved} RAW files cached (${summary.images} image thumbnails, ${summary.other} other files); ` +
    `${summary.failed} failed, ${summary.skipped} unsupported. HTML preview rendering is a separate step.`;
  if (summary.errors.length > 0) text += ` Errors: ${summary.errors.join(" | ")}`;
  texts.cache(text);
  return { imported: true, ...counts, cacheFailures: summary.failed };
}
