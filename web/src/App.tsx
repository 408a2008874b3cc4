// The workspace root: owns the view preferences, the start-up overlay and
// the workspace shortcuts, and lays out the frame.
import { useEffect, useMemo, useState } from "react";
import { workspaceActions } from "./zantro/actions/actionTable";
import { workspacePackageHostWithoutPlugins, zantroAiHostWorkspacePackages } from "./zantro/dock/packageContributions";
import type { SelectionMode } from "./zantro/dock/panelRegistry";
import { useActionShortcuts } from "./zantro/actions/useActionShortcuts";
import { StartupOverlay, startupOverlayMs } from "./zantro/frame/StartupOverlay";
import { MarketBridgeDialogHost } from "./zantro/market/MarketBridgeDialog";
import { MarketSyncRuntime } from "./zantro/market/MarketSyncRuntime";
import { WorkspaceFrame } from "./zantro/frame/WorkspaceFrame";
import { useViewPreferences } from "./zantro/useViewPreferences";
import "./App.css";

export function App() {
  const view = useViewPreferences();
  const [starting, setStarting] = useState(true);
  const [selectionMode, setSelectionMode] = useState<SelectionMode>("pointer");
  // The canvas reports its selected assets here once it is drawn.
  const [canvasSelection] = useState<readonly string[]>([]);
  const contributions = useMemo(() => zantroAiHostWorkspacePackages(workspacePackageHostWithoutPlugins), []);
  useActionShortcuts(workspaceActions);

  useEffect(() => {
    const timer = window.setTimeout(() => setStarting(false), startupOverlayMs);
    return () => window.clearTimeout(timer);
  }, []);

  return (
    <>
      <WorkspaceFrame
        view={view}
        selectionMode={selectionMode}
        setSelectionMode={setSelectionMode}
        canvasSelection={canvasSelection}
        contributions={contributions}
      />
      <MarketSyncRuntime />
      <MarketBridgeDialogHost />
      {starting && <StartupOverlay />}
    </>
  );
}
