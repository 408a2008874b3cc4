// The workspace's menu bar: six top-level menus drawn from the menu tree,
// the dialogs they open, the check marks of the dock's visible panels and
// the view hook for the assistant.
import { useCallback, useEffect, useRef, useState, useSyncExternalStore } from "react";
import type { PackageMenuEntry } from "../workspace/packageContributions";
import { errorText } from "../errorText";
import { openMarketBridgeEvent } from "../market/MarketBridgeDialog";
import type { ViewPreferenceControls } from "../useViewPreferences";
import { canRedoProjectChange, canUndoProjectChange, projectChangedEvent } from "../zantroState";
import { closedDialogs, MenuDialogs, type MenuDialogState } from "./MenuDialogs";
import { MenuDropdown } from "./MenuDropdown";
import { startMenuMountTasks } from "./menuMountTasks";
import { menuOrder, menuRows, type MenuActions, type MenuEntry, type MenuId } from "./menuTree";
import { registerMenuViewHook, viewChange } from "./menuViewHook";
import { assertViewChange } from "../assistant/zantroMenuAgent";
import { openPluginLibrary } from "./pluginLibrary";
import {
  openSetupEvent,
  openWalletImportEvent,
  panelsChangedEvent,
  requestPanelsEvent,
  sendWindowEvent,
  showWelcomeEvent,
  togglePanelEvent,
  visiblePanelIds,
} from "./workspaceEvents";

export interface ProjectFileActions {
  newProject(): void;
  openProject(): void;
  save(): void;
  saveAs(): void;
  exportSync(): void;
}

export interface ZantroMenuBarProps {
  view: ViewPreferenceControls;
  itemSelected: boolean;
  packageMenus: readonly PackageMenuEntry[];
  undo(): void;
  redo(): void;
  files: ProjectFileActions;
  importMetadata(): void;
}

function subscribeHistory(listener: () => void): () => void {
  window.addEventListener(projectChangedEvent, listener);
  return () => window.removeEventListener(projectChangedEvent, listener);
}

const historySnapshot = () => `${canUndoProjectChange()}:${canRedoProjectChange()}`;

export function ZantroMenuBar({ view, itemSelected, packageMenus, undo, redo, files, importMetadata }: ZantroMenuBarProps) {
  const [openMenu, setOpenMenu] = useState<{ id: MenuId; left: number } | null>(null);
  const [visiblePanels, setVisiblePanels] = useState<string[]>([]);
  const [dialogs, setDialogs] = useState<MenuDialogState>(closedDialogs);
  const barRef = useRef<HTMLDivElement>(null);
  const history = useSyncExternalStore(subscribeHistory, historySnapshot);
  const [canUndo, canRedo] = history.split(":").map((flag) => flag === "true");

  const closeMenu = useCallback(() => setOpenMenu(null), []);
  const updateDialogs = useCallback(
    (patch: Partial<MenuDialogState>) => setDialogs((before) => ({ ...before, ...patch })),
    [],
  );
  const openGuide = useCallback(
    (page: string) =>
      setDialogs((before) => ({
        ...before,
        marketSlot: { help: "guide" },
        guidePage: page,
        guideReloads: before.guideReloads + 1,
      })),
    [],
  );

  useEffect(() => {
    // The dock repeats its list on every scroll; an unchanged list keeps the bar as it is.
    const onPanels = (event: Event) => {
      const ids = visiblePanelIds((event as CustomEvent).detail);
      setVisiblePanels((before) => (before.length === ids.length && before.every((id, i) => id === ids[i]) ? before : ids));
    };
    window.addEventListener(panelsChangedEvent, onPanels);
    sendWindowEvent(requestPanelsEvent);
    return () => window.removeEventListener(panelsChangedEvent, onPanels);
  }, []);

  useEffect(() => startMenuMountTasks(), []);

  useEffect(() => {
    const onSetup = (event: Event) => {
      const detail = (event as CustomEvent).detail;
      if (detail === "ai") updateDialogs({ aiSlot: "ai" });
      else if (detail === "plugins") updateDialogs({ pluginManager: { initialError: "" } });
      else if (detail === "wallet") sendWindowEvent(openWalletImportEvent);
      else return;
      closeMenu();
    };
    const onMarketBridge = () => updateDialogs({ marketSlot: { help: null } });
    window.addEventListener(openSetupEvent, onSetup);
    window.addEventListener(openMarketBridgeEvent, onMarketBridge);
    return () => {
      window.removeEventListener(openSetupEvent, onSetup);
      window.removeEventListener(openMarketBridgeEvent, onMarketBridge);
    };
  }, [closeMenu, updateDialogs]);

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      closeMenu();
      setDialogs((before) => (before.marketSlot?.help ? { ...before, marketSlot: null } : before));
    };
    const onPointerDown = (event: MouseEvent) => {
      if (!barRef.current?.contains(event.target as Node)) closeMenu();
    };
    window.addEventListener("keydown", onKeyDown);
    document.addEventListener("mousedown", onPointerDown);
    return () => {
      window.removeEventListener("keydown", onKeyDown);
      document.removeEventListener("mousedown", onPointerDown);
    };
  }, [closeMenu]);

  // The assistant's view tools go through the same changes as the View menu.
  const viewRef = useRef(view);
  viewRef.current = view;
  useEffect(
    () =>
      registerMenuViewHook({
        readView() {
          const { appTheme, explorerView, cardTheme, walletLabels } = viewRef.current.preferences;
          return { appTheme, explorerView, cardTheme, walletLabels };
        },
        changeView(field, value) {
          assertViewChange(field, value);
          const patch = viewChange(field, value)!;
          viewRef.current.change(patch);
          closeMenu();
          const { appTheme, explorerView, cardTheme, walletLabels } = { ...viewRef.current.preferences, ...patch };
          return { appTheme, explorerView, cardTheme, walletLabels };
        },
        openGuide(page) {
          closeMenu();
          openGuide(page);
        },
      }),
    [closeMenu, openGuide],
  );

  const actions: MenuActions = {
    newProject: files.newProject,
    openProject: files.openProject,
    save: files.save,
    saveAs: files.saveAs,
    exportSync: files.exportSync,
    importMetadata,
    openWalletImport: () => sendWindowEvent(openWalletImportEvent),
    undo,
    redo,
    togglePanel: (panelId) => sendWindowEvent(togglePanelEvent, panelId),
    openMarketBridge: () => updateDialogs({ marketSlot: { help: null } }),
    openUpdates: () => updateDialogs({ updates: true }),
    openPlugins: () => updateDialogs({ pluginManager: { initialError: "" } }),
    openPluginLibrary: () => {
      openPluginLibrary().catch((error: unknown) => updateDialogs({ pluginManager: { initialError: errorText(error) } }));
    },
    openAiSettings: () => updateDialogs({ aiSlot: "ai" }),
    openWalletBridge: () => updateDialogs({ aiSlot: "wallet" }),
    openExchangeRates: () => updateDialogs({ exchangeRates: true }),
    showWelcome: () => sendWindowEvent(showWelcomeEvent),
    openGuide: () => openGuide("index.html"),
    openAbout: () => updateDialogs({ marketSlot: { help: "about" } }),
  };

  const choose = (entry: MenuEntry) => {
    if (!entry.keepOpen) closeMenu();
    entry.run?.();
  };

  const rows = openMenu
    ? menuRows(openMenu.id, {
        view: view.preferences,
        changeView: view.change,
        itemSelected,
        canUndo,
        canRedo,
        visiblePanels,
        packageMenus,
        actions,
      })
    : [];

  return (
    <div className="zantro-menu-bar" ref={barRef} role="menubar">
      {menuOrder.map(({ id, label }) => (
        <button
          key={id}
          type="button"
          className={openMenu?.id === id ? "zantro-menu-button is-open" : "zantro-menu-button"}
          aria-haspopup="menu"
          aria-expanded={openMenu?.id === id}
          onClick={(event) => {
            const left = event.currentTarget.offsetLeft;
            setOpenMenu((before) => (before?.id === id ? null : { id, left }));
          }}
        >
          {label}
        </button>
      ))}
      {openMenu && (
        <MenuDropdown
          menu={openMenu.id}
          rows={rows}
          left={openMenu.left}
          onChoose={choose}
          packageMenus={packageMenus}
          visiblePanels={visiblePanels}
          onClose={closeMenu}
        />
      )}
      <MenuDialogs state={dialogs} update={updateDialogs} />
    </div>
  );
}
