// The menu bar's tree as plain data: which rows each menu shows, in order,
// and what choosing an entry does. The component only draws these rows, so
// the tree can be checked without a window.
import type { AppTheme, CardTheme, ExplorerView, ViewPreferences, WalletLabels } from "../viewPreferences";
import type { PackageMenuEntry } from "../workspace/packageContributions";

export type MenuId = "file" | "edit" | "view" | "tools" | "settings" | "help";

export const menuOrder: readonly { id: MenuId; label: string }[] = [
  { id: "file", label: "File" },
  { id: "edit", label: "Edit" },
  { id: "view", label: "View" },
  { id: "tools", label: "Tools" },
  { id: "settings", label: "Settings" },
  { id: "help", label: "Help" },
];

export interface MenuEntry {
  kind: "entry";
  label: string;
  shortcut?: string;
  tooltip?: string;
  disabled?: boolean;
  /** Shown as a check mark column: true on, false off, absent for entries without one. */
  checked?: boolean;
  /** Announced as a pressed state (toggle entries). */
  pressed?: boolean;
  /** Theme entries leave the menu open; every other entry closes it. */
  keepOpen?: boolean;
  /** Absent for entries that only close the menu. */
  run?: () => void;
}

export type MenuRow =
  | MenuEntry
  | { kind: "separator" }
  | { kind: "title"; text: string }
  | { kind: "subtitle"; text: string }
  /** The package entries of one section, drawn by the dock's PackageMenuItems. */
  | { kind: "packages"; section: string };

export interface MenuActions {
  newProject(): void;
  openProject(): void;
  importMetadata(): void;
  openWalletImport(): void;
  save(): void;
  saveAs(): void;
  exportSync(): void;
  undo(): void;
  redo(): void;
  togglePanel(panelId: string): void;
  openMarketBridge(): void;
  openUpdates(): void;
  openPlugins(): void;
  openPluginLibrary(): void;
  openAiSettings(): void;
  openWalletBridge(): void;
  openExchangeRates(): void;
  showWelcome(): void;
  openGuide(): void;
  openAbout(): void;
}

export interface MenuInputs {
  view: ViewPreferences;
  changeView(patch: Partial<ViewPreferences>): void;
  itemSelected: boolean;
  canUndo: boolean;
  canRedo: boolean;
  visiblePanels: readonly string[];
  packageMenus: readonly PackageMenuEntry[];
  actions: MenuActions;
}

const separator: MenuRow = { kind: "separator" };
const title = (text: string): MenuRow => ({ kind: "title", text });
const entry = (label: string, run?: () => void, extra: Partial<MenuEntry> = {}): MenuEntry => ({ kind: "entry", label, run, ...extra });

/** Rows joined into sections with one separator line between them. */
function sections(...groups: (MenuRow[] | null)[]): MenuRow[] {
  const rows: MenuRow[] = [];
  for (const group of groups) {
    if (!group || group.length === 0) continue;
    if (rows.length > 0) rows.push(separator);
    rows.push(...group);
  }
  return rows;
}

export const workspaceToolPanels: readonly { label: string; panelId: string }[] = [
  { label: "Search", panelId: "search" },
  { label: "Toolbar", panelId: "selection" },
  { label: "Counter", panelId: "counter" },
  { label: "Data Gateway", panelId: "data-gateway" },
  { label: "Currency Calculator", panelId: "currency" },
];

function fileMenu({ actions }: MenuInputs): MenuRow[] {
  return sections(
    [
      entry("New Project", actions.newProject),
      entry("Open...", actions.openProject),
      entry("Import From..."),
      entry("Import from Wallet...", actions.openWalletImport),
      entry("Import Metadata (JSON)...", actions.importMetadata),
    ],
    [entry("Save", actions.save), entry("Save As...", actions.saveAs)],
    [entry("Export Zantro Sync...", actions.exportSync)],
    [entry("Exit")],
  );
}

function editMenu({ actions, canUndo, canRedo, itemSelected }: MenuInputs): MenuRow[] {
  return sections(
    [
      entry("Undo", actions.undo, { shortcut: "Ctrl+Z", disabled: !canUndo }),
      entry("Redo", actions.redo, { shortcut: "Ctrl+Y", disabled: !canRedo }),
    ],
    itemSelected
      ? [
          title("Selected Item"),
          entry("Info"),
          entry("Notes"),
          entry("Add to Canvas"),
          entry("Move to Folder..."),
          entry("Remove from Folder"),
        ]
      : null,
    [title("Explorer"), entry("Create New Folder"), entry("Go to Folder..."), entry("Go to Wallet...")],
    [title("Canvas"), entry("Create Canvas")],
  );
}

function choices<T extends string>(
  current: T,
  options: readonly [T, string][],
  choose: (value: T) => void,
  keepOpen = false,
): MenuRow[] {
  return options.map(([value, label]) => entry(label, () => choose(value), { checked: current === value, keepOpen }));
}

function viewMenu({ view, changeView }: MenuInputs): MenuRow[] {
  return sections(
    [
      title("Workspace Panels"),
      entry("Left Panel", () => changeView({ explorerVisible: !view.explorerVisible }), {
        checked: view.explorerVisible,
        pressed: view.explorerVisible,
      }),
      entry("Top Panel", () => changeView({ topPanelVisible: !view.topPanelVisible }), {
        checked: view.topPanelVisible,
        pressed: view.topPanelVisible,
      }),
    ],
    [
      title("Explorer View"),
      ...choices<ExplorerView>(view.explorerView, [["classic", "Classic"], ["grid", "Grid"]], (explorerView) =>
        changeView({ explorerView }),
      ),
    ],
    [
      title("Themes"),
      { kind: "subtitle", text: "App Theme" },
      ...choices<AppTheme>(
        view.appTheme,
        [["system", "System"], ["dark", "Dark"], ["light", "Light"]],
        (appTheme) => changeView({ appTheme }),
        true,
      ),
      { kind: "subtitle", text: "Card Theme" },
      ...choices<CardTheme>(
        view.cardTheme,
        [["transparent", "Transparent"], ["dark", "Dark"], ["light", "Light"]],
        (cardTheme) => changeView({ cardTheme }),
        true,
      ),
    ],
    [
      title("Wallet Labels"),
      ...choices<WalletLabels>(
        view.walletLabels,
        [["auto", "Auto"], ["always", "Always"], ["hidden", "Hidden"]],
        (walletLabels) => changeView({ walletLabels }),
      ),
    ],
  );
}

function panelEntry(label: string, panelId: string, inputs: MenuInputs): MenuEntry {
  return entry(label, () => inputs.actions.togglePanel(panelId), { checked: inputs.visiblePanels.includes(panelId) });
}

function packageEntries(section: string, inputs: MenuInputs): MenuRow[] {
  return inputs.packageMenus.some((item) => item.section === section) ? [{ kind: "packages", section }] : [];
}

function toolsMenu(inputs: MenuInputs): MenuRow[] {
  const analysis = packageEntries("analysis", inputs);
  const metadata = packageEntries("metadata", inputs);
  return sections(
    [
      title("Zantro Tools"),
      ...workspaceToolPanels.map(({ label, panelId }) => panelEntry(label, panelId, inputs)),
      entry("Market Sync", inputs.actions.openMarketBridge, {
        tooltip: "Open the existing Market Bridge sync controls",
        checked: false,
      }),
    ],
    [
      title("Zantro AI"),
      ...packageEntries("zantro-ai-wallets", inputs),
      ...packageEntries("zantro-ai-builders", inputs),
      panelEntry("AI Terminal", "ai-terminal", inputs),
      panelEntry("AI Settings", "tool-gateway", inputs),
      ...packageEntries("zantro-ai-analysis", inputs),
    ],
    analysis.length > 0 ? [title("Analysis"), ...analysis] : null,
    metadata.length > 0 ? [title("Metadata Tools"), ...metadata] : null,
    [title("GameFi Tools")],
    [title("Reports")],
  );
}

function settingsMenu({ actions }: MenuInputs): MenuRow[] {
  return sections(
    [title("Updates"), entry("Zantro Updates", actions.openUpdates)],
    [entry("Plugins", actions.openPlugins), entry("Plugin Library", actions.openPluginLibrary)],
    [
      title("APIs"),
      entry("AI API (External Model)", actions.openAiSettings),
      entry("Wallet Bridge / APIs", actions.openWalletBridge),
      entry("Market Bridge / APIs", actions.openMarketBridge),
      entry("Exchange Rates / APIs", actions.openExchangeRates),
    ],
  );
}

function helpMenu({ actions }: MenuInputs): MenuRow[] {
  return [
    title("Zantro Help"),
    entry("Meet Mirel", actions.showWelcome),
    entry("Zantro Guide", actions.openGuide),
    entry("About Zantro", actions.openAbout),
  ];
}

const builders: Record<MenuId, (inputs: MenuInputs) => MenuRow[]> = {
  file: fileMenu,
  edit: editMenu,
  view: viewMenu,
  tools: toolsMenu,
  settings: settingsMenu,
  help: helpMenu,
};

export function menuRows(menu: MenuId, inputs: MenuInputs): MenuRow[] {
  return builders[menu](inputs);
}
