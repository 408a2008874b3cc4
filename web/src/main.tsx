import "./index.css";
import "./zantro/media";
import { startZantro } from "./zantro/startup/startZantro";
import { installAutomationHooks } from "./zantro/testing/automationHooks";

installAutomationHooks();

void startZantro(document.getElementById("root")!);
