// The assistant's two read-only wallet tools. They list wallets and refresh
// one balance; they never create wallets, read recovery words or sign. The
// grant of each tool is checked before the command and again after it, so a
// permission taken away while a command runs still stops the answer.
import { assertMarketOnline } from "../market/syncScheduler";
import { invoke } from "../invoke";
import type { PackageToolDefinition } from "../workspace/packageContributions";
import type { AgentWallet } from "./walletPresentation";

export const agentWalletToolDefinitions: PackageToolDefinition[] = [
  {
    id: "wallets.read",
    name: "agent_wallet_list",
    label: "Read Agent Wallets",
    access: "read",
    description:
      "List Zantro Agent Wallet names, public Bitcoin, EVM and Solana addresses and setup status. No recovery words or unlock credentials.",
  },
  {
    id: "wallets.balance",
    name: "agent_wallet_balance",
    label: "Read Agent Wallet Balance",
    access: "read",
    description: "Refresh one Zantro Agent Wallet balance. Does not sign, spend, create wallets or reveal recovery words.",
  },
];

/** Whether a model connection holds a tool's grant; the assistant's settings answer it. */
export type AgentWalletGrantCheck = (connection: unknown, toolId: string, access: "read" | "write") => boolean;

// The assistant's settings store registers the real check; until then no
// model connection holds any grant.
let grantCheck: AgentWalletGrantCheck = () => false;
export function setAgentWalletGrantCheck(check: AgentWalletGrantCheck): void {
  grantCheck = check;
}

const walletIdPattern = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/;
const listNote =
  "Wallet creation and recovery backups are user-only. Xverse AI Wallets support prepared inscription signing through Create inscription permission; arbitrary sends are not exposed.";

const isPlainObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && Object.getPrototypeOf(value) === Object.prototype;

function summary(wallet: AgentWallet, connection: unknown) {
  const xverse = wallet.provider === "xverse";
  return {
    walletId: wallet.id,
    name: wallet.name,
    provider: wallet.provider,
    network: wallet.network,
    status: wallet.status,
    paymentAddress: wallet.paymentAddress,
    ordinalsAddress: wallet.ordinalsAddress,
    agentSigningEnabled: xverse && wallet.status === "ready" && grantCheck(connection, "inscription.create", "write"),
    signingCapabilities: xverse ? ["inscription.create"] : [],
  };
}

export async function executeAgentWalletTool(
  name: string,
  args: unknown,
  connection: unknown,
  checkActive: () => void,
): Promise<unknown> {
  const tool = agentWalletToolDefinitions.find((definition) => definition.name === name);
  if (!tool) throw new Error("Unknown Agent Wallet tool.");
  const gate = () => {
    checkActive();
    if (!grantCheck(connection, tool.id, "read")) {
      throw new Error(`Enable ${tool.label} (read) in AI Settings → Permissions.`);
    }
  };
  gate();
  const keys = isPlainObject(args) ? Object.keys(args) : null;
  const expectedKeys = name === "agent_wallet_list" ? [] : ["walletId"];
  if (!keys || keys.length !== expectedKeys.length || !expectedKeys.every((key) => keys.includes(key))) {
    throw new Error("Invalid Agent Wallet arguments.");
  }

  if (name === "agent_wallet_list") {
    const list = await invoke<AgentWallet[]>("zantro_agent_wallets_list");
    gate();
    return { wallets: list.map((wallet) => summary(wallet, connection)), note: listNote };
  }

  const walletId = (args as Record<string, unknown>).walletId;
  if (typeof walletId !== "string" || !walletIdPattern.test(walletId)) {
    throw new Error("Use an exact walletId returned by Read Agent Wallets.");
  }
  const startedAt = Math.floor(Date.now() / 1000);
  assertMarketOnline();
  const wallet = await invoke<AgentWallet>("zantro_agent_wallet_refresh", { id: walletId });
  gate();
  return {
    ...summary(wallet, connection),
    balance: wallet.balance,
    balanceUpdatedAt: wallet.balanceUpdatedAt,
    refreshed: wallet.balanceUpdatedAt !== null && wallet.balanceUpdatedAt >= startedAt,
    notice: wallet.notice,
    units: wallet.provider === "xverse" ? "sats" : "token amounts",
  };
}
