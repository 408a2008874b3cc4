// Close requests of the one application window. While a handler is
// registered the shell does not close the window itself: it reports the
// request, the handlers run, and unless one of them cancels, the page asks
// the shell to destroy the window.
import { invoke, listen } from "./invoke";

export const closeRequestedEvent = "rozi://close-requested";

export interface CloseRequestedEvent {
  preventDefault(): void;
  readonly defaultPrevented: boolean;
}

export type CloseRequestedHandler = (event: CloseRequestedEvent) => void | Promise<void>;

function makeEvent(): CloseRequestedEvent {
  let prevented = false;
  return {
    preventDefault() {
      prevented = true;
    },
    get defaultPrevented() {
      return prevented;
    },
  };
}

/**
 * Registers a close handler. The returned promise resolves with the function
 * that removes it, once the shell has accepted the listener.
 */
export async function onCloseRequested(handler: CloseRequestedHandler): Promise<() => void> {
  return listen(closeRequestedEvent, () => {
    void handleCloseRequest(handler);
  });
}

async function handleCloseRequest(handler: CloseRequestedHandler): Promise<void> {
  const event = makeEvent();
  try {
    await handler(event);
  } catch (error) {
    // A handler that fails must not close the window over unsaved work.
    console.error("Close handler failed:", error);
    return;
  }
  if (event.defaultPrevented) return;
  await invoke("plugin:window|destroy").catch((error: unknown) => {
    console.error("Window could not be closed:", error);
  });
}
