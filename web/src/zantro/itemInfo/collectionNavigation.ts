// Stepping through an item's collection inside the info panel: the
// neighbour list, the wheel as a small state machine and the swipe rule.
import { evmNetworkByKey } from "../evmNetworks";
import type { ProjectState, WalletSource, ZantroItem } from "../projectDocument";
import { infoChain } from "./assetInfoFields";

const evmTokenIdPattern = /^([a-z]+):(\d+):(0x[0-9a-fA-F]{40}):(.+)$/;

/** Items of one collection share this key; none when the item names no collection. */
export function collectionNeighbourKey(item: ZantroItem, source?: WalletSource): string | undefined {
  const chain = infoChain(item, source);
  const token = evmTokenIdPattern.exec(item.id);
  if (token && evmNetworkByKey(token[1])?.id === Number(token[2]) && evmNetworkByKey(chain)) {
    return JSON.stringify([chain, token[2], token[3].toLowerCase()]);
  }
  const collection = typeof item.collection === "string" ? item.collection.trim() : "";
  if (collection === "") return undefined;
  return JSON.stringify([chain, chain === "bitcoin" ? collection.toLowerCase() : collection]);
}

export function neighbourLabel(item: ZantroItem): string {
  for (const value of [item.name, item.serial, item.label]) if (typeof value === "string" && value !== "") return value;
  return item.id;
}

export interface CollectionNeighbours {
  previous: ZantroItem | undefined;
  next: ZantroItem | undefined;
  index: number;
  total: number;
  ids: string[];
}

// Made at first use: the first Intl object loads the engine's locale data.
let collator: Intl.Collator | undefined;

export function collectionNeighbours(state: ProjectState, item: ZantroItem, source?: WalletSource): CollectionNeighbours {
  const key = collectionNeighbourKey(item, source);
  let members: ZantroItem[] = [item];
  if (key !== undefined) {
    members = Object.values(state.items).filter(
      (other) => other.id === item.id || (other.sourceId === item.sourceId && collectionNeighbourKey(other, source) === key),
    );
  }
  const order = (collator ??= new Intl.Collator("en", { numeric: true, sensitivity: "base" }));
  members.sort((a, b) => order.compare(neighbourLabel(a), neighbourLabel(b)) || order.compare(a.id, b.id));
  const index = members.findIndex((member) => member.id === item.id);
  return {
    previous: index > 0 ? members[index - 1] : undefined,
    next: index + 1 < members.length ? members[index + 1] : undefined,
    index,
    total: members.length,
    ids: members.map((member) => member.id),
  };
}

// ---- wheel ----

export interface WheelState {
  sum: number;
  lastEventAt: number;
  lastStepAt: number;
}

export const freshWheelState = (): WheelState => ({ sum: 0, lastEventAt: -Infinity, lastStepAt: -Infinity });

const wheelResetMillis = 180;
const wheelCooldownMillis = 280;
const wheelStepPixels = 40;
const linePixels = 16;
const pagePixels = 240;

/** deltaMode as the DOM gives it: 0 pixels, 1 lines, 2 pages. */
export function wheelStep(state: WheelState, delta: number, deltaMode: number, now: number): { state: WheelState; step: -1 | 0 | 1 } {
  if (delta === 0 || !Number.isFinite(delta)) return { state, step: 0 };
  const pixels = delta * (deltaMode === 1 ? linePixels : deltaMode === 2 ? pagePixels : 1);
  let sum = state.sum;
  if (now - state.lastEventAt > wheelResetMillis || (sum !== 0 && Math.sign(sum) !== Math.sign(pixels))) sum = 0;
  const next: WheelState = { ...state, sum, lastEventAt: now };
  if (now - state.lastStepAt < wheelCooldownMillis) return { state: next, step: 0 };
  sum += pixels;
  if (Math.abs(sum) >= wheelStepPixels) return { state: { sum: 0, lastEventAt: now, lastStepAt: now }, step: sum > 0 ? 1 : -1 };
  return { state: { ...next, sum }, step: 0 };
}

/** A vertical swipe of at least 40 px steps once: upward to the next item. */
export function swipeStep(dx: number, dy: number): -1 | 0 | 1 {
  if (Math.abs(dy) < 40 || Math.abs(dy) <= Math.abs(dx)) return 0;
  return dy < 0 ? 1 : -1;
}

// ---- the panel's view while stepping ----

export interface InfoViewState {
  scrollTop: number;
  sections: { title: string; open: boolean }[];
}

export function saveInfoViewState(panel: HTMLElement): InfoViewState {
  const fields = panel.querySelector<HTMLElement>(".zantro-info-fields");
  const sections = [...panel.querySelectorAll<HTMLDetailsElement>("details[data-section-title]")].map((section) => ({
    title: section.dataset.sectionTitle ?? "",
    open: section.open,
  }));
  return { scrollTop: fields?.scrollTop ?? 0, sections };
}

export function restoreInfoViewState(panel: HTMLElement, view: InfoViewState): void {
  for (const section of panel.querySelectorAll<HTMLDetailsElement>("details[data-section-title]")) {
    const saved = view.sections.find((entry) => entry.title === section.dataset.sectionTitle);
    if (saved) section.open = saved.open;
  }
  const fields = panel.querySelector<HTMLElement>(".zantro-info-fields");
  if (fields) fields.scrollTop = view.scrollTop;
}
