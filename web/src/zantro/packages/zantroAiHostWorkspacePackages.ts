// The host's composition of the assistant's packages: Zantro AI first, then
// the agent wallets and the native views, merged and checked as one, with
// the terminal extension beside them. The tool executors of the package's
// families join the agent execution here.
import { agentWalletsPackage } from "../agentWallets/agentWalletPanels";
import {
  packageContributions,
  zantroAiHostWorkspacePackages,
  type CombinedContributions,
  type PackageContribution,
  type TerminalExtension,
} from "../workspace/packageContributions";
import { registerViewHelpTools } from "../assistant/viewHelpAgentTools";
import { registerWorkspaceTools } from "../assistant/workspaceAgentTools";
import { nativeViewsPackage } from "./nativeViewsPackage";
import { zantroAiTerminalExtension } from "./zantroAiTerminalExtension";
import { noBuilderInstallations, zantroAiPackage, type BuilderInstallations } from "./zantroAiPanels";

registerWorkspaceTools();
registerViewHelpTools();

// The dock hands the extension to the terminal untouched.
const terminalExtension = zantroAiTerminalExtension as unknown as TerminalExtension;

/** The three packages in their order. */
export function hostPackages(installed: BuilderInstallations = noBuilderInstallations): PackageContribution[] {
  return [zantroAiPackage(installed), agentWalletsPackage, nativeViewsPackage];
}

/** The merged packages and the terminal extension; throws a package's inconsistency. */
export function composeWorkspacePackages(installed: BuilderInstallations = noBuilderInstallations): CombinedContributions {
  return { ...packageContributions(hostPackages(installed)), terminalExtension };
}

export interface WorkspacePackagesInput {
  /** The Zantro AI plug-in is installed and enabled. */
  aiPackageEnabled: boolean;
  builder?: BuilderInstallations;
  mergeInstalledPlugins?(combined: CombinedContributions): CombinedContributions;
}

/** What the workspace shows: the host's packages only while the AI plug-in is on, then the installed plug-ins. */
export function workspacePackages(input: WorkspacePackagesInput): CombinedContributions {
  return zantroAiHostWorkspacePackages({
    aiPackageEnabled: input.aiPackageEnabled,
    aiPackages: hostPackages(input.builder),
    terminalExtension,
    mergeInstalledPlugins: input.mergeInstalledPlugins,
  });
}
