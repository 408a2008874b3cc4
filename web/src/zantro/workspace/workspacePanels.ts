// The workspace's panel ids, titles, zones, placements and default sizes.
// Pure data and checks shared by the dock, the menu bar and the workspace
// handle; nothing here touches the page.

/** The fourteen built-in panels in their fixed order (the handle's tool list follows it). */
export const builtInPanelIds = [
  "agent-wallets",
  "file-box",
  "search",
  "counter",
  "data-gateway",
  "tool-gateway",
  "currency",
  "selection",
  "calculator",
  "analytics",
  "ai-terminal",
  "metadata",
  "gamefi",
  "reports",
] as const;

export type BuiltInPanelId = (typeof builtInPanelIds)[number];

export const builtInPanelTitles: Readonly<Record<BuiltInPanelId, string>> = {
  "agent-wallets": "AI Wallet",
  "file-box": "File Box",
  search: "Search",
  counter: "Counter",
  "data-gateway": "Data Gateway",
  "tool-gateway": "AI Settings",
  currency: "Currency Calculator",
  selection: "Selection Tools",
  calculator: "Calculator",
  analytics: "Analytics",
  "ai-terminal": "AI Terminal",
  metadata: "Metadata Tools",
  gamefi: "GameFi Tools",
  reports: "Reports",
};

export const packagePanelIdPattern = /^plugin:[a-z0-9][a-z0-9._-]*$/;
export const agentWalletsPanelId = "agent-wallets";

export function isBuiltInPanelId(value: unknown): value is BuiltInPanelId {
  return typeof value === "string" && Object.prototype.hasOwnProperty.call(builtInPanelTitles, value);
}

export function isPanelId(value: unknown): value is string {
  return isBuiltInPanelId(value) || (typeof value === "string" && packagePanelIdPattern.test(value));
}

/** Panels that exist only while a package contributes them. */
export function isPackagePanelId(id: string): boolean {
  return id === agentWalletsPanelId || id.startsWith("plugin:");
}

export const dockZones = ["strip", "upper-left", "upper-right", "lower-left", "canvas-top"] as const;
export type DockZone = (typeof dockZones)[number];
export type PanelMode = DockZone | "float";

/** Zones laid out with absolute slots (the canvas-top row is a grid instead). */
export const slotZones = ["strip", "upper-left", "upper-right", "lower-left"] as const;

export interface WorkspacePanelPlacement {
  id: string;
  mode: PanelMode;
  x: number;
  y: number;
  dockX?: number;
  dockY?: number;
  collapsed?: true;
  canvasPosition?: true;
  legacyCanvasPosition?: true;
}

export interface PanelSize {
  width: number;
  height: number;
}

export interface StoredPanelSize extends PanelSize {
  userHeight?: true;
}

export type PanelSizeMap = Record<string, StoredPanelSize>;

interface DefaultSizes {
  floating: PanelSize;
  docked: PanelSize;
}

const size = (width: number, height: number): PanelSize => ({ width, height });

const defaultSizes: Record<string, DefaultSizes> = {
  "agent-wallets": { floating: size(360, 460), docked: size(360, 460) },
  "file-box": { floating: size(720, 480), docked: size(420, 340) },
  "plugin:scenario-analyzer": { floating: size(480, 340), docked: size(480, 240) },
  "ai-terminal": { floating: size(480, 420), docked: size(330, 340) },
  counter: { floating: size(420, 550), docked: size(330, 88) },
  "tool-gateway": { floating: size(520, 420), docked: size(260, 88) },
  search: { floating: size(360, 270), docked: size(320, 66) },
  currency: { floating: size(350, 470), docked: size(260, 62) },
  selection: { floating: size(176, 110), docked: size(190, 62) },
};
const otherPackageSizes: DefaultSizes = { floating: size(620, 440), docked: size(480, 240) };
const otherSizes: DefaultSizes = { floating: size(290, 238), docked: size(260, 62) };

function defaultsFor(id: string): DefaultSizes {
  return defaultSizes[id] ?? (id.startsWith("plugin:") ? otherPackageSizes : otherSizes);
}

/** Built-in default size of a panel; a contribution's own size replaces it (see `panelSizes`). */
export function defaultPanelSize(id: string, presentation: "floating" | "docked"): PanelSize {
  return { ...defaultsFor(id)[presentation] };
}

export function isFloating(placement: WorkspacePanelPlacement): boolean {
  return placement.mode === "float";
}

/**
 * Whether a window event's detail names a panel that can be opened now:
 * package panels only while a package contributes them.
 */
export function canOpenPanel(detail: unknown, contributed: ReadonlySet<string>): detail is string {
  if (!isPanelId(detail)) return false;
  return !isPackagePanelId(detail) || contributed.has(detail);
}
