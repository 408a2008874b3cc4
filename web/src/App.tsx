// The workspace root: owns the view preferences, the start-up overlay and
// the workspace shortcuts, and lays out the frame.
import { useEffect, useState } from "react";
import { workspaceActions } from "./zantro/actions/actionTable";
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
  useActionShortcuts(workspaceActions);

  useEffect(() => {
    const timer = window.setTimeout(() => setStarting(false), startupOverlayMs);
    return () => window.clearTimeout(timer);
  }, []);

  return (
    <>
      <WorkspaceFrame view={view} />
      <MarketSyncRuntime />
      <MarketBridgeDialogHost />
      {starting && <StartupOverlay />}
    </>
  );
}
