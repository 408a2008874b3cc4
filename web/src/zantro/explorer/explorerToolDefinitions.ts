// The registry records of the assistant's four Explorer tools, in offering
// order. A leaf module, so the registry can take it without the executor.
import type { ToolAccess } from "../assistant/permissionProfiles";

export interface ExplorerToolDefinition {
  id: string;
  name: string;
  label: string;
  access: ToolAccess;
  description: string;
}

export const explorerToolDefinitions: readonly ExplorerToolDefinition[] = [
  {
    id: "explorer.read",
    name: "zantro_explorer_read",
    label: "Read Explorer Inventory",
    access: "read",
    description:
      "Read paginated local Explorer wallet sources, folders and imported assets. No keys or private wallet data. This is local inventory, not proof of current on-chain ownership.",
  },
  {
    id: "explorer.organize",
    name: "zantro_explorer_organize",
    label: "Organize Explorer",
    access: "write",
    description:
      "Create/rename local Explorer folders and move imported asset entries within their owning wallet source. Not an on-chain transfer.",
  },
  {
    id: "wallet_bridge.manage",
    name: "zantro_wallet_bridge",
    label: "Operate Wallet Bridge",
    access: "write",
    description:
      "Select a chain, request a wallet connection, load inventory and import exact assets using the existing Wallet Bridge. User wallet approvals stay with the user; no transaction signing or account creation.",
  },
  {
    id: "workspace.data_scope",
    name: "zantro_data_scope",
    label: "Select Data Scope",
    access: "write",
    description: "List and select existing Data Gateway scopes for requested work. Cannot change Tool Gateway permissions.",
  },
];

/** The top-level argument keys of each tool. */
export const explorerToolKeys: Readonly<Record<string, readonly string[]>> = {
  zantro_explorer_read: ["sourceId", "offset", "limit"],
  zantro_explorer_organize: ["action", "parameters"],
  zantro_wallet_bridge: ["action", "parameters"],
  zantro_data_scope: ["action", "parameters"],
};
