// The families this module hands to the agent execution answer their tools:
// a bridge call, a market research call and an agent wallet call reach their
// executors (and their own grant checks) instead of "not available in this
// version".
import { afterEach, describe, expect, it } from "vitest";
import { configureAgentServices, type ModelConnection } from "./agentServices";
import { setAgentWalletGrantCheck } from "../agentWallets/agentWalletTools";
import "./agentToolFamilies";
import { connectToolGrantCheck } from "../chains/bridgeTools";
import type { WorkspaceHandle } from "../workspace/workspaceHandle";
import { registerMarketToolPermission } from "../market-research/marketResearchTools";
import { installFakeShell, removeFakeShell } from "../testing/fakeShell";
import { createAgentExecution, executorMissing, type ActivityEntry } from "./zantroAgentExecution";
import { zantroAgentTools } from "./zantroAgentTools";

const connection: ModelConnection = { model: "gpt-test", apiKey: null, localPort: null };
const undo: (() => void)[] = [];
afterEach(() => {
  undo.splice(0).reverse().forEach((restore) => restore());
  removeFakeShell();
});

describe("registered tool families", () => {
  it("runs the bridge and market research tools through their executors", async () => {
    undo.push(
      configureAgentServices({ hasToolGrant: (_id, _access, asked) => asked === connection, recordAiUsage: (_base, operation) => operation() }),
      connectToolGrantCheck((_id, _access, asked) => asked === connection),
    );
    installFakeShell({ opensea_key_status: () => false, zantro_agent_wallets_list: () => [] });
    const activity: ActivityEntry[] = [];
    const workspace = {
      availableToolNames: () => zantroAgentTools.map((entry) => entry.name),
      status: () => ({ dataScope: "Workspace", dataScopeKey: "workspace", tools: [] }),
    } as unknown as WorkspaceHandle;
    const execution = createAgentExecution({
      provider: "openai",
      connection,
      checkActive() {},
      progress() {},
      usage() {},
      activity: (entry) => activity.push(entry),
      workspace: () => workspace,
    });
    const status = (await execution.execute("zantro_bridge_status", {})) as { market: { apiKeyStored: boolean } };
    expect(status.market.apiKeyStored).toBe(false);
    expect(activity[0].summary).toBe("Read currency and market bridge status.");

    // Market research asks its own grant check first; without it the call fails with the grant text.
    registerMarketToolPermission(() => false);
    await expect(execution.execute("market_floor_gaps", { offset: 0 })).rejects.toThrow("Enable Read Missing Market Floors (read)");
    expect(activity[1]).toMatchObject({ failed: true });

    // The agent wallet tools list the wallets the back end reports.
    setAgentWalletGrantCheck((asked, toolId) => asked === connection && toolId === "wallets.read");
    undo.push(() => setAgentWalletGrantCheck(() => false));
    expect(await execution.execute("agent_wallet_list", {})).toMatchObject({ wallets: [] });
    expect(activity[2]).toMatchObject({ name: "agent_wallet_list", summary: "Read Agent Wallet data." });
    await expect(execution.execute("agent_wallet_balance", { walletId: "x" })).rejects.toThrow("Enable Read Agent Wallet Balance (read)");
    expect(activity.map((entry) => entry.summary)).not.toContain(executorMissing);
  });
});
