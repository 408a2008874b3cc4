// Runs before every page test file. Tests wait for the condition they mean;
// a wait's deadline only ends a test that is stuck, so it is generous: on a
// busy machine a render that takes a second is slow, not wrong. The libraries'
// own defaults (one second) made tests fail on a loaded machine.
import { configure } from "@testing-library/dom";
import { vi } from "vitest";

export const WAIT_DEADLINE_MS = 60_000;

configure({ asyncUtilTimeout: WAIT_DEADLINE_MS });

const waitFor = vi.waitFor;
vi.waitFor = ((callback, options) =>
  waitFor(callback, typeof options === "number" ? { timeout: options } : { timeout: WAIT_DEADLINE_MS, ...options })) as typeof vi.waitFor;

// The test page has no layout, so its own IntersectionObserver never reports
// anything. Here every observed element is in view at once, as on a page that
// shows it; a test that needs to move elements in and out stubs its own.
class InViewObserver {
  constructor(private readonly callback: IntersectionObserverCallback) {}
  observe(target: Element) {
    queueMicrotask(() =>
      this.callback([{ isIntersecting: true, target } as unknown as IntersectionObserverEntry], this as unknown as IntersectionObserver),
    );
  }
  unobserve() {}
  disconnect() {}
  takeRecords(): IntersectionObserverEntry[] {
    return [];
  }
}
globalThis.IntersectionObserver = InViewObserver as unknown as typeof IntersectionObserver;
