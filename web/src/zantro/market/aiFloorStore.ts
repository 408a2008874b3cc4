// The page's copy of the researched floors: filled from the store when the
// market data opens, kept current by saves.
import { invoke } from "../invoke";
import { syncStateChangedEvent } from "./syncScheduler";

export interface AiFloor {
  key: string;
  amount: number;
  currency: string;
  sourceUrl: string;
  observedAt: number;
  evidence: string;
}

let cache: Record<string, AiFloor> = {};

/** Replaces the whole cache with what is stored; a failure keeps the old cache. */
export async function loadAiFloors(): Promise<void> {
  const reply = await invoke<Record<string, AiFloor>>("zantro_ai_floors_read");
  cache = { ...reply };
}

export function getAiFloor(key: string): AiFloor | undefined {
  return Object.prototype.hasOwnProperty.call(cache, key) ? cache[key] : undefined;
}

/** Runs the caller's guard, stores the floor, then caches it and tells the views. */
export async function saveAiFloor(record: AiFloor, guard: () => void | Promise<void>): Promise<void> {
  await guard();
  await invoke("zantro_ai_floor_save", { row: record });
  cache = { ...cache, [record.key]: record };
  window.dispatchEvent(new Event(syncStateChangedEvent));
}

/** The researched floor of a collection key, if the page has one. */
export const aiFloorFor = getAiFloor;
