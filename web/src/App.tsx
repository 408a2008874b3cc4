// The workspace root: owns the view preferences, the start-up overlay and
// the workspace shortcuts, and lays out the frame with its menu bar.
import { useEffect, useMemo, useRef, useState } from "react";
import { redoAction, undoAction, workspaceActions } from "./zantro/actions/actionTable";
import { workspacePackages } from "./zantro/packages/zantroAiHostWorkspacePackages";
import { useBuilderInstallations } from "./zantro/extensions/builder/builderContribution";
import { aiPackageEnabled, mergeInstalledPlugins } from "./zantro/plugins/installedWorkspacePlugins";
import { InstalledPluginPanel } from "./zantro/plugins/InstalledPluginPanel";
import { useInstalledPlugins } from "./zantro/plugins/pluginStore";
import type { SelectionMode } from "./zantro/selection/SelectionToolbar";
import { useActionShortcuts } from "./zantro/actions/useActionShortcuts";
import { exportZantroSync, newProject, openProjectFile, saveProject, saveProjectAs } from "./zantro/bundle/zantroProjectFile";
import { StartupOverlay, startupOverlayMs } from "./zantro/frame/StartupOverlay";
import { registerMarketBridgeDialog } from "./zantro/market/MarketBridgeDialog";
import { MarketSyncRuntime } from "./zantro/market/MarketSyncRuntime";
import { ExchangeRateAutoRefresh, registerExchangeRateSettings } from "./zantro/currency/ExchangeRateSettings";
import { registerAiApiSettings } from "./zantro/assistant/aiApiSettingsSlot";
import { connectToolFamilyGrants } from "./zantro/assistant/zantroToolPermissions";
import { WorkspaceFrame } from "./zantro/frame/WorkspaceFrame";
import { WalletImportHost } from "./zantro/menu/WalletImportHost";
import { ZantroMenuBar, type ProjectFileActions } from "./zantro/menu/ZantroMenuBar";
import { MetadataFileChooser } from "./zantro/metadata/MetadataFileChooser";
import { useViewPreferences } from "./zantro/useViewPreferences";
import { ZantroContextHelp } from "./zantro/help/ZantroContextHelp";
import { markWorkspaceRendered } from "./zantro/startup/workspaceRendered";
import { registerDialogContent } from "./zantro/menu/dialogContent";
import { lazyComponent } from "./zantro/lazyComponent";
import "./App.css";

// The welcome opens once the start-up overlay has gone; its code loads then.
const ZantroWelcome = lazyComponent(() => import("./zantro/welcome/ZantroWelcome").then((m) => m.ZantroWelcome), null);

// Dialog content of features that are built: filled once for the page.
registerMarketBridgeDialog();
registerExchangeRateSettings();
registerAiApiSettings();
connectToolFamilyGrants();
// These dialogs' code loads when one is first opened.
registerDialogContent("updates", lazyComponent(() => import("./zantro/updates/UpdatesDialog").then((m) => m.ZantroUpdates)));
registerDialogContent("guide", lazyComponent(() => import("./zantro/help/GuideDialog").then((m) => m.ZantroGuide)));
registerDialogContent(
  "chain-apis",
  lazyComponent(() => import("./zantro/chains/BlockchainApiSettings").then((m) => m.BlockchainApiSettings)),
);
registerDialogContent(
  "wallet-import",
  lazyComponent(() => import("./zantro/chains/WalletImportDialog").then((m) => m.WalletImportDialog)),
);
registerDialogContent("plugin-manager", lazyComponent(() => import("./zantro/plugins/PluginManager").then((m) => m.PluginManager)));

// New Project also clears the Explorer selection, which belongs to the old project.
const projectFileActions = (clearSelection: () => void): ProjectFileActions => ({
  newProject: () => void newProject(clearSelection),
  openProject: () => void openProjectFile(),
  save: () => void saveProject(),
  saveAs: () => void saveProjectAs(),
  exportSync: () => void exportZantroSync(),
});

export function App() {
  const view = useViewPreferences();
  const [starting, setStarting] = useState(true);
  const metadataChooser = useRef<HTMLInputElement>(null);
  const [selectionMode, setSelectionMode] = useState<SelectionMode>("pointer");
  // The focused canvas reports its selected assets here.
  const [canvasSelection, setCanvasSelection] = useState<readonly string[]>([]);
  const [selectedItemId, setSelectedItemId] = useState<string | null>(null);
  const projectFiles = useMemo(() => projectFileActions(() => setSelectedItemId(null)), []);
  const installed = useInstalledPlugins().plugins;
  const builder = useBuilderInstallations();
  const contributions = useMemo(
    () =>
      workspacePackages({
        aiPackageEnabled: aiPackageEnabled(installed),
        builder,
        mergeInstalledPlugins: (combined) =>
          mergeInstalledPlugins(combined, installed, (plugin) => <InstalledPluginPanel plugin={plugin} />),
      }),
    [installed, builder],
  );
  useActionShortcuts(workspaceActions);

  useEffect(() => markWorkspaceRendered(), []);

  useEffect(() => {
    const timer = window.setTimeout(() => setStarting(false), startupOverlayMs);
    return () => window.clearTimeout(timer);
  }, []);

  const menuBar = (
    <ZantroMenuBar
      view={view}
      itemSelected={selectedItemId !== null}
      packageMenus={contributions.menus}
      undo={undoAction.perform}
      redo={redoAction.perform}
      files={projectFiles}
      importMetadata={() => metadataChooser.current?.click()}
    />
  );

  return (
    <>
      <WorkspaceFrame
        view={view}
        selectionMode={selectionMode}
        setSelectionMode={setSelectionMode}
        canvasSelection={canvasSelection}
        setCanvasSelection={setCanvasSelection}
        contributions={contributions}
        menuBar={menuBar}
        selectedItemId={selectedItemId}
        setSelectedItemId={setSelectedItemId}
      />
      <MarketSyncRuntime />
      <ExchangeRateAutoRefresh />
      <WalletImportHost />
      <MetadataFileChooser ref={metadataChooser} />
      <ZantroContextHelp />
      {starting ? <StartupOverlay /> : <ZantroWelcome />}
    </>
  );
}
