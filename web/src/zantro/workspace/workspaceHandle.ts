// The workspace handle the dock gives to package runtimes and the AI
// terminal: the assistant reads and changes which panels are shown, picks the
// data scope and asks for counts through it. Every operation reads the dock's
// latest state through `read()`, never a copy taken when the handle was made.
import {
  dataScopeKey,
  listDataScopes,
  resolveScope,
  scopeChoices,
  type ScopeSelection,
} from "../gateway/zantroDataGateway";
import { scopedFloorTotal } from "../market/collectionFloor";
import { createToolGateway } from "../assistant/zantroToolGateway";
import type { ProjectState } from "../projectDocument";
import { agentWalletsPanelId, builtInPanelIds, builtInPanelTitles, type WorkspacePanelPlacement } from "./workspacePanels";
import { workspaceToolVisibility } from "./workspaceToolVisibility";
import type { CombinedContributions, WorkspaceHandle, WorkspaceStatus } from "./workspaceTypes";

export const toolNotAvailable = "Tool is not available.";
export const chooseExistingScope = "Choose an existing data scope.";
export const analysisNotInstalled = "Analysis package is not installed.";

export type { WorkspaceToolStatus, WorkspaceStatus, DataScopeEntry, WorkspaceHandle } from "./workspaceTypes";

/** What the handle reads from the dock at the moment of each call. */
export interface DockSnapshot {
  placements: readonly WorkspacePanelPlacement[];
  contributions: CombinedContributions;
  scopeId: string;
  project: ProjectState;
  canvasSelection: readonly string[];
  isOnScreen(id: string): boolean;
}

/** How the handle changes the dock. */
export interface DockControls {
  read(): DockSnapshot;
  changePlacements(
    change: (list: readonly WorkspacePanelPlacement[]) => WorkspacePanelPlacement[],
    effects: { scrollIntoView?: string; showCanvasRow?: boolean },
  ): void;
  newPlacement(id: string, list: readonly WorkspacePanelPlacement[]): WorkspacePanelPlacement;
  selectScope(scopeId: string): void;
  /** Resolves after the dock has drawn the change (two animation frames). */
  afterDraw(): Promise<void>;
}

/** The selected scope as the dock's snapshot gives it. */
export function selectedScope(snapshot: Pick<DockSnapshot, "scopeId" | "project" | "canvasSelection">): ScopeSelection {
  return resolveScope(snapshot.scopeId, listDataScopes(snapshot.project), snapshot.canvasSelection);
}

export function workspaceToolList(contributions: CombinedContributions): { id: string; label: string }[] {
  const builtIn = builtInPanelIds
    .filter((id) => id !== agentWalletsPanelId)
    .map((id) => ({ id, label: builtInPanelTitles[id] }));
  return [...builtIn, ...contributions.panels.map((panel) => ({ id: panel.id, label: panel.title }))];
}

export function createWorkspaceHandle(dock: DockControls): WorkspaceHandle {
  const status = (): WorkspaceStatus => {
    const snapshot = dock.read();
    return {
      dataScope: selectedScope(snapshot).label,
      dataScopeKey: dataScopeKey(snapshot.scopeId, snapshot.canvasSelection),
      tools: workspaceToolList(snapshot.contributions).map(({ id, label }) => {
        const placement = snapshot.placements.find((entry) => entry.id === id);
        return {
          id,
          label,
          enabled: placement !== undefined && !placement.collapsed,
          visible: snapshot.isOnScreen(id),
          userControlled: id === "tool-gateway",
        };
      }),
    };
  };

  return {
    availableToolNames: () => dock.read().contributions.toolDefinitions.map((tool) => tool.name),
    status,
    async setVisibility(toolId, visible) {
      const snapshot = dock.read();
      if (!workspaceToolList(snapshot.contributions).some((tool) => tool.id === toolId)) throw new Error(toolNotAvailable);
      const result = workspaceToolVisibility(snapshot.placements, toolId, visible, dock.newPlacement);
      if ("error" in result) throw new Error(result.error);
      const showCanvasRow = visible && snapshot.placements.some((entry) => entry.id === toolId && entry.mode === "canvas-top");
      dock.changePlacements(() => result.list, { scrollIntoView: visible ? toolId : undefined, showCanvasRow });
      await dock.afterDraw();
      const tool = status().tools.find((entry) => entry.id === toolId)!;
      return { toolId, label: tool.label, enabled: tool.enabled, visible: tool.visible };
    },
    dataScopes: () => {
      const snapshot = dock.read();
      return { active: snapshot.scopeId, scopes: scopeChoices(listDataScopes(snapshot.project)) };
    },
    async setDataScope(scopeId) {
      const choices = scopeChoices(listDataScopes(dock.read().project));
      if (!choices.some((scope) => scope.id === scopeId)) throw new Error(chooseExistingScope);
      dock.selectScope(scopeId);
      await dock.afterDraw();
      return { scopeId, selected: true };
    },
    async count(toolId) {
      // The Tool Gateway on the current scope: its grant check and texts hold
      // here as on the Permissions page.
      const snapshot = dock.read();
      const scope = selectedScope(snapshot);
      const gateway = createToolGateway(
        () => ({ state: snapshot.project, assetIds: scope.assetIds }),
        () => scope.available,
        [],
      );
      return gateway.invokeTool(toolId, {});
    },
    marketScope() {
      const snapshot = dock.read();
      return { state: snapshot.project, assetIds: selectedScope(snapshot).assetIds };
    },
    async floor() {
      const snapshot = dock.read();
      return scopedFloorTotal(snapshot.project, selectedScope(snapshot).assetIds);
    },
    async analyze(input) {
      const analysis = dock.read().contributions.analysis;
      if (!analysis) throw new Error(analysisNotInstalled);
      return analysis(input);
    },
  };
}
