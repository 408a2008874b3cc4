import { describe, expect, it } from "vitest";
import {
  clampTerminalShare,
  loadDockedSizes,
  loadDockLayout,
  loadFloatingSizes,
  loadPlacements,
  storedPlacement,
  type StorageReader,
} from "./dockStorage";
import type { WorkspacePanelPlacement } from "../workspace/workspacePanels";

const reader =
  (values: Record<string, unknown>): StorageReader =>
  (key) => {
    const value = values[key];
    if (value === undefined) return null;
    return typeof value === "string" ? value : JSON.stringify(value);
  };

const v3 = "vorlix:dravenko:workspace-panels:v3";
const v2 = "vorlix:dravenko:workspace-panels:v2";
const v1 = "vorlix:dravenko:workspace-panel:v1";
const searchVisible = "vorlix:dravenko:search-visible:v1";
const searchPosition = "vorlix:dravenko:search-tool-position:v1";
const searchFloat = "vorlix:dravenko:search-float-pos:v1";

const search = (mode: string, extra: Partial<WorkspacePanelPlacement> = {}) => ({
  id: "search",
  mode,
  x: 50,
  y: 55,
  dockX: 0,
  dockY: 0,
  ...extra,
});

describe("loading the panel list", () => {
  const cases: [string, Record<string, unknown>, unknown[]][] = [
    ["nothing stored: Search docked at the upper left", {}, [search("upper-left")]],
    ["an empty current list stays empty", { [v3]: [] }, []],
    ["the current list wins over older ones", { [v3]: [{ id: "counter", mode: "strip" }], [v2]: [{ id: "reports" }] }, [
      { id: "counter", mode: "strip", x: 48, y: 48, dockX: 0, dockY: 0 },
    ]],
    [
      "an older list without Search gets the older Search settings",
      { [v3]: "not json", [v2]: [{ id: "counter", mode: "top", x: -5, y: "a", dockX: 12, dockY: -3 }], [searchPosition]: "top" },
      [
        { id: "counter", mode: "upper-right", x: 0, y: 48, dockX: 12, dockY: 0 },
        search("upper-right"),
      ],
    ],
    ["the single older placement", { [v1]: { id: "reports", mode: "left", collapsed: true } }, [
      { id: "reports", mode: "lower-left", x: 48, y: 48, dockX: 0, dockY: 0, collapsed: true },
      search("upper-left"),
    ]],
    ["older hidden Search is not added", { [searchVisible]: "false" }, []],
    [
      "older floating Search keeps its position in canvas terms",
      { [searchPosition]: "float", [searchFloat]: { x: 10, y: 20 } },
      [search("float", { x: 10, y: 20, legacyCanvasPosition: true })],
    ],
    ["an unknown older position means after the explorer", { [searchPosition]: "middle" }, [search("upper-left")]],
    [
      "modes are mapped, unknown ids and texts dropped, later entries win in the earlier place",
      {
        [v3]: [
          { id: "counter", mode: "explorer-after", x: 1 },
          { id: "plugin:Bad" },
          { id: "nope" },
          "text",
          { id: "currency", mode: "right" },
          { id: "reports", mode: "sideways", canvasPosition: "yes", legacyCanvasPosition: true },
          { id: "counter", mode: "canvas-top", x: 2, collapsed: true },
          { id: "plugin:ai-builder", mode: "strip", collapsed: true, canvasPosition: true },
        ],
      },
      [
        { id: "counter", mode: "canvas-top", x: 2, y: 48, dockX: 0, dockY: 0 },
        { id: "currency", mode: "upper-right", x: 48, y: 48, dockX: 0, dockY: 0 },
        { id: "reports", mode: "float", x: 48, y: 48, dockX: 0, dockY: 0, legacyCanvasPosition: true },
        { id: "plugin:ai-builder", mode: "strip", x: 48, y: 48, dockX: 0, dockY: 0, collapsed: true, canvasPosition: true },
      ],
    ],
  ];
  it.each(cases)("%s", (_name, stored, expected) => {
    expect(loadPlacements(reader(stored))).toEqual(expected);
  });

  it("falls back to Search at the upper left when storage cannot be read", () => {
    const broken: StorageReader = () => {
      throw new Error("denied");
    };
    expect(loadPlacements(broken)).toEqual([{ id: "search", mode: "upper-left", x: 50, y: 55 }]);
  });

  it("stores placements without the fields they lack", () => {
    expect(storedPlacement({ id: "counter", mode: "float", x: 1, y: 2, canvasPosition: true })).toEqual({
      id: "counter",
      mode: "float",
      x: 1,
      y: 2,
      canvasPosition: true,
    });
  });
});

describe("loading sizes", () => {
  const floatingKey = "vorlix:dravenko:tool-geometry:v1";
  const dockedKey = "vorlix:dravenko:dock-tool-geometry:v1";

  it("keeps finite entries of panel ids, clamped", () => {
    const floating = loadFloatingSizes(
      reader({
        [floatingKey]: {
          counter: { width: 5000, height: 10, userHeight: true },
          "tool-gateway": { width: 300, height: 400 },
          reports: { width: "wide", height: 100 },
          nope: { width: 200, height: 200 },
          calculator: { width: 50, height: 2000, userHeight: "yes" },
        },
      }),
    );
    expect(floating).toEqual({
      counter: { width: 1600, height: 32, userHeight: true },
      "tool-gateway": { width: 520, height: 400 },
      calculator: { width: 100, height: 1000 },
    });
  });

  it("takes the older currency size only when the map has none", () => {
    const legacy = { "vorlix:currency:floating-size:v1": { width: 330, height: 2000 } };
    expect(loadFloatingSizes(reader(legacy)).currency).toEqual({ width: 330, height: 1000 });
    expect(
      loadFloatingSizes(reader({ ...legacy, [floatingKey]: { currency: { width: 400, height: 400 } } })).currency,
    ).toEqual({ width: 400, height: 400 });
  });

  it("seeds docked sizes from the floating sizes of docked panels, except the currency calculator", () => {
    const placements: WorkspacePanelPlacement[] = [
      { id: "counter", mode: "strip", x: 0, y: 0 },
      { id: "reports", mode: "float", x: 0, y: 0 },
      { id: "currency", mode: "upper-left", x: 0, y: 0 },
    ];
    const floating = {
      counter: { width: 400, height: 90 },
      reports: { width: 300, height: 300 },
      currency: { width: 300, height: 300 },
    };
    expect(loadDockedSizes(reader({}), placements, floating)).toEqual({ counter: { width: 400, height: 90 } });
    expect(
      loadDockedSizes(reader({ [dockedKey]: { "tool-gateway": { width: 500, height: 90 } } }), placements, floating),
    ).toEqual({ "tool-gateway": { width: 300, height: 90 } });
  });
});

describe("loading the layout state", () => {
  it.each([
    [{}, { columns: [1 / 3, 1 / 3, 1 / 3], canvasRowShown: true, terminalShare: 40 }],
    [
      {
        "vorlix:dravenko:canvas-dock-columns:v1": [0.5, 0.3, 0.2],
        "vorlix:canvas-dock-visible:v1": false,
        "vorlix:dravenko:workspace-terminal-share:v1": 95,
      },
      { columns: [0.5, 0.3, 0.2], canvasRowShown: false, terminalShare: 80 },
    ],
    [{ "vorlix:canvas-dock-visible:v1": "no", "vorlix:dravenko:workspace-terminal-share:v1": "x" }, {
      columns: [1 / 3, 1 / 3, 1 / 3],
      canvasRowShown: true,
      terminalShare: 40,
    }],
  ])("%j", (stored, expected) => {
    expect(loadDockLayout(reader(stored))).toEqual(expected);
  });

  it.each([
    [14.4, 15],
    [41.6, 42],
    [95, 80],
    [Number.NaN, 40],
  ])("terminal share %d loads as %d", (value, expected) => {
    expect(clampTerminalShare(value)).toBe(expected);
  });
});
