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
