import { describe, expect, it } from "vitest";
import { canOpenPanel, defaultPanelSize, type WorkspacePanelPlacement } from "./workspacePanels";
import { applyOpenRule, newPlacement, userControlledGateway, workspaceToolVisibility } from "./workspaceToolVisibility";

const at = (id: string, mode: WorkspacePanelPlacement["mode"], extra: Partial<WorkspacePanelPlacement> = {}) =>
  ({ id, mode, x: 48, y: 48, ...extra }) as WorkspacePanelPlacement;
const noScroll = { left: 0, top: 0 };

describe("which details open a panel", () => {
  it.each([
    ["counter", [], true],
    ["Counter", [], false],
    [42, [], false],
    [null, [], false],
    ["plugin:zantro-ai", [], false],
    ["plugin:zantro-ai", ["plugin:zantro-ai"], true],
    ["agent-wallets", [], false],
    ["agent-wallets", ["agent-wallets"], true],
    ["plugin:Upper", ["plugin:Upper"], false],
  ])("%j with contributions %j: %s", (detail, contributed, expected) => {
    expect(canOpenPanel(detail, new Set(contributed as string[]))).toBe(expected);
  });
});

describe("the open and toggle rule", () => {
  const search = at("search", "upper-left");

  it("keeps a shown panel on open and removes it on toggle", () => {
    const list = [search, at("counter", "float", { x: 200, y: 200, canvasPosition: true })];
    expect(applyOpenRule(list, "counter", false, true, noScroll).list).toEqual(list);
    expect(applyOpenRule(list, "counter", true, true, noScroll).list).toEqual([search]);
  });

  it("reopens a panel at the cascade position for the new list length", () => {
    const list = [search, at("counter", "float", { x: 200, y: 200 }), at("reports", "float")];
    // Off screen: removed and appended anew at the place of the third panel.
    const { list: next } = applyOpenRule(list, "counter", false, false, { left: 100, top: 10 });
    expect(next.map((placement) => placement.id)).toEqual(["search", "reports", "counter"]);
    expect(next[2]).toEqual({ id: "counter", mode: "float", x: 100 + 48 + 2 * 32, y: 10 + 48 + 2 * 30, canvasPosition: true });
  });

  it("cascades in five steps and docks the agent wallets panel at the upper right", () => {
    const five = ["a", "b", "c", "d", "e"].map((id) => at(`plugin:${id}`, "float"));
    expect(newPlacement("counter", five, noScroll)).toMatchObject({ x: 48, y: 48 });
    expect(newPlacement("agent-wallets", five.slice(0, 1), noScroll)).toMatchObject({ mode: "upper-right", x: 80, y: 78 });
  });

  it("moves the cascade up so a new panel fits in the visible canvas", () => {
    const two = [at("plugin:a", "float"), at("plugin:b", "float")];
    const terminal = defaultPanelSize("ai-terminal", "floating").height;
    const cases: [string, number | undefined, number][] = [
      ["room enough: the cascade step", 900, 48 + 2 * 30],
      ["a short canvas: bottom edge 8 px above the canvas's", terminal + 60, 60 - 8],
      ["shorter than the panel: at the top", terminal - 100, 8],
      ["height unknown: the cascade step", undefined, 48 + 2 * 30],
    ];
    for (const [name, height, down] of cases) {
      expect(newPlacement("ai-terminal", two, { left: 0, top: 500, height }).y, name).toBe(500 + down);
    }
  });

  it("opens a docked panel that is off screen as a new floating one", () => {
    const { list } = applyOpenRule([search], "search", false, false, noScroll);
    expect(list).toEqual([{ id: "search", mode: "float", x: 48, y: 48, canvasPosition: true }]);
  });

  it("unfolds canvas-top panels and shows their row; a toggle while shown removes them", () => {
    const folded = at("counter", "canvas-top", { collapsed: true });
    expect(applyOpenRule([folded], "counter", true, false, noScroll)).toEqual({
      list: [at("counter", "canvas-top")],
      showCanvasRow: true,
      scrollIntoView: null,
    });
    expect(applyOpenRule([at("counter", "canvas-top")], "counter", true, true, noScroll).list).toEqual([]);
  });

  it("folds and unfolds a docked package panel in place", () => {
    const panel = at("plugin:ai-builder", "strip");
    const folded = applyOpenRule([panel], "plugin:ai-builder", true, true, noScroll);
    expect(folded).toEqual({ list: [{ ...panel, collapsed: true }], showCanvasRow: false, scrollIntoView: "plugin:ai-builder" });
    expect(applyOpenRule(folded.list, "plugin:ai-builder", true, true, noScroll).list).toEqual([panel]);
    expect(applyOpenRule(folded.list, "plugin:ai-builder", false, true, noScroll).list).toEqual([panel]);
  });
});

describe("the show and hide rule", () => {
  const make = (id: string, list: readonly WorkspacePanelPlacement[]) => newPlacement(id, list, noScroll);

  it("refuses the AI settings panel both ways", () => {
    for (const visible of [true, false]) {
      expect(workspaceToolVisibility([], "tool-gateway", visible, make)).toEqual({ error: userControlledGateway });
    }
  });

  it.each([
    ["shows a missing panel as a new one", [], "counter", true, [newPlacement("counter", [], noScroll)]],
    ["unfolds a folded one", [at("counter", "canvas-top", { collapsed: true })], "counter", true, [at("counter", "canvas-top")]],
    ["removes a docked built-in panel", [at("search", "upper-left")], "search", false, []],
    ["removes a floating package panel", [at("plugin:x", "float")], "plugin:x", false, []],
    ["folds a docked package panel", [at("plugin:x", "strip")], "plugin:x", false, [at("plugin:x", "strip", { collapsed: true })]],
    ["folds a canvas-top panel", [at("counter", "canvas-top")], "counter", false, [at("counter", "canvas-top", { collapsed: true })]],
    ["leaves the list without a placement", [at("search", "strip")], "counter", false, [at("search", "strip")]],
  ])("%s", (_name, list, id, visible, expected) => {
    expect(workspaceToolVisibility(list, id, visible, make)).toEqual({ list: expected });
  });
});

describe("default sizes", () => {
  it.each([
    ["search", "docked", { width: 320, height: 66 }],
    ["search", "floating", { width: 360, height: 270 }],
    ["plugin:scenario-analyzer", "docked", { width: 480, height: 240 }],
    ["plugin:other", "floating", { width: 620, height: 440 }],
    ["reports", "docked", { width: 260, height: 62 }],
    ["agent-wallets", "floating", { width: 360, height: 460 }],
  ] as const)("%s %s", (id, presentation, expected) => {
    expect(defaultPanelSize(id, presentation)).toEqual(expected);
  });
});
