// The agent wallets package: the Wallets settings page, the AI Wallet panel
// and the assistant's two wallet tools. The workspace contributes it only
// while the AI package is enabled (the host's package list).
import type { PackageContribution } from "../workspace/packageContributions";
import { AgentWalletSettings } from "./AgentWalletSettings";
import { lazyComponent } from "../lazyComponent";
import { agentWalletToolDefinitions } from "./agentWalletTools";
// Each provider's setup view registers itself with the Wallets page.
import "./MetaMaskSetup";
import "./PhantomSetup";
import "./AgentWallets.css";

// The panel's code (with the QR encoder of its Receive view) loads when it is first shown.
const AgentWalletTool = lazyComponent(() => import("./AgentWalletTool").then((m) => m.AgentWalletTool));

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
