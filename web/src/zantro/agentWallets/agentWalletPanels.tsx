// The agent wallets package: the Wallets settings page, the AI Wallet panel
// and the assistant's two wallet tools. The workspace contributes it only
// while the AI package is enabled (the host's package list).
import type { PackageContribution } from "../workspace/packageContributions";
import { AgentWalletSettings } from "./AgentWalletSettings";
import { AgentWalletTool } from "./AgentWalletTool";
import { agentWalletToolDefinitions } from "./agentWalletTools";
// Each provider's setup view registers itself with the Wallets page.
import "./MetaMaskSetup";
import "./PhantomSetup";
import "./AgentWallets.css";

export const agentWalletsPackage: PackageContribution = {
  packageId: "agent-wallets",
  settingsPages: [{ id: "wallet", label: "Wallets", component: AgentWalletSettings }],
  toolDefinitions: agentWalletToolDefinitions,
  panels: [
    {
      id: "agent-wallets",
      title: "AI Wallet",
      content: ({ onHeightChange }) => <AgentWalletTool onHeightChange={onHeightChange} />,
    },
  ],
  menus: [{ panelId: "agent-wallets", label: "AI Wallet", section: "zantro-ai-wallets" }],
};
