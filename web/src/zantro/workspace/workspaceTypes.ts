// The shapes the workspace shares with feature packages and the assistant:
// the handle a package runtime or the terminal works through, and what a
// package contributes. Types only, so the handle, the contribution checks and
// the tool gateway can all name them without importing one another.
import type { ComponentType, ReactNode } from "react";
import type { ScopedFloorTotal } from "../market/collectionFloor";
import type { ProjectState } from "../projectDocument";
import type { PanelSize } from "./workspacePanels";

export interface WorkspaceToolStatus {
  id: string;
  label: string;
  enabled: boolean;
  visible: boolean;
  userControlled: boolean;
}

export interface WorkspaceStatus {
  dataScope: string;
  dataScopeKey: string;
  tools: WorkspaceToolStatus[];
}

export interface DataScopeEntry {
  id: string;
  label: string;
}

export interface WorkspaceHandle {
  availableToolNames(): string[];
  status(): WorkspaceStatus;
  setVisibility(toolId: string, visible: boolean): Promise<{ toolId: string; label: string; enabled: boolean; visible: boolean }>;
  dataScopes(): { active: string; scopes: DataScopeEntry[] };
  setDataScope(scopeId: string): Promise<{ scopeId: string; selected: true }>;
  count(toolId: string): Promise<unknown>;
  marketScope(): { state: ProjectState; assetIds: string[] | null };
  floor(): Promise<ScopedFloorTotal>;
  analyze(input: unknown): Promise<unknown>;
}

export interface PackagePanelRenderProps {
  /** Reports the content's own height so the dock can size the frame to it. */
  onHeightChange(height: number): void;
}

export interface PackagePanel {
  id: string;
  title: string;
  content: ReactNode | ((props: PackagePanelRenderProps) => ReactNode);
  floatingSize?: PanelSize;
  dockedSize?: PanelSize;
}

export type PackageMenuSection =
  | "zantro-ai-wallets"
  | "zantro-ai-builders"
  | "zantro-ai-analysis"
  | "analysis"
  | "metadata";

export interface PackageMenuEntry {
  panelId: string;
  label: string;
  section: PackageMenuSection | string;
}

export interface PackageRuntime {
  id: string;
  component: ComponentType<{ workspace: WorkspaceHandle }>;
}

export interface PackageSettingsPage {
  id: string;
  label: string;
  component: ComponentType<Record<string, unknown>>;
}

export interface PackageToolDefinition {
  id: string;
  name: string;
  label: string;
  access: "read" | "write";
  [field: string]: unknown;
}

export type AnalysisCapability = (input: unknown) => unknown;

export interface PackageContribution {
  packageId: string;
  panels: PackagePanel[];
  menus: PackageMenuEntry[];
  runtimes?: PackageRuntime[];
  settingsPages?: PackageSettingsPage[];
  toolDefinitions?: PackageToolDefinition[];
  analysis?: AnalysisCapability;
}

/** The assistant's terminal extension, handed through untouched when the AI package is present. */
export type TerminalExtension = Record<string, unknown>;

export interface CombinedContributions {
  panels: PackagePanel[];
  menus: PackageMenuEntry[];
  runtimes: PackageRuntime[];
  analysis?: AnalysisCapability;
  settingsPages: PackageSettingsPage[];
  toolDefinitions: PackageToolDefinition[];
  terminalExtension?: TerminalExtension;
}
