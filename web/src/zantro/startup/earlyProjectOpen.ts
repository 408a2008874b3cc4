// The project store's open is the start-up's first step and its longest wait
// on the back end (on a first start it creates the database). main.tsx
// imports this module before the rest of the page, so the open request leaves
// while the bundle's remaining modules are still being evaluated and the back
// end works meanwhile; the start-up then awaits this same open, in its place
// in the order. Only the first start-up run takes it: a Retry opens again.
import { loadProjectState } from "../zantroState";

let early: Promise<void> | null = null;

/** Sends the project store's open now; a failure is reported where the start-up awaits it. */
export function beginProjectOpen(): void {
  if (early) return;
  early = loadProjectState();
  early.catch(() => {});
}

/** The open begun early, once; null when none was begun or it was already taken. */
export function takeEarlyProjectOpen(): Promise<void> | null {
  const open = early;
  early = null;
  return open;
}
