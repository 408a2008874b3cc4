// First of all: the project store's open goes out before the rest of the
// page's modules are evaluated (see earlyProjectOpen).
import "./zantro/startup/openProjectFirst";
import "./index.css";
import "./zantro/media";
import { startZantro } from "./zantro/startup/startZantro";

// Under WebDriver the end-to-end hooks load first, as a chunk of their own
// that the program serves only when started with --automation; the shipped
// page holds none of them. Without WebDriver nothing is loaded.
const automation = navigator.webdriver === true ? import("./automation") : Promise.resolve();

void automation.finally(() => startZantro(document.getElementById("root")!));
