// The dock's conversation with the rest of the page through window events:
// opening, toggling and closing panels, the on-screen and modes
// announcements, and the agent wallets panel's first showing.
import { useCallback, useEffect, type MutableRefObject } from "react";
import { readStored, writeStored } from "../browserStorage";
import { canvasScroll, dockEvents } from "./dockDom";
import { dockStorageKeys } from "./dockStorage";
import { isPanelOnScreen, panelsOnScreen } from "./panelVisibility";
import { agentWalletsPanelId, canOpenPanel, type WorkspacePanelPlacement } from "../workspace/workspacePanels";
import { applyOpenRule, newPlacement } from "../workspace/workspaceToolVisibility";

export interface DockEventInputs {
  frame: HTMLElement | null;
  latestFrame(): HTMLElement | null;
  placements: readonly WorkspacePanelPlacement[];
  placementsRef: MutableRefObject<WorkspacePanelPlacement[]>;
  contributed: ReadonlySet<string>;
  commitPlacements(
    list: WorkspacePanelPlacement[],
    effects?: { scrollIntoView?: string | null; showCanvasRow?: boolean },
  ): void;
}

export function useDockEvents({ frame, latestFrame, placements, placementsRef, contributed, commitPlacements }: DockEventInputs): void {
  // ---- the modes announcement after every change of the list ----
  useEffect(() => {
    const modes: Record<string, string> = {};
    for (const placement of placements) modes[placement.id] = placement.mode;
    window.dispatchEvent(new CustomEvent(dockEvents.modes, { detail: modes }));
  }, [placements]);

  // ---- the on-screen announcement: after every render, on scroll, on request ----
  const announce = useCallback(() => {
    const ids = panelsOnScreen(latestFrame(), placementsRef.current.map((placement) => placement.id));
    window.dispatchEvent(new CustomEvent(dockEvents.changed, { detail: ids }));
  }, []);
  useEffect(announce);
  useEffect(() => {
    if (!frame) return;
    frame.addEventListener("scroll", announce, true);
    return () => frame.removeEventListener("scroll", announce, true);
  }, [frame, announce]);

  // ---- incoming window events ----
  const openPanel = useCallback(
    (detail: unknown, toggle: boolean) => {
      if (!canOpenPanel(detail, contributed)) return;
      const currentFrame = latestFrame();
      const visible = isPanelOnScreen(currentFrame, detail);
      const result = applyOpenRule(placementsRef.current, detail, toggle, visible, canvasScroll(currentFrame));
      commitPlacements(result.list, { scrollIntoView: result.scrollIntoView, showCanvasRow: result.showCanvasRow });
    },
    [contributed, commitPlacements],
  );
  useEffect(() => {
    const onOpen = (event: Event) => openPanel((event as CustomEvent).detail, false);
    const onToggle = (event: Event) => openPanel((event as CustomEvent).detail, true);
    const onCloseFileBox = () => {
      const list = placementsRef.current;
      if (list.some((placement) => placement.id === "file-box")) {
        commitPlacements(list.filter((placement) => placement.id !== "file-box"));
      }
    };
    window.addEventListener(dockEvents.open, onOpen);
    window.addEventListener(dockEvents.toggle, onToggle);
    window.addEventListener(dockEvents.closeFileBox, onCloseFileBox);
    window.addEventListener(dockEvents.request, announce);
    return () => {
      window.removeEventListener(dockEvents.open, onOpen);
      window.removeEventListener(dockEvents.toggle, onToggle);
      window.removeEventListener(dockEvents.closeFileBox, onCloseFileBox);
      window.removeEventListener(dockEvents.request, announce);
    };
  }, [openPanel, commitPlacements, announce]);

  // ---- the agent wallets panel opens by itself the first time it is contributed ----
  useEffect(() => {
    if (!contributed.has(agentWalletsPanelId)) return;
    if (readStored(dockStorageKeys.agentWalletsShown) === "shown") return;
    const list = placementsRef.current;
    if (!list.some((placement) => placement.id === agentWalletsPanelId)) {
      commitPlacements([...list, newPlacement(agentWalletsPanelId, list, canvasScroll(latestFrame()))]);
    }
    writeStored(dockStorageKeys.agentWalletsShown, "shown");
  }, [contributed, commitPlacements]);
}
