// Keeps the window open while project changes are unsaved: a close request
// waits for the save queue, and a failed save cancels the close (the
// save-failure banner then shows why). Usage records still held in memory
// are stored on the way out.
import { onCloseRequested } from "../currentWindow";
import { flushAiUsage } from "../assistant/zantroAiUsage";
import { flushProjectSaves } from "../zantroState";

let registered: Promise<unknown> | null = null;

export function registerCloseGuard(): Promise<unknown> {
  if (!registered) {
    const attempt = onCloseRequested(async (event) => {
      flushAiUsage();
      try {
        await flushProjectSaves();
      } catch {
        event.preventDefault();
      }
    });
    registered = attempt;
    attempt.catch(() => {
      if (registered === attempt) registered = null;
    });
  }
  return registered;
}
