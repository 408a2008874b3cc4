// Under WebDriver automation only: end-to-end tests read the project document
// and flush its saves, which no user route shows; benchmarks also drive the
// document operations and a stand-in host of the draft previews. This module
// is loaded through src/automation.ts, a chunk of its own that the program
// serves only when started with --automation, so the shipped page holds none
// of it.
import { closeFileBox, openFileBox } from "../fileBox/fileBox";
import { previewRequestCount } from "../fileBox/thumbnailQueue";
import { saveRemoteThumbnail } from "../cards/remoteThumbnail";
import { writeMediaRecord } from "../records/localAssetDb";
import { requestMarketSync } from "../market/syncDidaziZivari";
import {
  createExplorerFolder,
  flushProjectSaves,
  getProjectState,
  updateProjectState,
} from "../zantroState";
import { hideDraftPreviews, showDraftPreviews } from "./DraftPreviewHost";
import { runAgentRequest, runAgentTool } from "./agentRequestHook";

declare global {
  interface Window {
    __ZANTRO_AUTOMATION__?: unknown;
  }
}

export function installAutomationHooks(): void {
  if (typeof navigator === "undefined" || navigator.webdriver !== true) return;
  Object.defineProperty(window, "__ZANTRO_AUTOMATION__", {
    value: Object.freeze({
      closeFileBox,
      createExplorerFolder,
      flushProjectSaves,
      getProjectState,
      hideDraftPreviews,
      openFileBox,
      previewRequestCount,
      requestMarketSync,
      runAgentRequest,
      runAgentTool,
      saveRemoteThumbnail,
      showDraftPreviews,
      updateProjectState,
      writeMediaRecord,
    }),
    enumerable: false,
  });
}
