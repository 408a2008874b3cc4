import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { runBuilderAction, parseBuilderJson } from "./builderBridge";
import { builderState, builderStateKey, parseBuilderState, reloadBuilderStateForTests } from "./builderStore";
import { resetBuilderDraftForTests } from "./builderModel";
import { exampleDataTool, exampleToolRows } from "./builderRozi";
import { exampleTheme } from "./themeRozi";
import { resetThemeRendererForTests } from "./themeRenderer";
import { reloadProjectsForTests } from "./projectStore";

vi.mock("../../fileBox/inspectFileImage", () => ({
  inspectFileImage: vi.fn(async () => ({ imageUrl: "data:image/png;base64,QUJD", width: 1, height: 1, sourceWidth: 1, sourceHeight: 1, staticFrame: false })),
}));

const pass = () => {};
const act = (action: string, manifest: unknown = null, sample: unknown = null, check = pass, imageCheck = pass) =>
  runBuilderAction(
    { action, manifest: manifest === null || typeof manifest === "string" ? manifest : JSON.stringify(manifest), sample: sample === null || typeof sample === "string" ? sample : JSON.stringify(sample) },
    check,
    imageCheck,
  );
const tool = (id: string) => ({ ...exampleDataTool, id });
const opened: string[] = [];
const onOpen = (event: Event) => opened.push(String((event as CustomEvent).detail));

beforeEach(() => {
  localStorage.clear();
  reloadBuilderStateForTests();
  reloadProjectsForTests();
  resetBuilderDraftForTests();
  resetThemeRendererForTests();
  opened.length = 0;
  window.addEventListener("zantro:open-workspace-panel", onOpen);
});
afterEach(() => {
  window.removeEventListener("zantro:open-workspace-panel", onOpen);
  vi.restoreAllMocks();
});

describe("builder tool arguments", () => {
  it.each([
    [null, "Invalid builder arguments."],
    [["status", null, null], "Invalid builder arguments."],
    [{ action: "status", manifest: null }, "Provide action, manifest and sample (use null where unused)."],
    [{ action: "status", manifest: null, sample: null, extra: 1 }, "Provide action, manifest and sample (use null where unused)."],
    [{ action: "status", manifest: {}, sample: null }, "Provide action, manifest and sample (use null where unused)."],
    [{ action: "project_list", manifest: null, sample: "[]" }, "Use sample null for project actions."],
    [{ action: "project_fly", manifest: null, sample: null }, "Unknown project action."],
    [{ action: "project_read", manifest: null, sample: null }, "Provide the exact project ID as manifest."],
    [{ action: "project_read", manifest: "nope", sample: null }, "Builder project not found."],
    [{ action: "draft_tool", manifest: null, sample: null }, "Provide a JSON manifest."],
    [{ action: "launch", manifest: null, sample: null }, "Unknown builder action."],
  ])("refuses %j", async (args, message) => {
    await expect(runBuilderAction(args, pass, pass)).rejects.toThrow(message);
  });

  it("refuses JSON over 1 MB", async () => {
    await expect(act("draft_tool", " ".repeat(1_000_001))).rejects.toThrow("JSON is limited to 1 MB.");
  });

  it("reads fenced JSON and passes parse errors on", () => {
    expect(parseBuilderJson('  ```json\n{"a": 1}\n```  ')).toEqual({ a: 1 });
    expect(parseBuilderJson("```\n[1]\n```")).toEqual([1]);
    expect(() => parseBuilderJson("{")).toThrow(SyntaxError);
  });
});

describe("data tool actions", () => {
  it("drafts, tests, installs and runs a tool", async () => {
    expect(await act("draft_tool", exampleDataTool)).toEqual({ draft: exampleDataTool, tested: false, result: [], resultRows: 0, installed: false });
    expect(opened).toEqual(["plugin:ai-builder"]);
    await expect(act("install_tool")).rejects.toThrow("Test the current draft in AI Sandbox before installing.");
    await expect(act("test_tool")).rejects.toThrow("Prepare a tool draft and provide sample JSON first.");
    expect(await act("test_tool", null, exampleToolRows)).toEqual({ tested: true, result: [exampleToolRows[0], exampleToolRows[2]], resultRows: 2 });
    expect(await act("install_tool")).toEqual({ installed: "duplicate-assets", panelId: "plugin:custom-duplicate-assets", name: "Duplicate Asset Finder" });
    expect(JSON.parse(localStorage.getItem(builderStateKey) ?? "").tools).toEqual([exampleDataTool]);

    const many = Array.from({ length: 31 }, (_, index) => ({ id: "same", n: index }));
    expect(await act("run_tool", "duplicate-assets", many)).toMatchObject({ resultRows: 31, truncated: true });
    expect(((await act("run_tool", "duplicate-assets", many)) as { result: unknown[] }).result).toHaveLength(30);
    await expect(act("run_tool", "missing-tool", many)).rejects.toThrow("Provide installed tool ID as manifest and input JSON as sample.");
    await expect(act("run_tool", "duplicate-assets", null)).rejects.toThrow("Provide installed tool ID as manifest and input JSON as sample.");
  });

  it("drafts with a sample as tested, and a validation failure keeps the old draft", async () => {
    expect(await act("draft_tool", exampleDataTool, exampleToolRows)).toMatchObject({ tested: true, resultRows: 2 });
    await expect(act("draft_tool", { ...exampleDataTool, steps: [] })).rejects.toThrow("Invalid plugin manifest.");
    expect(await act("install_tool")).toMatchObject({ installed: "duplicate-assets" });
  });

  it("keeps 50 tools: a 51st new id is refused, re-installing an existing one is not, and it moves to the end", async () => {
    localStorage.setItem(builderStateKey, JSON.stringify({ tools: Array.from({ length: 50 }, (_, index) => tool(`tool-${index}`)), themes: [], activeTheme: null }));
    reloadBuilderStateForTests();
    await act("draft_tool", tool("tool-new"), []);
    await expect(act("install_tool")).rejects.toThrow("Limit: 50 local tools.");
    await act("draft_tool", tool("tool-3"), []);
    await act("install_tool");
    const ids = builderState().tools.map((entry) => entry.id);
    expect(ids).toHaveLength(50);
    expect(ids.at(-1)).toBe("tool-3");
  });

  it("fails the install with the browser's error when storage is full, and changes nothing", async () => {
    await act("draft_tool", exampleDataTool, exampleToolRows);
    vi.spyOn(window.localStorage, "setItem").mockImplementation(() => {
      throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
    });
    await expect(act("install_tool")).rejects.toThrow("The quota has been exceeded.");
    expect(builderState().tools).toEqual([]);
    expect(localStorage.getItem(builderStateKey)).toBeNull();
  });
});

describe("stored builder state", () => {
  it.each([
    ["missing", null],
    ["not JSON", "{"],
    ["tools not a list", JSON.stringify({ tools: {}, themes: [] })],
    ["51 tools", JSON.stringify({ tools: Array.from({ length: 51 }, (_, i) => tool(`t-${i}`)), themes: [] })],
    ["a broken theme", JSON.stringify({ tools: [], themes: [{ ...exampleTheme, colors: {} }] })],
    ["a broken tool", JSON.stringify({ tools: [{ ...exampleDataTool, steps: [] }], themes: [] })],
  ])("loads empty when %s", (_label, text) => {
    expect(parseBuilderState(text)).toEqual({ tools: [], themes: [], activeTheme: null });
  });

  it("keeps a sound state and turns a non-text active theme into null", () => {
    expect(parseBuilderState(JSON.stringify({ tools: [exampleDataTool], themes: [exampleTheme], activeTheme: 4 }))).toEqual({ tools: [exampleDataTool], themes: [exampleTheme], activeTheme: null });
  });
});

describe("theme actions", () => {
  const v2 = (id: string, extra: Record<string, unknown> = {}) => ({ schema: "vorlix-theme-v2", id, name: `Theme ${id}`, ...extra });

  it("drafts over the active theme, previews without saving, applies, cancels and resets", async () => {
    const root = document.documentElement;
    expect(await act("apply_theme").catch((error: Error) => error.message)).toBe("Prepare a theme first.");
    await act("draft_theme", exampleTheme);
    expect(opened).toEqual(["plugin:ai-theme-builder"]);
    expect(await act("apply_theme")).toEqual({ applied: "Rainbow Zantro" });
    expect(root.style.getPropertyValue("--accent")).toBe("#35e59d");

    const drafted = (await act("draft_theme", v2("minty", { colors: { accent: "#00ffaa" } }))) as { draft: { colors: Record<string, string> } };
    expect(drafted.draft.colors.bg).toBe("#181325");
    expect(await act("preview_theme")).toEqual({ preview: "Theme minty", saved: false });
    expect(root.style.getPropertyValue("--accent")).toBe("#00ffaa");
    expect(builderState().themes.map((theme) => theme.id)).toEqual(["rainbow"]);
    expect(await act("cancel_preview")).toEqual({ restored: true });
    expect(root.style.getPropertyValue("--accent")).toBe("#35e59d");

    expect(await act("reset_theme")).toEqual({ applied: "Zantro Default" });
    expect(root.style.getPropertyValue("--accent")).toBe("");
    expect(((await act("status")) as { activeTheme: string }).activeTheme).toBe("Zantro Default");
  });

  it("asks the image grant before reading region images, and the run's check before each", async () => {
    const calls: string[] = [];
    const check = () => void calls.push("check");
    const imageCheck = () => {
      calls.push("image");
      if (calls.length > 2) throw new Error("Enable Read Theme Images from File Box (Read) in AI Settings > Permissions.");
    };
    await act("draft_theme", v2("pics", { regions: { canvas: { image: { fileBoxPath: "a.png", opacity: 1, fit: "cover", tileSize: 64 } } } }));
    await expect(act("preview_theme", null, null, check, imageCheck)).rejects.toThrow("Read Theme Images");
    expect(calls).toEqual(["image", "check", "image"]);
  });

  it("refuses a 31st saved theme with a new id", async () => {
    localStorage.setItem(builderStateKey, JSON.stringify({ tools: [], themes: Array.from({ length: 30 }, (_, i) => ({ ...exampleTheme, id: `theme-${i}` })), activeTheme: null }));
    reloadBuilderStateForTests();
    await act("draft_theme", { ...exampleTheme, id: "fresh" });
    await expect(act("apply_theme")).rejects.toThrow("Limit: 30 themes.");
  });
});
