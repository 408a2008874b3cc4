// The regions of the window: toolbar with the menu bar and the top strip,
// the two upper floating spaces, the left panel (Explorer, lower floating
// space, status footer) and the canvas area. Hidden spaces stay mounted so
// that panels rendered into them keep their place. The workspace dock wraps
// the regions inside the frame and renders the panels into the zones.
import { useCallback, useEffect, useMemo, useState, type CSSProperties, type ReactNode } from "react";
import type { ItemCardSlots } from "../cards/ZantroItemCard";
import { ZantroDraftRuntime } from "../runtime/ZantroDraftRuntime";
import { addCanvasCard } from "../canvas/canvasCardActions";
import { ZantroExplorer } from "../explorer/ZantroExplorer";
import type { ZantroItem } from "../projectDocument";
import { updateProjectState } from "../zantroState";
import type { CombinedContributions } from "../workspace/packageContributions";
import type { SelectionMode } from "../selection/SelectionToolbar";
import { WorkspaceDock } from "../dock/WorkspaceDock";
import { ZantroCanvasWorkspace } from "../canvas/ZantroCanvasWorkspace";
import type { CanvasCardSlots } from "../canvas/canvasCardSlots";
import { CanvasCardFace } from "../cards/CanvasCardFace";
import { ZantroThumbnail } from "../cards/ZantroThumbnail";
import type { ViewPreferenceControls } from "../useViewPreferences";
import { useZantroState } from "../useZantroState";
import { useDraftDocument } from "../useDraftDocument";
import { fileBoxFolderDropHandlers, openFileBox } from "../fileBox/fileBox";
import { DockSpace } from "./DockSpace";
import { AssetActionBadge, AssetStateBadge, AssetStateDot } from "../records/AssetStatusBadges";
import { AssetCategoryMenu, useAssetCategories } from "../records/AssetCategoryMenu";
import { getAssetCategoriesOf, getAssetCategoryNames, loadAssetCategories } from "../records/assetCategories";
import { ZantroItemInfo } from "../itemInfo/ZantroItemInfo";
import { ZantroNoteDialog } from "../selection/ZantroNoteDialog";
import { EdgeToggle } from "./EdgeToggle";
import { RegionPlaceholder } from "./RegionPlaceholder";
import { WorkspaceStatus } from "./WorkspaceStatus";

export const explorerWidthPx = 288;

const ignoreSelection = () => {};

export interface WorkspaceFrameProps {
  view: ViewPreferenceControls;
  selectionMode: SelectionMode;
  setSelectionMode(mode: SelectionMode): void;
  canvasSelection: readonly string[];
  /** Receives the item ids selected on the focused canvas. */
  setCanvasSelection?(itemIds: string[]): void;
  contributions: CombinedContributions;
  menuBar?: ReactNode;
  /** The selected Explorer item; the workspace root keeps it for the Edit menu and New Project. */
  selectedItemId: string | null;
  setSelectedItemId(itemId: string | null): void;
}

export function WorkspaceFrame({
  view,
  selectionMode,
  setSelectionMode,
  canvasSelection,
  setCanvasSelection = ignoreSelection,
  contributions,
  menuBar,
  selectedItemId,
  setSelectedItemId,
}: WorkspaceFrameProps) {
  const { explorerVisible, topPanelVisible } = view.preferences;
  const [frame, setFrame] = useState<HTMLElement | null>(null);
  const project = useZantroState();
  // The explorer's search offers the category store's names as chips.
  useAssetCategories();
  const [categoryStatus, setCategoryStatus] = useState<string | undefined>(undefined);
  useEffect(() => {
    loadAssetCategories().catch((error) => setCategoryStatus(String(error)));
  }, []);
  const categoryNames = getAssetCategoryNames();
  const searchCategories = useMemo(() => categoryNames.map((name) => ({ id: name, name })), [categoryNames]);
  // The item whose "Asset information" is open, from either card menu.
  const [infoItemId, setInfoItemId] = useState<string | null>(null);
  const infoItem = infoItemId !== null && Object.hasOwn(project.items, infoItemId) ? project.items[infoItemId] : undefined;
  // The item whose note dialog the Explorer's item menu opened.
  const [noteItemId, setNoteItemId] = useState<string | null>(null);
  const openNotes = useCallback((item: ZantroItem) => setNoteItemId(item.id), []);
  // Explorer cards of items with a case or layout draft show that draft, not
  // interactive; the slots change only with the items and drafts they read.
  const draftDocument = useDraftDocument(project);
  const cardSlots = useMemo<ItemCardSlots>(
    () => ({
      renderDraftPreview: (item, size) => (
        <ZantroDraftRuntime document={draftDocument} root={item} draft={draftDocument.drafts[item.id]} size={size} interactive={false} />
      ),
      renderStatusDot: (item) => <AssetStateDot item={item} />,
      renderActionBadge: (item) => (
        <div className="asset-image-action">
          <AssetActionBadge item={item} />
        </div>
      ),
      renderCategoryMenu: (item) => <AssetCategoryMenu itemId={item.id} entryClassName="zantro-item-menu-entry" />,
    }),
    [draftDocument],
  );
  // Canvas cards wear the same face and thumbnail as the explorer's cards.
  const walletLabels = view.preferences.walletLabels;
  const canvasSlots = useMemo<CanvasCardSlots>(
    () => ({
      renderFace: ({ item, source, card, selected, image }) => (
        <CanvasCardFace
          item={item}
          source={source}
          scale={card.scale}
          walletLabels={walletLabels}
          selected={selected}
          image={
            <>
              {image}
              <div className="asset-image-action">
                <AssetActionBadge item={item} />
              </div>
            </>
          }
          statusBadge={<AssetStateBadge item={item} />}
        />
      ),
      renderThumbnail: (reference, alt) => <ZantroThumbnail thumbnail={reference} alt={alt} />,
      renderCategoryMenu: (item) => <AssetCategoryMenu itemId={item.id} entryClassName="canvas-card-menu-entry" />,
      onOpenInfo: (item) => setInfoItemId(item.id),
    }),
    [walletLabels],
  );
  const addToCanvas = useCallback((item: ZantroItem) => void updateProjectState((state) => addCanvasCard(state, item)), []);
  const shellStyle = { "--zantro-explorer-width": `${explorerVisible ? explorerWidthPx : 0}px` } as CSSProperties;
  return (
    <main
      ref={setFrame}
      className="zantro-shell"
      style={shellStyle}
      data-top-panel-hidden={topPanelVisible ? undefined : "true"}
    >
      <WorkspaceDock
        frame={frame}
        project={project}
        canvasSelection={canvasSelection}
        selectionMode={selectionMode}
        setSelectionMode={setSelectionMode}
        contributions={contributions}
      >
      <header className="zantro-toolbar">
        {menuBar ?? <RegionPlaceholder name="Menu bar" />}
        <DockSpace className="zantro-top-strip" zone="strip" label="Top tool strip" />
      </header>
      <div className="zantro-upper-space" hidden={!topPanelVisible}>
        <DockSpace className="zantro-top-left" zone="upper-left" label="Upper left floating space" />
        <DockSpace className="zantro-top-right" zone="upper-right" label="Upper right floating space" />
      </div>
      <EdgeToggle
        className="zantro-top-panel-toggle"
        shown={topPanelVisible}
        subject="Top Panel"
        onToggle={() => view.change({ topPanelVisible: !topPanelVisible })}
      />
      <section className="zantro-workspace" data-left-panel-hidden={explorerVisible ? undefined : "true"}>
        <aside className="zantro-left-panel zantro-sidebar" hidden={!explorerVisible}>
          <div className="zantro-explorer-region">
            <ZantroExplorer
              state={project}
              visible={explorerVisible}
              listView={view.preferences.explorerView === "classic"}
              selectedItemId={selectedItemId}
              onSelectItem={setSelectedItemId}
              onAddToCanvas={addToCanvas}
              onOpenNotes={openNotes}
              onOpenFileBox={() => openFileBox("")}
              slots={cardSlots}
              categories={searchCategories}
              categoryStatus={categoryStatus}
              categoriesOf={getAssetCategoriesOf}
              renderInfoPanel={(item, source, close) => (
                <ZantroItemInfo key={item.id} state={project} item={item} source={source} onClose={close} />
              )}
            />
          </div>
          <DockSpace className="zantro-lower-space" zone="lower-left" label="Lower left floating space" />
          <WorkspaceStatus />
        </aside>
        <EdgeToggle
          className="zantro-explorer-edge-toggle"
          shown={explorerVisible}
          subject="Left Panel"
          onToggle={() => view.change({ explorerVisible: !explorerVisible })}
        />
        <div className="zantro-canvas-area">
          <DockSpace className="zantro-canvas-top-dock" zone="canvas-top" />
          <div className="zantro-canvas-viewport" {...fileBoxFolderDropHandlers}>
            <ZantroCanvasWorkspace
              state={project}
              selectionMode={selectionMode}
              onSelectionChange={setCanvasSelection}
              slots={canvasSlots}
            />
          </div>
        </div>
      </section>
      {infoItem && (
        <ZantroItemInfo
          key={infoItem.id}
          state={project}
          item={infoItem}
          source={project.sources.find((entry) => entry.id === infoItem.sourceId)}
          onClose={() => setInfoItemId(null)}
        />
      )}
      {noteItemId !== null && Object.hasOwn(project.items, noteItemId) && (
        <ZantroNoteDialog state={project} itemId={noteItemId} onClose={() => setNoteItemId(null)} />
      )}
      </WorkspaceDock>
    </main>
  );
}
