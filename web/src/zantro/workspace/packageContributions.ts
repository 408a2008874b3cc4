// Feature packages extend the workspace through one contribution each:
// panels, menu entries, background runtimes, settings pages, assistant tool
// definitions and an optional analysis capability. `packageContributions`
// checks all of them together and merges them; any inconsistency stops the
// combination with an Error whose message names what is wrong.
import { agentWalletsPanelId, packagePanelIdPattern } from "./workspacePanels";
import type { CombinedContributions, PackageContribution, TerminalExtension } from "./workspaceTypes";

export type {
  PackagePanelRenderProps,
  PackagePanel,
  PackageMenuSection,
  PackageMenuEntry,
  PackageRuntime,
  PackageSettingsPage,
  PackageToolDefinition,
  AnalysisCapability,
  PackageContribution,
  TerminalExtension,
  CombinedContributions,
} from "./workspaceTypes";

export const noContributions: CombinedContributions = Object.freeze({
  panels: [],
  menus: [],
  runtimes: [],
  settingsPages: [],
  toolDefinitions: [],
}) as CombinedContributions;

// Each settings page id belongs to exactly one package.
const settingsPageOwners: Readonly<Record<string, string>> = {
  wallet: "agent-wallets",
  general: "zantro-ai",
  scheduler: "zantro-ai",
};

const blank = (text: unknown) => typeof text !== "string" || text.trim() === "";

/** Checks every package in order and merges them; throws on the first inconsistency. */
export function packageContributions(packages: readonly PackageContribution[]): CombinedContributions {
  const combined: CombinedContributions = { panels: [], menus: [], runtimes: [], settingsPages: [], toolDefinitions: [] };
  const packageIds = new Set<string>();
  const pageIds = new Set<string>();
  const toolIds = new Set<string>();
  const toolNames = new Set<string>();
  const panelIds = new Set<string>();
  const runtimeIds = new Set<string>();

  for (const contribution of packages) {
    const { packageId } = contribution;
    if (packageIds.has(packageId)) throw new Error(`Duplicate package contribution: ${packageId}`);
    packageIds.add(packageId);

    for (const page of contribution.settingsPages ?? []) {
      const owner = Object.prototype.hasOwnProperty.call(settingsPageOwners, page.id) ? settingsPageOwners[page.id] : null;
      if (owner !== packageId || pageIds.has(page.id) || blank(page.label)) {
        throw new Error(`Invalid, duplicate or unowned settings page: ${page.id}`);
      }
      pageIds.add(page.id);
      combined.settingsPages.push(page);
    }

    for (const tool of contribution.toolDefinitions ?? []) {
      const valid =
        typeof tool.id === "string" &&
        /^[a-z0-9_.-]+$/.test(tool.id) &&
        typeof tool.name === "string" &&
        /^[a-z0-9_]+$/.test(tool.name) &&
        !toolIds.has(tool.id) &&
        !toolNames.has(tool.name) &&
        !blank(tool.label) &&
        (tool.access === "read" || tool.access === "write");
      if (!valid) throw new Error(`Invalid or duplicate package tool: ${tool.id}`);
      toolIds.add(tool.id);
      toolNames.add(tool.name);
      combined.toolDefinitions.push(tool);
    }

    const ownPanels = new Set<string>();
    for (const panel of contribution.panels) {
      const shaped = panel.id === agentWalletsPanelId || packagePanelIdPattern.test(panel.id);
      if (!shaped || panelIds.has(panel.id)) throw new Error(`Invalid or duplicate package panel: ${panel.id}`);
      if (panel.id === agentWalletsPanelId && packageId !== "agent-wallets") {
        throw new Error("The legacy Agent Wallets ID belongs to the agent-wallets package.");
      }
      if (blank(panel.title)) throw new Error("Package panel title is required.");
      panelIds.add(panel.id);
      ownPanels.add(panel.id);
      combined.panels.push(panel);
    }

    for (const runtime of contribution.runtimes ?? []) {
      if (blank(runtime.id) || runtimeIds.has(runtime.id)) throw new Error(`Duplicate package runtime: ${runtime.id}`);
      runtimeIds.add(runtime.id);
      combined.runtimes.push(runtime);
    }

    if (contribution.analysis) {
      if (combined.analysis) throw new Error("Conflicting analysis capability.");
      combined.analysis = contribution.analysis;
    }

    const menuPanels = new Set<string>();
    for (const entry of contribution.menus) {
      if (!ownPanels.has(entry.panelId) || menuPanels.has(entry.panelId) || blank(entry.label)) {
        throw new Error("Package menu must reference one of its own panels exactly once.");
      }
      menuPanels.add(entry.panelId);
      combined.menus.push(entry);
    }
  }
  return combined;
}

/** What the host knows about the AI package and the packages that come with it. */
export interface WorkspacePackageHost {
  /** The AI package plug-in (`zantro-ai` 1.0.0) is installed and enabled in the plug-in manager. */
  aiPackageEnabled: boolean;
  /** The AI package, the agent wallets package and the inscription views, in this order. */
  aiPackages: readonly PackageContribution[];
  terminalExtension?: TerminalExtension;
  /** The plug-in manager's merge of installed plug-ins into the combination. */
  mergeInstalledPlugins?(combined: CombinedContributions): CombinedContributions;
}

/**
 * The workspace's packages: the AI package and its companions only while
 * the AI package plug-in is enabled, then the installed plug-ins merged in.
 */
export function zantroAiHostWorkspacePackages(host: WorkspacePackageHost): CombinedContributions {
  const combined = host.aiPackageEnabled
    ? { ...packageContributions(host.aiPackages), terminalExtension: host.terminalExtension }
    : packageContributions([]);
  return host.mergeInstalledPlugins ? host.mergeInstalledPlugins(combined) : combined;
}

/** The host as this build has it: no plug-in manager yet, so no package. */
export const workspacePackageHostWithoutPlugins: WorkspacePackageHost = { aiPackageEnabled: false, aiPackages: [] };
