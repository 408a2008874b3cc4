// The terminal extension the Zantro AI package hands to the AI terminal:
// agent mode for OpenAI, image attachments, the tools line and the right to
// hide the terminal from inside a request.
import { agentServices } from "../assistant/agentServices";
import { acquireExecutionSlot, createAgentExecution } from "../assistant/zantroAgentExecution";
import { runAgentLoop } from "../assistant/zantroAgentRuntime";
import type { TerminalExtension, TerminalRequest } from "../assistant/zantroTerminalRequest";
import { registerSchedulerTools } from "../scheduler/schedulerTools";
import "../assistant/agentToolFamilies";
import { registerInscribeTools } from "../plugins/inscribe/inscribeAgentTools";
import { registerMcpTools } from "../integrations/mcpTools";
import { lazyComponent } from "../lazyComponent";
import { registerPackageTools } from "../plugins/ai-package-1/packageTools";
import { setMcpConnectionsSection } from "../plugins/ai-mcp/AiGeneralSettings";

registerSchedulerTools();
registerInscribeTools();
registerPackageTools();
registerMcpTools();
// The MCP connections section's code loads when the General page first shows it.
setMcpConnectionsSection(lazyComponent(() => import("../integrations/McpSettings").then((m) => m.McpSettings)));

export const zantroAiTerminalExtension: TerminalExtension = {
  id: "zantro-ai:terminal",
  supportsImages: true,
  supportsProvider: (provider) => provider === "openai",
  permissionSummary(connection) {
    const services = agentServices();
    const registry = services.registry();
    const enabled = registry.filter((entry) => services.hasToolGrant(entry.id, entry.access, connection)).length;
    return { enabled, total: registry.length };
  },
  acquireExecution: () => acquireExecutionSlot("interactive"),
  run(request) {
    const { prompt = "", history = [], images = [] } = request as Partial<TerminalRequest>;
    return runAgentLoop(createAgentExecution(request), prompt, history, images);
  },
  canHideTerminal: (connection) => agentServices().hasToolGrant("workspace.tools.visibility", "write", connection),
};
