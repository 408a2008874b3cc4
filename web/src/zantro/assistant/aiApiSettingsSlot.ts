// The menu bar's AI API slot. The page's code (with the media providers')
// loads when the dialog first opens; the saved models are restored once, when
// the menu bar first shows.
import { lazyComponent } from "../lazyComponent";
import { registerDialogContent } from "../menu/dialogContent";
import { addMenuMountTask } from "../menu/menuMountTasks";
import { loadSavedModels } from "./aiSettingsStore";

let savedModelsRequested = false;

/** Fills the menu bar's AI API slot and restores saved models once, when the menu bar first shows. */
export function registerAiApiSettings(): () => void {
  addMenuMountTask(() => {
    if (savedModelsRequested) return;
    savedModelsRequested = true;
    void loadSavedModels();
  });
  return registerDialogContent(
    "ai-connection",
    lazyComponent(() => import("./AiApiSettings").then((m) => m.AiApiSettings)),
  );
}
