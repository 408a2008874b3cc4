// The page's start-up: open the project, finish the one-time media copy,
// guard the window's close, then show the workspace. Any of the first three
// failing shows the error with a Retry that repeats only what is not done.
import { StrictMode } from "react";
import { createRoot, type Root } from "react-dom/client";
import { App } from "../../App";
import { loadAssetStatuses } from "../records/assetStatus";
import { ensureMediaMigrated } from "../records/localAssetDb";
import { loadProjectState } from "../zantroState";
import { registerCloseGuard } from "./closeGuard";
import { takeEarlyProjectOpen } from "./earlyProjectOpen";
import { ProjectStorageErrorBanner } from "./ProjectStorageErrorBanner";
import { StartupFailure } from "./StartupFailure";

/**
 * `before` is what must be in place before the workspace (or the error screen)
 * shows; it loads alongside the start-up's own steps.
 */
export function startZantro(container: HTMLElement, before?: Promise<unknown>): Promise<void> {
  return runStartup(createRoot(container), before);
}

async function runStartup(root: Root, before?: Promise<unknown>): Promise<void> {
  root.render(
    <p className="zantro-loading" role="status">
      Loading Zantro project…
    </p>,
  );
  try {
    await (takeEarlyProjectOpen() ?? loadProjectState());
    await ensureMediaMigrated();
    await registerCloseGuard();
  } catch (error) {
    await before;
    root.render(<StartupFailure error={error} onRetry={() => void runStartup(root)} />);
    return;
  }
  loadAssetStatuses().catch((error: unknown) => {
    console.error("Asset statuses unavailable:", error);
  });
  await before;
  root.render(
    <StrictMode>
      <App />
      <ProjectStorageErrorBanner />
    </StrictMode>,
  );
}
