// For end-to-end tests under automation: one call of a floor research tool
// as the agent loop would make it, through the real grant check, the back
// end's public-page fetch, the evidence reader and the floor store. The
// model connection and grant a user would set up in AI Settings are made
// here (a stand-in connection only when none is active).
import { activeConnection, setModelConnection } from "../aiSettingsStore";
import { marketResearchTools, runMarketResearchTool } from "../market-research/marketResearchTools";
import { setToolGrant } from "../zantroToolPermissions";
import { getProjectState } from "../zantroState";

export async function runMarketResearch(name: string, args: unknown): Promise<Record<string, unknown>> {
  const tool = marketResearchTools.find((entry) => entry.name === name);
  if (!tool) throw new Error("Unknown market research tool.");
  if (!activeConnection()) setModelConnection("openai", { model: "automation", apiKey: "automation", localPort: null });
  setToolGrant(tool.id, tool.access, true);
  // The whole workspace is the scope, as with no Data Gateway choice made.
  const workspace = {
    status: () => ({ dataScope: "Workspace", dataScopeKey: "automation:workspace" }),
    marketScope: () => ({ state: getProjectState(), assetIds: null }),
  };
  return runMarketResearchTool(name, args, activeConnection(), () => undefined, workspace);
}
