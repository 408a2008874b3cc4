// Under WebDriver automation only (navigator.webdriver), end-to-end tests get a
// handle on the document operations the user would reach through the
// explorer, so they can change the project and watch it being saved. A page
// that is not driven by WebDriver never defines it.
import { requestMarketSync } from "../market/syncDidaziZivari";
import { createExplorerFolder, flushProjectSaves, getProjectState, getSaveStatus } from "../zantroState";

declare global {
  interface Window {
    __ZANTRO_AUTOMATION__?: unknown;
  }
}

export function installAutomationHooks(): void {
  if (typeof navigator === "undefined" || navigator.webdriver !== true) return;
  Object.defineProperty(window, "__ZANTRO_AUTOMATION__", {
    value: Object.freeze({ createExplorerFolder, flushProjectSaves, getProjectState, getSaveStatus, requestMarketSync }),
    enumerable: false,
  });
}
