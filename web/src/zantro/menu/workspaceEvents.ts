// Window events through which the menu bar meets the workspace dock and the
// other dialogs of the root. The dock owns the panels; the menu bar only
// asks for them and keeps the announced list for its check marks.

export const togglePanelEvent = "zantro:toggle-workspace-panel";
export const requestPanelsEvent = "zantro:request-workspace-panels";
export const panelsChangedEvent = "zantro:workspace-panels-changed";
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

/** One menu entry contributed by a feature package (its panel, label and menu section). */
export interface PackageMenuEntry {
  panelId: string;
  label: string;
  section: string;
}
