// The page's side of the Zantro Updates dialog. The shell's updater does the
// real work (feed, download, signature, staging); this module only asks it,
// confirms with the user and reports what happened.
import { invoke, isZantroDesktop } from "../invoke";

export interface UpdateOffer {
  version: string;
  currentVersion: string;
  date: string;
  body: string;
  rawJson: unknown;
}

export const outsideDesktopAlert = "App updates are available in the installed Zantro app.";
export const upToDateAlert = "Vorlix Zantro is up to date.";
export const checkFailedAlert = "Update check failed.";
export const unknownVersion = "Unknown";

export function installConfirmation(version: string): string {
  return (
    `Vorlix Zantro ${version} is available.\n\n` +
    "Save your current project before updating.\n" +
    "The application will close during installation.\n\n" +
    "Install update now?"
  );
}

/** What the user is told about a failed check: the page's own errors by their message, the shell's as one sentence. */
export function updateFailureAlert(error: unknown): string {
  return error instanceof Error ? `Update failed: ${error.message}` : checkFailedAlert;
}

export interface UpdaterUi {
  alert(message: string): void;
  confirm(message: string): boolean;
}

const browserUi: UpdaterUi = {
  alert: (message) => window.alert(message),
  confirm: (message) => window.confirm(message),
};

/** The running version as the shell reports it; "Unknown" (and a log line) when it cannot be read. */
export async function readAppVersion(): Promise<string> {
  try {
    const version = await invoke<unknown>("plugin:app|version");
    if (typeof version !== "string" || version === "") throw new Error("the shell answered no version");
    return version;
  } catch (error) {
    console.error("Unable to read app version:", error);
    return unknownVersion;
  }
}

function asOffer(answer: unknown): UpdateOffer | null {
  if (answer === null || answer === undefined) return null;
  if (typeof answer !== "object" || typeof (answer as UpdateOffer).version !== "string") {
    throw new Error("The updater answered with an unreadable offer.");
  }
  return answer as UpdateOffer;
}

/** Check for Updates: ask, confirm, download and install. Every outcome ends in at most one alert. */
export async function checkForUpdates(ui: UpdaterUi = browserUi): Promise<void> {
  if (!isZantroDesktop()) {
    ui.alert(outsideDesktopAlert);
    return;
  }
  try {
    const offer = asOffer(await invoke("plugin:updater|check"));
    if (!offer) {
      ui.alert(upToDateAlert);
      return;
    }
    if (!ui.confirm(installConfirmation(offer.version))) return;
    await invoke("plugin:updater|download_and_install");
  } catch (error) {
    console.error("Zantro update failed:", error);
    ui.alert(updateFailureAlert(error));
  }
}
