// Bundled by workspace_tools_bench.mjs: the assistant's floor total and guide
// search next to the bare operations they wrap, on one 5,000-item document.
import { configureAgentServices, type ModelConnection } from "../web/src/zantro/assistant/agentServices";
import type { WorkspaceHandle } from "../web/src/zantro/workspace/workspaceHandle";
import { scopedFloorTotal } from "../web/src/zantro/market/collectionFloor";
import { defaultProjectState, type ZantroItem } from "../web/src/zantro/projectDocument";
import { installFakeMarket } from "../web/src/zantro/testing/fakeMarket";
import { executeViewHelpTool } from "../web/src/zantro/assistant/viewHelpAgentTools";
import { executeWorkspaceTool } from "../web/src/zantro/assistant/workspaceAgentTools";
import { guidePages, resetGuideArticles } from "../web/src/zantro/assistant/zantroGuideAgent";

const connection: ModelConnection = Object.freeze({ model: "bench", apiKey: null, localPort: null });
configureAgentServices({ hasToolGrant: (_id, _access, asked) => asked === connection });

// Half Bitcoin items under manual BTC floors, half Ethereum items linked to
// collections with cached ETH floors.
const contract = "0x" + "ab".repeat(20);
const state = defaultProjectState();
state.manualCollectionFloors = {};
state.sources = [{ id: "w", label: "W", address: "a", enabled: true, color: "", createdAt: 1 }];
const market = installFakeMarket();
for (let i = 0; i < 5000; i += 1) {
  const bitcoin = i % 2 === 0;
  const id = bitcoin ? `i${i}` : `ethereum:1:${contract}:${i}`;
  const collection = `c${i % 100}`;
  state.items[id] = { id, sourceId: "w", label: id, name: null, collection, ...(bitcoin ? {} : { chain: "ethereum" }) } as ZantroItem;
  if (bitcoin) state.manualCollectionFloors[JSON.stringify(["bitcoin", collection])] = { amount: 0.01 * (i % 7), currency: "BTC" };
  else {
    market.stored.links[id] = `slug-${i % 100}`;
    market.stored.results[`collection:slug-${i % 100}`] = {
      provider: "OpenSea",
      fetchedAt: 1_760_000_000_000 + i,
      result: { total: { floor_price: 0.5, floor_price_symbol: "ETH" } },
    } as never;
  }
}

const host = {
  status: () => ({ dataScope: "Workspace", dataScopeKey: "workspace", tools: [] }),
  floor: () => scopedFloorTotal(state, null),
} as unknown as WorkspaceHandle;

export const floorTool = () => executeWorkspaceTool("counter_floor_total", { scope: "active" }, connection, () => {}, host);
export const bareFloor = () => scopedFloorTotal(state, null);

export function firstHelpSearch() {
  resetGuideArticles();
  return executeViewHelpTool("zantro_help_read", { query: "wallet import", articleId: null }, connection, () => {});
}
export const bareGuideFetches = () =>
  Promise.all(guidePages.map((page) => fetch(`/zantro-guide/${page}`).then((response) => response.text())));
