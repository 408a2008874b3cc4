// One row per built-in panel: its title and what its frame shows, given the
// inputs the dock hands every panel. A feature fills its panel in by
// replacing its row's content; until then the row shows a placeholder.
import type { ReactNode } from "react";
import { closeFileBox } from "../fileBox/fileBox";
import type { ProjectState } from "../projectDocument";
import type { PackageSettingsPage, PackageToolDefinition, TerminalExtension } from "../workspace/packageContributions";
import { SelectionToolbar, type SelectionMode } from "../selection/SelectionToolbar";
import { ContextHelpToggle } from "../help/ZantroContextHelp";
import { SearchSlotTarget } from "./searchSlot";
import { ToolWorkspacePlaceholder } from "./ToolWorkspacePlaceholder";
import type { TerminalExtension as TerminalExtensionObject } from "../assistant/zantroTerminalRequest";
import type { WorkspaceHandle } from "../workspace/workspaceHandle";
import type { DataScope } from "../gateway/zantroAssetQuery";
import { builtInPanelTitles, type BuiltInPanelId } from "../workspace/workspacePanels";
import { createToolGateway, unavailableScopeLabel } from "../assistant/zantroToolGateway";
import { lazyComponent } from "../lazyComponent";

// No panel is placed on a fresh workspace: each content's code loads when
// its panel is first shown.
const FileBoxCanvas = lazyComponent(() => import("../fileBox/FileBoxCanvas").then((m) => m.FileBoxCanvas));
const ZantroAiTerminal = lazyComponent(() => import("../assistant/ZantroAiTerminal").then((m) => m.ZantroAiTerminal));
const ZantroDataGatewayPanel = lazyComponent(() =>
  import("../gateway/ZantroDataGatewayPanel").then((m) => m.ZantroDataGatewayPanel),
);
const ZantroCounter = lazyComponent(() => import("../counter/ZantroCounter").then((m) => m.ZantroCounter));
const CurrencyCalculator = lazyComponent(() => import("../currency/CurrencyCalculator").then((m) => m.CurrencyCalculator));
const ZantroToolGatewayPanel = lazyComponent(() =>
  import("../assistant/ZantroToolGatewayPanel").then((m) => m.ZantroToolGatewayPanel),
);

/** Everything a built-in panel's content may draw on. */
export interface PanelContentInputs {
  project: ProjectState;
  docked: boolean;
  scopeId: string;
  /** The project's derived data scopes (wallets, folders, collections). */
  scopes: DataScope[];
  scopeLabel: string;
  /** Asset ids of the selected data scope; null for the whole workspace. */
  scopeAssetIds: string[] | null;
  selectScope(scopeId: string): void;
  selectionMode: SelectionMode;
  setSelectionMode(mode: SelectionMode): void;
  workspace: WorkspaceHandle;
  terminalExtension?: TerminalExtension;
  settingsPages: PackageSettingsPage[];
  toolDefinitions: PackageToolDefinition[];
}

/**
 * The inputs a row's content may draw on beyond the dock's own: the whole
 * document, and the data scopes derived from it.
 */
export type PanelDocumentInput = "project" | "scopes";

/** The inputs that come from the document, by what a row reads to be given them. */
export const documentInputs: Partial<Record<keyof PanelContentInputs, PanelDocumentInput>> = {
  project: "project",
  scopes: "scopes",
  scopeLabel: "scopes",
  scopeAssetIds: "scopes",
};

export interface BuiltInPanelRow {
  title: string;
  content(inputs: PanelContentInputs): ReactNode;
  /**
   * What of the document the content reads. Content is drawn again on a
   * document change only when it reads what changed, and the scopes are
   * worked out only while a placed panel reads them; content must not look
   * at the inputs (`documentInputs`) of what it does not read.
   */
  reads?: readonly PanelDocumentInput[];
  /** Re-creates the content whenever this key changes (the AI settings follow the data scope). */
  contentKey?(inputs: PanelContentInputs): string;
  /** A close button on the floating heading. */
  onClose?(): void;
}

export const panelRegistry: Record<Exclude<BuiltInPanelId, "agent-wallets">, BuiltInPanelRow> = {
  "file-box": {
    title: builtInPanelTitles["file-box"],
    content: () => <FileBoxCanvas />,
    onClose: closeFileBox,
  },
  search: { title: builtInPanelTitles.search, content: () => <SearchSlotTarget /> },
  counter: {
    title: builtInPanelTitles.counter,
    content: (inputs) => (
      <ZantroCounter
        project={inputs.project}
        assetIds={inputs.scopeAssetIds}
        scopeLabel={inputs.scopeLabel}
        docked={inputs.docked}
      />
    ),
    reads: ["project", "scopes"],
  },
  "data-gateway": {
    title: builtInPanelTitles["data-gateway"],
    content: (inputs) => (
      <ZantroDataGatewayPanel scope={inputs.scopeId} scopes={inputs.scopes} onScopeChange={inputs.selectScope} />
    ),
    reads: ["scopes"],
  },
  "tool-gateway": {
    title: builtInPanelTitles["tool-gateway"],
    content: (inputs) => (
      <ZantroToolGatewayPanel
        docked={inputs.docked}
        settingsPages={inputs.settingsPages}
        scopeLabel={inputs.scopeLabel}
        gateway={createToolGateway(
          () => ({ state: inputs.project, assetIds: inputs.scopeAssetIds }),
          () => inputs.scopeLabel !== unavailableScopeLabel,
          inputs.toolDefinitions,
        )}
      />
    ),
    contentKey: (inputs) => inputs.scopeId,
    reads: ["project", "scopes"],
  },
  currency: { title: builtInPanelTitles.currency, content: (inputs) => <CurrencyCalculator docked={inputs.docked} /> },
  selection: {
    title: builtInPanelTitles.selection,
    content: (inputs) => (
      <SelectionToolbar
          docked={inputs.docked}
          mode={inputs.selectionMode}
          setMode={inputs.setSelectionMode}
          helpToggle={<ContextHelpToggle />}
        />
    ),
  },
  calculator: { title: builtInPanelTitles.calculator, content: () => <ToolWorkspacePlaceholder /> },
  analytics: { title: builtInPanelTitles.analytics, content: () => <ToolWorkspacePlaceholder /> },
  "ai-terminal": {
    title: builtInPanelTitles["ai-terminal"],
    content: (inputs) => (
      <ZantroAiTerminal
        workspace={inputs.workspace}
        extension={inputs.terminalExtension as TerminalExtensionObject | undefined}
      />
    ),
  },
  metadata: { title: builtInPanelTitles.metadata, content: () => <ToolWorkspacePlaceholder /> },
  gamefi: { title: builtInPanelTitles.gamefi, content: () => <ToolWorkspacePlaceholder /> },
  reports: { title: builtInPanelTitles.reports, content: () => <ToolWorkspacePlaceholder /> },
};
