// Builders of small project documents with drafts, for the runtime tests.
import { defaultProjectState, type ItemDraft, type ProjectState, type ZantroItem } from "../projectDocument";

export function testItem(id: string, fields: Partial<ZantroItem> = {}): ZantroItem {
  return {
    id,
    sourceId: "source-1",
    label: id,
    name: null,
    collection: null,
    number: null,
    mime: null,
    utxo: null,
    satpoint: null,
    offset: null,
    postage: null,
    vorlixSupported: true,
    vorlixKind: null,
    serial: null,
    slotCount: null,
    spec: null,
    composition: null,
    surfacePairs: [],
    rawThumbnail: { key: `bitcoin:thumbnail:${id}`, mime: "image/png", version: "1" },
    compositionThumbnail: null,
    syncedAt: 0,
    ...fields,
  };
}

export function testDocument(items: ZantroItem[], drafts: ItemDraft[]): ProjectState {
  return {
    ...defaultProjectState(),
    items: Object.fromEntries(items.map((item) => [item.id, item])),
    drafts: Object.fromEntries(drafts.map((draft) => [draft.rootId, draft])),
  };
}

/** Freezes a value through and through, so any write to it throws. */
export function deepFreeze<T>(value: T): T {
  if (typeof value === "object" && value !== null && !Object.isFrozen(value)) {
    Object.freeze(value);
    for (const entry of Object.values(value)) deepFreeze(entry);
  }
  return value;
}
