// Hands the page-side tool families to the agent execution. Both the AI
// terminal and the scheduler's runtime load this, so whichever runs first
// finds the executors in place; registering twice only replaces an entry.
import { executeAgentWalletTool } from "../agentWallets/agentWalletTools";
import { bridgeServices } from "../chains/bridgeServices";
import { runBridgeTool, summarizeBridgeTool } from "../chains/bridgeTools";
import { registerExplorerTools } from "../explorer/explorerAgentTools";
import { registerFileBoxTools } from "../fileBox/fileBoxTools";
import { runMarketResearchTool } from "../market-research/marketResearchTools";
import { registerElevenLabsTools } from "../media/elevenlabsTools";
import { registerToolExecutor } from "./zantroAgentExecution";

export const marketResearchSummary = "Market Floor research completed; see result for coverage and sources.";
export const agentWalletSummary = "Read Agent Wallet data.";

export function registerAgentToolFamilies(): void {
  registerFileBoxTools();
  registerExplorerTools();
  registerElevenLabsTools();
  // The bridge and market research tools check their own grants through the
  // checks the Tool Gateway connects at start-up.
  registerToolExecutor("bridge", {
    execute: (name, args, call) => runBridgeTool(name, args, call.connection, call.checkActive, bridgeServices),
    summarize: summarizeBridgeTool,
  });
  registerToolExecutor("marketResearch", {
    execute: (name, args, call) => runMarketResearchTool(name, args, call.connection, call.checkActive, call.workspace),
    summarize: () => marketResearchSummary,
  });
  // The wallet tools check their own grants, before and after each command.
  registerToolExecutor("agentWallets", {
    execute: (name, args, call) => executeAgentWalletTool(name, args, call.connection, call.checkActive),
    summarize: () => agentWalletSummary,
  });
}

registerAgentToolFamilies();
