// The end-to-end hooks, as the page loads them under WebDriver: a chunk of
// its own that the program serves only when started with --automation.
import { installAutomationHooks } from "./zantro/testing/automationHooks";

installAutomationHooks();
