// Under WebDriver automation only (navigator.webdriver), end-to-end tests get a
// handle on the document operations the user would reach through the
// explorer, so they can change the project and watch it being saved, and a
// stand-in host of the draft previews. A page that is not driven by
// WebDriver never defines it.
import { closeFileBox, openFileBox } from "../fileBox/fileBox";
import { previewRequestCount } from "../fileBox/thumbnailQueue";
import { reuseOrSaveThumbnail, saveRemoteThumbnail } from "../cards/remoteThumbnail";
import { chooseWalletPicture } from "../explorer/WalletRow";
import { writeMediaRecord } from "../localAssetDb";
import { cacheInscriptionContents } from "../market/inscriptionContentCache";
import { requestMarketSync } from "../market/syncDidaziZivari";
import {
  createExplorerFolder,
  flushProjectSaves,
  getProjectState,
  getSaveStatus,
  updateProjectState,
} from "../zantroState";
import { hideDraftPreviews, showDraftPreviews } from "./DraftPreviewHost";
import { runAgentRequest, runAgentTool } from "./agentRequestHook";
import { runMarketResearch } from "./marketResearchHook";

declare global {
  interface Window {
    __ZANTRO_AUTOMATION__?: unknown;
  }
}

export function installAutomationHooks(): void {
  if (typeof navigator === "undefined" || navigator.webdriver !== true) return;
  Object.defineProperty(window, "__ZANTRO_AUTOMATION__", {
    // The inscription cache and a way to put items in the project stand in
    // for the wallet import until a user path reaches them.
    value: Object.freeze({
      cacheInscriptionContents,
      closeFileBox,
      chooseWalletPicture,
      createExplorerFolder,
      flushProjectSaves,
      getProjectState,
      getSaveStatus,
      hideDraftPreviews,
      openFileBox,
      previewRequestCount,
      requestMarketSync,
      runAgentRequest,
      runMarketResearch,
      runAgentTool,
      reuseOrSaveThumbnail,
      saveRemoteThumbnail,
      showDraftPreviews,
      updateProjectState,
      writeMediaRecord,
    }),
    enumerable: false,
  });
}
