// Opens the maker's plug-in library page: through the back end inside the
// desktop program (the user's browser), in a new browsing context without
// an opener in a plain browser.
import { invoke, isZantroDesktop } from "../invoke";

export const pluginLibraryAddress = "https://vorlix.com/zantro/plugins";

export async function openPluginLibrary(): Promise<void> {
  if (isZantroDesktop()) {
    await invoke("open_api_dashboard", { provider: "zantro-plugins" });
    return;
  }
  window.open(pluginLibraryAddress, "_blank", "noopener,noreferrer");
}
