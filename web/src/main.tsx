// First of all: the project store's open goes out before the rest of the
// page's modules are evaluated (see earlyProjectOpen).
import "./zantro/startup/openProjectFirst";
import "./index.css";
import "./zantro/media";
import { startZantro } from "./zantro/startup/startZantro";

// Under WebDriver the end-to-end hooks load as a chunk of their own that the
// program serves only when started with --automation; the shipped page holds
// none of them. The chunk is fetched while the start-up waits on the back end,
// and the workspace shows only once the hooks are in place, so a test that
// sees the workspace finds them. A chunk that fails to load shows in the
// start-up diagnostic box, as any start-up failure does. Without WebDriver
// nothing is loaded.
const automation = navigator.webdriver === true ? import("./automation") : undefined;

void startZantro(document.getElementById("root")!, automation);
