// Window events through which the menu bar meets the workspace dock and the
// other dialogs of the root. The dock owns the panels; the menu bar only
// asks for them and keeps the announced list for its check marks.
import { dockEvents } from "../dock/dockDom";

export const togglePanelEvent = dockEvents.toggle;
export const requestPanelsEvent = dockEvents.request;
export const panelsChangedEvent = dockEvents.changed;
export const openSetupEvent = "zantro:open-setup";
export const openWalletImportEvent = "zantro:open-wallet-import";
export const showWelcomeEvent = "zantro:show-welcome";

export function sendWindowEvent(name: string, detail?: unknown): void {
  window.dispatchEvent(detail === undefined ? new Event(name) : new CustomEvent(name, { detail }));
}

/** The panel ids of a `zantro:workspace-panels-changed` detail; anything but a list of ids counts as none. */
export function visiblePanelIds(detail: unknown): string[] {
  if (!Array.isArray(detail)) return [];
  return detail.filter((id): id is string => typeof id === "string");
}
