// Puts the ids of a finished inscription job into the explorer as new items
// of the destination's wallet source, in one undoable edit, and caches their
// content. Nothing is invented: numbers, outpoints and confirmations stay
// empty until a wallet refresh reads them.
import { cacheInscriptionContents, type AbortCheck } from "../../market/inscriptionContentCache";
import type { ProjectState, WalletSource, ZantroItem } from "../../projectDocument";
import { flushProjectSaves, getProjectState, updateProjectState } from "../../zantroState";
import { isInscriptionId, untypedItem } from "./inscribeRequests";
import { inscribeSession, type InscribeSession } from "./inscribeSession";

export interface InscriptionImportReport {
  importedIds: string[];
  sourceId: string;
  address: string;
  complete: true;
  cache: { saved: number; failed: number; skipped: number };
  confirmation: "unknown";
  ownership: string;
  note: string;
}

export const notCompletedText =
  "Use an actual completed inscription job; preparation or a commit alone cannot be imported as a new inscription.";
export const incompleteResultText = "The inscription result is incomplete or invalid.";
export const otherSourceText =
  "An existing local item belongs to a different wallet source. Refresh ownership before importing; do not silently reassign it.";
export const explorerChangedText = "Explorer changed. Read the current inventory before retrying.";
export const bitcoinSourceColor = "#f7931a";

/** Imports the finished job `inscribeId` of the session; `check` throws to stop between steps. */
export async function importInscriptionResult(
  inscribeId: string,
  check: AbortCheck,
  session: InscribeSession = inscribeSession(),
): Promise<InscriptionImportReport> {
  check();
  // Right after the page started, the job may still be on its way from the record.
  await session.load();
  const job = session.getState().job;
  const ids = job?.result?.inscriptionIds;
  if (!job || job.id !== inscribeId || !Array.isArray(ids) || ids.length === 0) throw new Error(notCompletedText);
  // Ids pass the form check in any case and are kept in lower case, so an id
  // sent in capitals cannot become a second item of the same inscription or
  // slip past the other-source check.
  const inscriptionIds = ids.every(isInscriptionId) ? (ids as string[]).map((id) => id.toLowerCase()) : null;
  if (!inscriptionIds || ids.length !== job.count || new Set(inscriptionIds).size !== ids.length) {
    throw new Error(incompleteResultText);
  }
  const address = job.destination;

  const seen = getProjectState();
  const existingSource = seen.sources.find((source) => source.address === address);
  const sourceId = existingSource?.id ?? `bitcoin:${address}`;
  if (inscriptionIds.some((id) => seen.items[id] && seen.items[id].sourceId !== sourceId)) throw new Error(otherSourceText);

  const sourceOf = (index: number) => job.sources?.[index];
  check();
  const now = Date.now();
  updateProjectState((state: ProjectState) => {
    if (state !== seen) throw new Error(explorerChangedText);
    const items = { ...state.items };
    inscriptionIds.forEach((id, index) => {
      if (items[id]) return;
      const source = sourceOf(index);
      const item: ZantroItem = {
        id,
        chain: "bitcoin",
        sourceId,
        explorerVisible: true,
        label: source?.name || id,
        name: source?.name || null,
        mime: source?.type || null,
        collection: null,
        number: null,
        utxo: null,
        satpoint: null,
        offset: null,
        postage: null,
        vorlixKind: null,
        serial: null,
        slotCount: null,
        spec: null,
        composition: null,
        rawThumbnail: null,
        compositionThumbnail: null,
        surfacePairs: [],
        vorlixSupported: false,
        syncedAt: now,
      };
      items[id] = item;
    });
    let sources = state.sources;
    if (!existingSource) {
      const ownOrdinals = !!job.wallet.agentWalletId && job.wallet.ordinalsAddress === address;
      const added: WalletSource = {
        id: sourceId,
        label: ownOrdinals ? "AI Wallet · Ordinals" : address,
        address,
        enabled: true,
        color: bitcoinSourceColor,
        createdAt: now,
      };
      sources = [...sources, added];
    }
    return { ...state, items, sources };
  });

  await flushProjectSaves();
  check();
  const summary = await cacheInscriptionContents(
    inscriptionIds.map((id, index) => ({ id, mime: sourceOf(index)?.type || untypedItem })),
    () => {},
    check,
  );
  check();
  await flushProjectSaves();
  return {
    importedIds: inscriptionIds,
    sourceId,
    address,
    complete: true,
    cache: { saved: summary.saved, failed: summary.failed, skipped: summary.skipped },
    confirmation: "unknown",
    ownership: "inscription-creation receipt; refresh wallet inventory to verify current ownership",
    note: "Imported actual returned IDs and fetched their content. No inscription number, outpoint or confirmation was invented. Content not indexed yet may need a later refresh.",
  };
}

/** The same import under the name the explorer tool knows it by. */
export const importCompletedInscription = importInscriptionResult;
