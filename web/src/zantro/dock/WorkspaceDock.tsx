// The workspace dock: hosts every workspace panel, docked in a zone of the
// frame or floating on the canvas. It owns the placement list and the size
// maps (kept in browser storage), listens for the window events that open,
// toggle and close panels, announces which panels are on screen, and gives
// package runtimes the workspace handle. Panel content is mounted once per
// panel and its mount element is moved between hosts when the panel moves.
import {
  memo,
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useReducer,
  useRef,
  useState,
  type ReactNode,
} from "react";
import { createPortal, flushSync } from "react-dom";
import type { ProjectState } from "../projectDocument";
import { canvasExtent, type CanvasBox } from "./canvasToolGeometry";
import { columnIndexAt, dockColumnGap, dockColumnsTemplate, parseGridColumns, resizeDockColumn } from "./dockColumns";
import { canvasContainerOf, canvasScroll, measureZone, zoneElement } from "./dockDom";
import { useCanvasToolLayer, useCornerResize, useDockPersistence, useSurfaceExtent } from "./dockEffects";
import {
  floatingFrameGeometry,
  layoutSlotZones,
  layoutTopRow,
  slotFrameGeometry,
  topRowFrameGeometry,
  type SlotInput,
  type SlotZone,
  type ZoneSize,
} from "./dockLayout";
import {
  clampPanelSize,
  clampTerminalShare,
  loadDockedSizes,
  loadDockLayout,
  loadFloatingSizes,
  loadPlacements,
  type DockLayoutState,
  type StorageReader,
} from "./dockStorage";
import type { CombinedContributions, PackagePanel } from "../workspace/packageContributions";
import { documentInputs, panelRegistry, type BuiltInPanelRow, type PanelContentInputs } from "./panelRegistry";
import type { SelectionMode } from "../selection/SelectionToolbar";
import { isPanelOnScreen, panelFrame } from "./panelVisibility";
import { SearchSlotProvider, type SearchSlotState } from "./searchSlot";
import { startToolDrag, type DragDrop, type DragHost, type DragState } from "./toolDragGesture";
import { TerminalSplitter } from "./TerminalSplitter";
import { ToolFrame } from "./ToolFrame";
import { createWorkspaceHandle, type DockControls } from "../workspace/workspaceHandle";
import { listDataScopes, resolveScope } from "../gateway/zantroDataGateway";
import { workspaceScopeId } from "../gateway/zantroAssetQuery";
import {
  agentWalletsPanelId,
  defaultPanelSize,
  isBuiltInPanelId,
  type PanelSize,
  type PanelSizeMap,
  type WorkspacePanelPlacement,
} from "../workspace/workspacePanels";
import { useDockEvents } from "./useDockEvents";
import { newPlacement } from "../workspace/workspaceToolVisibility";
import "./ToolFrameStandard.css";

export interface WorkspaceDockProps {
  /** The workspace frame: the root's `main.zantro-shell`. */
  frame: HTMLElement | null;
  project: ProjectState;
  canvasSelection: readonly string[];
  selectionMode: SelectionMode;
  setSelectionMode(mode: SelectionMode): void;
  contributions: CombinedContributions;
  children?: ReactNode;
}

export { dockEvents } from "./dockDom";

const readStorage: StorageReader = (key) => window.localStorage.getItem(key);
const defaultAgentWalletsHeight = 260;




// Moves a mount element keeping its content's state where the engine offers
// that (iframes then do not reload); elsewhere a plain append.
function moveInto(host: Element, mount: Element): void {
  const stateful = host as Element & { moveBefore?: (node: Node, child: Node | null) => void };
  if (typeof stateful.moveBefore === "function" && mount.isConnected && host.isConnected) {
    try {
      stateful.moveBefore(mount, null);
      return;
    } catch {
      // Fall back to the plain move.
    }
  }
  host.appendChild(mount);
}

function setStyleProperty(element: HTMLElement, name: string, value: string | null): void {
  if (element.style.getPropertyValue(name) === (value ?? "")) return;
  if (value === null) element.style.removeProperty(name);
  else element.style.setProperty(name, value);
}

function setAttribute(element: HTMLElement, name: string, value: string | null): void {
  if (element.getAttribute(name) === value) return;
  if (value === null) element.removeAttribute(name);
  else element.setAttribute(name, value);
}

const afterTwoFrames = () =>
  new Promise<void>((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve())));

export function WorkspaceDock(props: WorkspaceDockProps) {
  const { frame, contributions } = props;
  const [placements, setPlacementState] = useState<WorkspacePanelPlacement[]>(() => loadPlacements(readStorage));
  const [floatingSizes, setFloatingSizes] = useState<PanelSizeMap>(() => loadFloatingSizes(readStorage));
  const [dockedSizes, setDockedSizes] = useState<PanelSizeMap>(() => loadDockedSizes(readStorage, placements, floatingSizes));
  const [layout, setLayout] = useState<DockLayoutState>(() => loadDockLayout(readStorage));
  const [scopeId, setScopeId] = useState("workspace");
  const [agentHeight, setAgentHeight] = useState(defaultAgentWalletsHeight);
  const [drag, setDrag] = useState<DragState | null>(null);
  const dragRef = useRef<DragState | null>(null);
  const [, remeasure] = useReducer((count: number) => count + 1, 0);
  const [searchTarget, setSearchTarget] = useState<HTMLElement | null>(null);
  const [searchUsers, setSearchUsers] = useState(0);

  // Latest values for event handlers and the workspace handle.
  const placementsRef = useRef(placements);
  const latest = useRef(props);
  latest.current = props;
  const scopeRef = useRef(scopeId);
  scopeRef.current = scopeId;
  const scrollTarget = useRef<string | null>(null);
  const mounts = useRef(new Map<string, HTMLDivElement>());

  const panelsById = useMemo(() => new Map(contributions.panels.map((panel) => [panel.id, panel])), [contributions]);
  const contributed = useMemo(() => new Set(panelsById.keys()), [panelsById]);
  const isAvailable = useCallback(
    (id: string) => (isBuiltInPanelId(id) && id !== agentWalletsPanelId) || contributed.has(id),
    [contributed],
  );

  const commitPlacements = useCallback(
    (list: WorkspacePanelPlacement[], effects: { scrollIntoView?: string | null; showCanvasRow?: boolean } = {}) => {
      placementsRef.current = list;
      setPlacementState(list);
      if (effects.scrollIntoView) scrollTarget.current = effects.scrollIntoView;
      if (effects.showCanvasRow) setLayout((before) => (before.canvasRowShown ? before : { ...before, canvasRowShown: true }));
    },
    [],
  );

  useDockPersistence(placements, floatingSizes, dockedSizes, layout);

  useDockEvents({ frame, latestFrame: () => latest.current.frame, placements, placementsRef, contributed, commitPlacements });

  // ---- re-render whenever the frame or a zone changes size, in the frame that changed it ----
  // The observer reports after the engine has laid the page out and before it
  // paints, once per frame; drawing the frames again right there lets the
  // engine lay out the moved frames in the same frame and paint the window
  // once. Waiting for the next frame painted every window resize twice, the
  // first time with every panel where the former size had put it.
  // Zones are watched by their outer box: frames still where the former size
  // put them can overflow a zone for that one layout, and the scrollbar that
  // comes and goes would report a second size and draw the dock again.
  useEffect(() => {
    if (!frame || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => flushSync(remeasure));
    observer.observe(frame);
    for (const zone of frame.querySelectorAll("[data-zantro-dock]")) observer.observe(zone, { box: "border-box" });
    return () => observer.disconnect();
  }, [frame]);
  useLayoutEffect(() => {
    // Zones exist only once the workspace below the dock is committed.
    remeasure();
  }, [frame]);

  const { surface, layer } = useCanvasToolLayer(frame, placementsRef, commitPlacements);
  const layerRef = useRef(layer);
  layerRef.current = layer;

  // ---- sizes ----
  const contributedSize = (id: string, presentation: "floating" | "docked"): PanelSize | undefined => {
    const panel = panelsById.get(id);
    return presentation === "floating" ? panel?.floatingSize : panel?.dockedSize;
  };
  const floatingSize = (id: string): PanelSize =>
    floatingSizes[id] ?? contributedSize(id, "floating") ?? defaultPanelSize(id, "floating");
  const dockedDefault = (id: string): PanelSize => contributedSize(id, "docked") ?? defaultPanelSize(id, "docked");
  const dockedSize = (id: string): PanelSize => {
    const stored = dockedSizes[id];
    const size = stored ?? dockedDefault(id);
    if (id === agentWalletsPanelId && !stored?.userHeight) return { width: size.width, height: agentHeight };
    return size;
  };

  const storeDockedSize = useCallback((id: string, width: number, height: number) => {
    setDockedSizes((before) => ({ ...before, [id]: clampPanelSize(id, { width: Math.round(width), height, userHeight: true }, "docked") }));
  }, []);

  // ---- layout of this render ----
  const available = placements.filter((placement) => isAvailable(placement.id));
  const zoneSizes: Partial<Record<SlotZone, ZoneSize>> = {};
  for (const zone of ["strip", "upper-left", "upper-right", "lower-left"] as const) {
    const element = zoneElement(frame, zone);
    if (element) zoneSizes[zone] = measureZone(element);
  }
  const slotInputs: SlotInput[] = available.map((placement) => ({ placement, size: dockedSize(placement.id) }));
  const slots = layoutSlotZones(slotInputs, zoneSizes);
  const topZone = zoneElement(frame, "canvas-top");
  const windowHeight = typeof window === "undefined" ? 0 : window.innerHeight;
  const topRow = layoutTopRow(
    available.map((placement) => ({
      placement,
      docked: dockedSizes[placement.id],
      defaultHeight: dockedDefault(placement.id).height,
      reportedHeight: placement.id === agentWalletsPanelId ? agentHeight : undefined,
    })),
    windowHeight,
  );
  const topRowHasPanel = available.some((placement) => placement.mode === "canvas-top" && !placement.collapsed);
  const tallUpperRow = available.some(
    (placement) =>
      (placement.id === agentWalletsPanelId || placement.id === "plugin:ai-analysis") &&
      (placement.mode === "upper-left" || placement.mode === "upper-right"),
  );
  const terminalInLower = available.some((placement) => placement.id === "ai-terminal" && placement.mode === "lower-left");

  // ---- zone attributes that the frame's zones carry for the style sheet ----
  // Written only when they differ: every write makes the engine recompute styles.
  useLayoutEffect(() => {
    if (topZone) {
      setStyleProperty(topZone, "--zantro-dock-columns", dockColumnsTemplate(layout.columns));
      setAttribute(topZone, "data-row-collapsed", layout.canvasRowShown ? "false" : "true");
    }
    // The agent wallets panel and the AI analysis panel need the upper row at its tallest.
    if (frame) setStyleProperty(frame, "--zantro-upper-space", tallUpperRow ? "120px" : null);
    const sidebar = frame?.querySelector<HTMLElement>(".zantro-sidebar");
    if (sidebar) {
      setStyleProperty(sidebar, "--zantro-lower-content-height", `${slots.lowerContentHeight}px`);
      setStyleProperty(sidebar, "--zantro-terminal-share", terminalInLower ? `${layout.terminalShare}%` : null);
      setAttribute(sidebar, "data-terminal-docked", terminalInLower ? "true" : null);
    }
  });

  // ---- the canvas grows to hold the floating panels ----
  const floatingBoxes: (CanvasBox & { id: string })[] = [];
  if (layer) {
    for (const placement of available) {
      if (placement.mode !== "float" || !placement.canvasPosition) continue;
      const size = floatingSize(placement.id);
      const point = drag?.id === placement.id ? drag.canvas : placement;
      floatingBoxes.push({
        id: placement.id,
        x: point.x,
        y: point.y,
        width: Math.min(size.width, 1600),
        height: Math.min(Math.max(54, size.height), 1000),
      });
    }
  }
  // Applied again when a drag ends: the gesture grew the surface directly.
  useSurfaceExtent(surface, canvasExtent(floatingBoxes), drag !== null);
  const floatingBoxesRef = useRef(floatingBoxes);
  floatingBoxesRef.current = floatingBoxes;
  const surfaceRef = useRef(surface);
  surfaceRef.current = surface;

  // While a panel is dragged over the canvas the surface grows under it
  // directly, once a frame, without drawing the dock again. It only grows
  // during the gesture (the drop sets the extent the placements need): a
  // surface that followed the pointer back would be laid out anew each frame.
  const growFrame = useRef(0);
  const grown = useRef<{ id: string; width: number; height: number } | null>(null);
  const growUnderDrag = useCallback(() => {
    if (growFrame.current) return;
    growFrame.current = requestAnimationFrame(() => {
      growFrame.current = 0;
      const state = dragRef.current;
      const target = surfaceRef.current;
      if (!state || !target || !layerRef.current) return;
      const boxes = floatingBoxesRef.current.map((box) => (box.id === state.id ? { ...box, ...state.canvas } : box));
      const extent = canvasExtent(boxes);
      const before = grown.current?.id === state.id ? grown.current : null;
      if (before && extent.width <= before.width && extent.height <= before.height) return;
      const width = Math.max(extent.width, before?.width ?? 0);
      const height = Math.max(extent.height, before?.height ?? 0);
      grown.current = { id: state.id, width, height };
      const minWidth = `max(100%, ${width}px)`;
      const minHeight = `max(100%, ${height}px)`;
      if (target.style.minWidth !== minWidth) target.style.minWidth = minWidth;
      if (target.style.minHeight !== minHeight) target.style.minHeight = minHeight;
    });
  }, []);
  useEffect(() => () => cancelAnimationFrame(growFrame.current), []);

  // ---- the drag gesture ----
  const dragHost: DragHost = {
    workspaceFrame: () => latest.current.frame,
    hasPlacement: (id) => placementsRef.current.some((placement) => placement.id === id),
    zoneElement: (zone) => zoneElement(latest.current.frame, zone),
    canvasContainer: () => canvasContainerOf(latest.current.frame),
    canvasSurface: () => latest.current.frame?.querySelector<HTMLElement>(".canvas-surface") ?? null,
    // The lifted frame follows the pointer by itself; the dock re-renders at
    // the start and end of a drag only.
    update: (state) => {
      const before = dragRef.current;
      dragRef.current = state;
      if (!state || !before || state.id !== before.id) {
        grown.current = null;
        setDrag(state);
      } else growUnderDrag();
    },
    drop: (id: string, drop: DragDrop) => {
      const list = placementsRef.current;
      const placement = list.find((entry) => entry.id === id);
      if (!placement) return;
      const { collapsed: _collapsed, ...rest } = placement;
      const moved: WorkspacePanelPlacement = drop.zone
        ? { ...rest, mode: drop.zone, dockX: drop.dockX, dockY: drop.dockY }
        : { ...rest, mode: "float", canvasPosition: true, x: drop.canvas.x, y: drop.canvas.y };
      commitPlacements([...list.filter((entry) => entry.id !== id), moved], {
        scrollIntoView: drop.zone ? id : null,
        showCanvasRow: drop.zone === "canvas-top",
      });
    },
  };
  const dragHostRef = useRef(dragHost);
  dragHostRef.current = dragHost;

  useCornerResize(frame, (id, size, floating) =>
    (floating ? setFloatingSizes : setDockedSizes)((before) => ({ ...before, [id]: size })),
  );

  // ---- the workspace handle, reading the dock's latest state on every call ----
  const handle = useMemo(() => {
    const controls: DockControls = {
      read: () => ({
        placements: placementsRef.current,
        contributions: latest.current.contributions,
        scopeId: scopeRef.current,
        project: latest.current.project,
        canvasSelection: latest.current.canvasSelection,
        isOnScreen: (id) => isPanelOnScreen(latest.current.frame, id),
      }),
      changePlacements: (change, effects) => commitPlacements(change(placementsRef.current), effects),
      newPlacement: (id, list) => newPlacement(id, list, canvasScroll(latest.current.frame)),
      selectScope: (id) => {
        scopeRef.current = id;
        setScopeId(id);
      },
      afterDraw: afterTwoFrames,
    };
    return createWorkspaceHandle(controls);
  }, [commitPlacements]);

  // ---- frames: one mount element per panel, moved into its host ----
  const hostFor = (placement: WorkspacePanelPlacement): Element | null => {
    if (placement.mode === "float") return placement.canvasPosition && layer ? layer : frame;
    return zoneElement(frame, placement.mode);
  };
  const rendered: { placement: WorkspacePanelPlacement; host: Element; z: number }[] = [];
  available.forEach((placement, index) => {
    const host = hostFor(placement);
    if (!host) return;
    if (placement.mode === "canvas-top" && placement.collapsed) return;
    if (placement.mode !== "float" && placement.mode !== "canvas-top" && !slots.frames.has(placement.id)) return;
    rendered.push({ placement, host, z: index });
  });
  useLayoutEffect(() => {
    const keep = new Set(rendered.map((entry) => entry.placement.id));
    for (const entry of rendered) {
      const mount = mounts.current.get(entry.placement.id);
      if (mount && mount.parentNode !== entry.host) moveInto(entry.host, mount);
    }
    for (const [id, mount] of mounts.current) {
      if (keep.has(id)) continue;
      mount.remove();
      mounts.current.delete(id);
    }
  });
  useEffect(
    () => () => {
      // Detached only: a remount finds them again and moves them back in.
      for (const mount of mounts.current.values()) mount.remove();
    },
    [],
  );

  // ---- scroll a panel marked for it into its zone's view (once its mount has moved there) ----
  useLayoutEffect(() => {
    const id = scrollTarget.current;
    if (!id || !frame) return;
    scrollTarget.current = null;
    const element = panelFrame(frame, id);
    const zone = element?.closest<HTMLElement>("[data-zantro-dock]");
    if (!element || !zone) return;
    const top = element.offsetTop;
    if (top < zone.scrollTop || top + element.offsetHeight > zone.scrollTop + zone.clientHeight) zone.scrollTop = top;
  });

  const mountFor = (id: string): HTMLDivElement => {
    let mount = mounts.current.get(id);
    if (!mount) {
      mount = document.createElement("div");
      mount.className = "zantro-tool-mount";
      mount.style.display = "contents";
      mounts.current.set(id, mount);
    }
    return mount;
  };

  const project = props.project;
  // Scopes are derived from every item of the document: worked out only
  // while a placed panel reads them or a scope other than the workspace is
  // chosen (and then again only for the parts of the document that changed).
  const scopesWanted = scopeId !== workspaceScopeId || available.some((placement) => builtInRow(placement.id)?.reads?.includes("scopes"));
  const dataScopes = useMemo(() => (scopesWanted ? listDataScopes(project) : []), [scopesWanted, project]);
  const scope = useMemo(() => resolveScope(scopeId, dataScopes, props.canvasSelection), [scopeId, dataScopes, props.canvasSelection]);
  const selectScope = useCallback((id: string) => {
    scopeRef.current = id;
    setScopeId(id);
  }, []);
  const contentInputs = (docked: boolean): PanelContentInputs => ({
    project,
    docked,
    scopeId,
    scopes: dataScopes,
    scopeLabel: scope.label,
    scopeAssetIds: scope.assetIds,
    selectScope,
    selectionMode: props.selectionMode,
    setSelectionMode: props.setSelectionMode,
    workspace: handle,
    terminalExtension: contributions.terminalExtension,
    settingsPages: contributions.settingsPages,
    toolDefinitions: contributions.toolDefinitions,
  });

  const reportHeight = useCallback((id: string, height: number) => {
    if (id === agentWalletsPanelId && Number.isFinite(height)) setAgentHeight(Math.ceil(height));
  }, []);

  const scenarioHeightBar = {
    limit: (element: HTMLElement) => {
      const workspace = latest.current.frame;
      if (element.closest(".zantro-canvas-tool-layer") || !workspace) return 1000;
      return workspace.getBoundingClientRect().bottom - element.getBoundingClientRect().top;
    },
    onHeight: (width: number, height: number) =>
      setFloatingSizes((before) => ({ ...before, "plugin:scenario-analyzer": { width, height } })),
  };

  const frames = rendered.map(({ placement, z }) => {
    const id = placement.id;
    const floating = placement.mode === "float";
    const row = builtInRow(id);
    const panel = panelsById.get(id);
    const title = row?.title ?? panel?.title ?? id;
    const inputs = contentInputs(!floating);
    const content = row ? (
      <BuiltInContent row={row} inputs={inputs} />
    ) : panel ? (
      <PackageContent panel={panel} reportHeight={reportHeight} />
    ) : null;

    const geometry = floating
      ? floatingFrameGeometry(placement, floatingSize(id), z, drag?.id === id)
      : placement.mode === "canvas-top"
        ? topRowFrameGeometry(id, topRow.get(id)!, topZone?.clientWidth ?? 1600, windowHeight)
        : slotFrameGeometry(slots.frames.get(id)!, zoneSizes[placement.mode as SlotZone]!);

    const onResize = (height: number, width: number) => {
      storeDockedSize(id, width, height);
      if (placement.mode !== "canvas-top" || id === "plugin:scenario-analyzer") return;
      const zone = zoneElement(latest.current.frame, "canvas-top");
      const element = mounts.current.get(id)?.querySelector<HTMLElement>("[data-zantro-frame]");
      if (!zone || !element) return;
      const widths = parseGridColumns(getComputedStyle(zone).gridTemplateColumns);
      if (!widths) return;
      const left = element.getBoundingClientRect().left - zone.getBoundingClientRect().left;
      const result = resizeDockColumn(widths, columnIndexAt(widths, left, dockColumnGap), width, zone.clientWidth, dockColumnGap);
      if ("fractions" in result) setLayout((before) => ({ ...before, columns: result.fractions }));
    };

    return createPortal(
      <ToolFrame
        key={id}
        id={id}
        title={title}
        mode={placement.mode}
        collapsed={placement.collapsed === true}
        style={geometry.style}
        handle={geometry.handle ? { ...geometry.handle, onResize } : null}
        heightBar={floating && id === "plugin:scenario-analyzer" ? scenarioHeightBar : undefined}
        onClose={floating ? row?.onClose : undefined}
        onDragStart={(event, element) => {
          startToolDrag(event.nativeEvent, id, element, dragHostRef.current);
        }}
        onEscape={() => commitPlacements(placementsRef.current.filter((entry) => entry.id !== id))}
        onUndock={() => {
          const scroll = canvasScroll(latest.current.frame);
          commitPlacements(
            placementsRef.current.map((entry) => {
              if (entry.id !== id) return entry;
              const { collapsed: _collapsed, ...rest } = entry;
              return { ...rest, mode: "float", canvasPosition: true, x: scroll.left + 60, y: scroll.top + 60 };
            }),
          );
        }}
      >
        {content}
      </ToolFrame>,
      mountFor(id),
      id,
    );
  });

  // ---- the canvas tool row's switch and the terminal splitter ----
  const rowToggle =
    topZone && topRowHasPanel
      ? createPortal(
          <button
            type="button"
            className="zantro-canvas-dock-toggle"
            aria-label={layout.canvasRowShown ? "Hide Canvas Tools" : "Show Canvas Tools"}
            title={layout.canvasRowShown ? "Hide Canvas Tools" : "Show Canvas Tools"}
            aria-expanded={layout.canvasRowShown}
            onClick={() => setLayout((before) => ({ ...before, canvasRowShown: !before.canvasRowShown }))}
          >
            {layout.canvasRowShown ? "‹" : "›"}
          </button>,
          topZone,
          "canvas-dock-toggle",
        )
      : null;
  const lowerZone = zoneElement(frame, "lower-left");
  const splitter =
    terminalInLower && lowerZone ? (
      createPortal(
        <TerminalSplitter
          share={layout.terminalShare}
          frame={frame}
          onShare={(share) => setLayout((before) => ({ ...before, terminalShare: clampTerminalShare(share) }))}
        />,
        lowerZone,
        "terminal-splitter",
      )
    ) : null;

  const searchShown = available.some((placement) => placement.id === "search");
  const registerSearchUser = useCallback(() => {
    setSearchUsers((count) => count + 1);
    return () => setSearchUsers((count) => count - 1);
  }, []);
  const searchSlot: SearchSlotState = useMemo(
    () => ({ target: searchTarget, setTarget: setSearchTarget, users: searchUsers, register: registerSearchUser, shown: searchShown }),
    [searchTarget, searchUsers, registerSearchUser, searchShown],
  );

  const runtimes = contributions.runtimes.map(({ id, component: Runtime }) => <Runtime key={id} workspace={handle} />);

  return (
    <SearchSlotProvider value={searchSlot}>
      {props.children}
      {runtimes}
      {frames}
      {rowToggle}
      {splitter}
    </SearchSlotProvider>
  );
}

// Gives content a key so a row can ask for fresh content (the AI settings do on a scope change).
function ContentKeyed({ children }: { children: ReactNode }) {
  return <>{children}</>;
}

function builtInRow(id: string): BuiltInPanelRow | null {
  return isBuiltInPanelId(id) && id !== agentWalletsPanelId ? panelRegistry[id] : null;
}

// The document and its scopes are inputs only of the rows that read them:
// every change makes a new document, and a folder or item change new scopes.
function sameInputs(row: BuiltInPanelRow, a: PanelContentInputs, b: PanelContentInputs): boolean {
  const keys = Object.keys(a) as (keyof PanelContentInputs)[];
  const unread = (key: keyof PanelContentInputs) => {
    const input = documentInputs[key];
    return input !== undefined && !row.reads?.includes(input);
  };
  return keys.length === Object.keys(b).length && keys.every((key) => a[key] === b[key] || unread(key));
}

// A panel's content is drawn again only when its inputs change: moving or
// resizing frames redraws the frames, not what they hold, and a document
// change redraws only the panels that read the document.
const BuiltInContent = memo(
  function BuiltInContent({ row, inputs }: { row: BuiltInPanelRow; inputs: PanelContentInputs }) {
    return <ContentKeyed key={row.contentKey?.(inputs) ?? ""}>{row.content(inputs)}</ContentKeyed>;
  },
  (a, b) => a.row === b.row && sameInputs(a.row, a.inputs, b.inputs),
);

const PackageContent = memo(function PackageContent({
  panel,
  reportHeight,
}: {
  panel: PackagePanel;
  reportHeight(id: string, height: number): void;
}) {
  if (typeof panel.content !== "function") return <>{panel.content}</>;
  return <>{panel.content({ onHeightChange: (height) => reportHeight(panel.id, height) })}</>;
});
