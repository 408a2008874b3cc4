// Hands the page-side tool families to the agent execution. Both the AI
// terminal and the scheduler's runtime load this, so whichever runs first
// finds the executors in place; registering twice only replaces an entry.
import { registerExplorerTools } from "./explorer/explorerAgentTools";
import { registerFileBoxTools } from "./fileBox/fileBoxTools";
import { registerElevenLabsTools } from "./media/elevenlabsTools";

export function registerAgentToolFamilies(): void {
  registerFileBoxTools();
  registerExplorerTools();
  registerElevenLabsTools();
}

registerAgentToolFamilies();
