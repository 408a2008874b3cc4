// The dock's contract with the rest of the page: window events, storage,
// announcements, the search slot and the workspace handle over stub
// packages. The page-test DOM has no layout, so frames count as on screen
// only where a test gives every element a box.
import { act, cleanup, render } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { WorkspaceFrame } from "../frame/WorkspaceFrame";
import { installFakeShell, removeFakeShell } from "../testing/fakeShell";
import { readViewPreferences } from "../viewPreferences";
import { createExplorerFolder, getProjectState, loadProjectState, undoProjectChange, updateProjectState } from "../zantroState";
import { panelRegistry, type BuiltInPanelRow, type PanelContentInputs } from "./panelRegistry";
import {
  noContributions,
  packageContributions,
  type CombinedContributions,
  type PackageContribution,
} from "../workspace/packageContributions";
import { SearchSlot } from "./searchSlot";
import { WorkspaceDock } from "./WorkspaceDock";
import { userControlledGateway } from "../workspace/workspaceToolVisibility";
import type { WorkspaceHandle } from "../workspace/workspaceHandle";

const view = { preferences: readViewPreferences(), theme: "light" as const, change: () => {} };

function renderDock(contributions: CombinedContributions = noContributions, extra: React.ReactNode = null) {
  return render(
    <>
      <WorkspaceFrame
        view={view}
        selectionMode="pointer"
        setSelectionMode={() => {}}
        canvasSelection={["b", "a"]}
        contributions={contributions}
        selectedItemId={null}
        setSelectedItemId={() => {}}
      />
      {extra}
    </>,
  );
}

const send = (name: string, detail?: unknown) =>
  act(() => {
    window.dispatchEvent(new CustomEvent(name, { detail }));
  });
const storedList = () => JSON.parse(localStorage.getItem("vorlix:dravenko:workspace-panels:v3") ?? "null");
const frameIds = (container: HTMLElement) =>
  [...container.querySelectorAll("[data-zantro-tool]")].map((element) => element.getAttribute("data-zantro-tool"));

function everythingHasABox() {
  vi.spyOn(Element.prototype, "getClientRects").mockReturnValue([{}] as unknown as DOMRectList);
  vi.spyOn(Element.prototype, "getBoundingClientRect").mockReturnValue({
    left: 0,
    top: 0,
    right: 100,
    bottom: 100,
    width: 100,
    height: 100,
    x: 0,
    y: 0,
  } as DOMRect);
}

beforeEach(async () => {
  localStorage.clear();
  installFakeShell({ zantro_project_store_open: (args) => args.initial, zantro_project_store_save: () => null });
  await loadProjectState();
});

afterEach(() => {
  cleanup();
  removeFakeShell();
  vi.restoreAllMocks();
});

describe("the dock's frames and events", () => {
  it("starts with Search docked at the upper left, showing the frame markup and the explorer's search", () => {
    const { container } = renderDock();
    const search = container.querySelector('[data-zantro-dock="upper-left"] aside')!;
    expect(search.className).toBe("zantro-tool-frame zantro-compact-dock");
    expect(Object.fromEntries(search.getAttributeNames().filter((name) => name !== "style").map((name) => [name, search.getAttribute(name)]))).toEqual({
      class: "zantro-tool-frame zantro-compact-dock",
      "data-zantro-frame": "true",
      "data-zantro-tool": "search",
      "data-zantro-presentation": "docked",
      "aria-label": "Search",
    });
    expect(search.parentElement!.className).toBe("zantro-tool-mount");
    const grip = search.querySelector(".zantro-tool-frame-heading .zantro-tool-grip")!;
    expect([grip.getAttribute("aria-label"), grip.getAttribute("title"), grip.textContent]).toEqual([
      "Drag Search",
      "Drag to move or dock",
      "••",
    ]);
    const handle = search.querySelector(".zantro-dock-resize-handle")!;
    expect([handle.getAttribute("data-zantro-resize"), handle.getAttribute("aria-label"), handle.getAttribute("title")]).toEqual([
      "both",
      "Resize Search",
      "Drag to resize width and height",
    ]);
    // The explorer fills the slot with its search form.
    expect(search.querySelector(".zantro-tool-frame-content input[placeholder='Search assets...']")).not.toBeNull();
    expect(storedList()).toBeNull(); // nothing changed, nothing written
  });

  it("opens panels from the events and ignores details that name no available panel", () => {
    const modes: unknown[] = [];
    const onModes = (event: Event) => modes.push((event as CustomEvent).detail);
    window.addEventListener("zantro:workspace-panel-modes", onModes);
    const { container } = renderDock();
    for (const detail of [undefined, 7, "Counter", "plugin:zantro-ai", "agent-wallets", "nope"]) {
      send("zantro:open-workspace-panel", detail);
    }
    expect(frameIds(container)).toEqual(["search"]);
    send("zantro:open-workspace-panel", "calculator");
    window.removeEventListener("zantro:workspace-panel-modes", onModes);
    const calculator = container.querySelector('[data-zantro-tool="calculator"]') as HTMLElement;
    expect(calculator.className).toBe("zantro-tool-frame is-floating");
    expect(calculator.getAttribute("tabindex")).toBe("-1");
    expect(calculator.querySelector(".zantro-tool-frame-title")!.textContent).toBe("Calculator");
    expect(calculator.querySelector(".zantro-tool-grip")!.textContent).toBe("⠿");
    expect(calculator.querySelector(".zantro-dock-resize-handle")).toBeNull();
    expect(calculator.querySelector(".zantro-tool-help")!.textContent).toBe(
      "Tool workspaceThis module is prepared for upcoming selection, calculation, and analysis features.No calculations are performed yet. Financial results will distinguish verified, user-entered, and unavailable data.",
    );
    expect([calculator.style.left, calculator.style.top, calculator.style.width, calculator.style.height]).toEqual([
      "80px",
      "78px",
      "290px",
      "238px",
    ]);
    expect(storedList()).toEqual([
      { id: "search", mode: "upper-left", x: 50, y: 55, dockX: 0, dockY: 0 },
      { id: "calculator", mode: "float", x: 80, y: 78, canvasPosition: true },
    ]);
    expect(modes.at(-1)).toEqual({ search: "upper-left", calculator: "float" });
  });

  it("toggles a shown panel away and back at the cascade position for the new list length", () => {
    everythingHasABox();
    const { container } = renderDock();
    send("zantro:open-workspace-panel", "counter");
    send("zantro:open-workspace-panel", "reports");
    send("zantro:toggle-workspace-panel", "counter");
    expect(frameIds(container)).toEqual(["search", "reports"]);
    send("zantro:open-workspace-panel", "counter");
    expect(storedList().at(-1)).toEqual({ id: "counter", mode: "float", x: 48 + 2 * 32, y: 48 + 2 * 30, canvasPosition: true });
  });

  it("closes the File Box on its event and from its floating close button", () => {
    const { container } = renderDock();
    send("zantro:open-workspace-panel", "file-box");
    const close = container.querySelector(".zantro-file-box-close") as HTMLButtonElement;
    expect(close.getAttribute("aria-label")).toBe("Close File Box");
    act(() => close.click());
    expect(frameIds(container)).toEqual(["search"]);
    send("zantro:open-workspace-panel", "file-box");
    send("zantro:close-file-box");
    expect(frameIds(container)).toEqual(["search"]);
  });

  it("answers a request with the panels on screen", () => {
    everythingHasABox();
    renderDock();
    const announced: unknown[] = [];
    const onChanged = (event: Event) => announced.push((event as CustomEvent).detail);
    window.addEventListener("zantro:workspace-panels-changed", onChanged);
    send("zantro:request-workspace-panels");
    window.removeEventListener("zantro:workspace-panels-changed", onChanged);
    expect(announced).toEqual([["search"]]);
  });

  it("announces the panels on screen whenever something inside the workspace scrolls", () => {
    everythingHasABox();
    const { container } = renderDock();
    const announced: unknown[] = [];
    const onChanged = (event: Event) => announced.push((event as CustomEvent).detail);
    window.addEventListener("zantro:workspace-panels-changed", onChanged);
    container.querySelector('[data-zantro-dock="upper-left"]')!.dispatchEvent(new Event("scroll"));
    window.removeEventListener("zantro:workspace-panels-changed", onChanged);
    expect(announced).toEqual([["search"]]);
  });

  it("undocks a docked frame on the context menu, in place in the list", () => {
    const { container } = renderDock();
    send("zantro:open-workspace-panel", "reports");
    const search = container.querySelector('[data-zantro-tool="search"]')!;
    act(() => {
      search.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true }));
    });
    expect(storedList()[0]).toEqual({ id: "search", mode: "float", x: 60, y: 60, dockX: 0, dockY: 0, canvasPosition: true });
  });

  it("fits its frames to a resized zone within the observer's report, before the engine paints", () => {
    // The observer's report comes between layout and paint: the frames must
    // take the new size right there, not a frame later.
    const reports: ResizeObserverCallback[] = [];
    const boxes = new Map<Element, string | undefined>();
    vi.stubGlobal(
      "ResizeObserver",
      class {
        constructor(callback: ResizeObserverCallback) {
          reports.push(callback);
        }
        observe(element: Element, options?: ResizeObserverOptions) {
          boxes.set(element, options?.box);
        }
        unobserve() {}
        disconnect() {}
      },
    );
    const frames = vi.spyOn(window, "requestAnimationFrame");
    try {
      const { container } = renderDock();
      const zone = container.querySelector<HTMLElement>('[data-zantro-dock="upper-left"]')!;
      // Zones by their outer box: a scrollbar coming or going inside one is no new size.
      expect(boxes.get(zone)).toBe("border-box");
      const search = () => zone.querySelector<HTMLElement>('[data-zantro-tool="search"]')!;
      // Fractional boxes round down, so a frame that fills one never runs past its edge.
      for (const [width, height] of [[550.5, 90.4], [720, 116]]) {
        vi.spyOn(zone, "getBoundingClientRect").mockReturnValue({ width, height } as DOMRect);
        frames.mockClear();
        act(() => reports.forEach((report) => report([], {} as ResizeObserver)));
        expect([search().style.maxWidth, search().style.maxHeight]).toEqual([`${Math.floor(width)}px`, `${Math.floor(height)}px`]);
        expect(frames).not.toHaveBeenCalled();
      }
    } finally {
      vi.unstubAllGlobals();
    }
  });
});

describe("document changes", () => {
  // Stand-in contents that count their renders, in the rows of three
  // placeholder panels; the rows are put back after the test.
  const renders: Record<string, number> = {};
  const kept: Partial<typeof panelRegistry> = {};
  function Counted({ name, text }: { name: string; text: string }) {
    renders[name] = (renders[name] ?? 0) + 1;
    return <p data-counted={name}>{text}</p>;
  }
  function countingRow(id: "calculator" | "reports" | "gamefi", row: Partial<BuiltInPanelRow>, text: (inputs: PanelContentInputs) => string) {
    kept[id] = panelRegistry[id];
    panelRegistry[id] = { ...panelRegistry[id], ...row, content: (inputs) => <Counted name={id} text={text(inputs)} /> };
  }
  afterEach(() => {
    Object.assign(panelRegistry, kept);
    for (const name of Object.keys(renders)) delete renders[name];
  });

  it("redraws only the panels that read the part of the document that changed", () => {
    countingRow("calculator", {}, () => "nothing of the document");
    countingRow("reports", { reads: ["project"] }, (inputs) => `${inputs.project.explorer.folders.length} folders`);
    countingRow("gamefi", { reads: ["scopes"] }, (inputs) => inputs.scopes.map((scope) => scope.label).join(", "));
    const { container } = renderDock();
    for (const id of ["calculator", "reports", "gamefi"]) send("zantro:open-workspace-panel", id);
    const text = (name: string) => container.querySelector(`[data-counted="${name}"]`)?.textContent;
    expect(text("reports")).toBe("0 folders");
    const before = { ...renders };

    // A note is read by no scope: only the panel reading the whole document draws again.
    act(() => void updateProjectState((state) => ({ ...state, notes: { ...state.notes, x: "noted" } })));
    expect(renders).toEqual({ ...before, reports: before.reports + 1 });

    // A folder is a scope of its own.
    act(() => {
      updateProjectState((state) => ({ ...state, sources: [{ id: "w1", label: "Main", address: "bc1q", enabled: true, color: "", createdAt: 1 }] }));
      createExplorerFolder({ sourceId: "w1", name: "Keep" });
    });
    expect(text("reports")).toBe("1 folders");
    expect(text("gamefi")).toBe("Main, Keep · Main");
    expect(renders.calculator).toBe(before.calculator);
    expect(renders.gamefi).toBeGreaterThan(before.gamefi);
    // The document is shared by the tests of this file.
    act(() => {
      for (let step = 0; step < 3; step++) undoProjectChange();
    });
  });
});

describe("the search slot", () => {
  // The explorer draws inside the dock, as the frame's left panel does.
  function Shell({ children }: { children: React.ReactNode }) {
    const [frame, setFrame] = useState<HTMLElement | null>(null);
    return (
      <main ref={setFrame} className="zantro-shell">
        <WorkspaceDock
          frame={frame}
          project={getProjectState()}
          canvasSelection={[]}
          selectionMode="pointer"
          setSelectionMode={() => {}}
          contributions={noContributions}
        >
          <div data-zantro-dock="upper-left" />
          {children}
        </WorkspaceDock>
      </main>
    );
  }

  it("draws the explorer's search in the Search frame while the panel is placed", () => {
    everythingHasABox();
    const { container } = render(
      <Shell>
        <SearchSlot>
          <input aria-label="Search assets" defaultValue="typed" />
        </SearchSlot>
      </Shell>,
    );
    const input = container.querySelector('[data-zantro-tool="search"] input') as HTMLInputElement;
    expect(input.value).toBe("typed");
    send("zantro:toggle-workspace-panel", "search");
    expect(container.querySelector("input")).toBeNull();
    send("zantro:open-workspace-panel", "search");
    expect(container.querySelector('[data-zantro-tool="search"] input')).not.toBeNull();
  });
});

describe("package panels and the workspace handle", () => {
  let handle: WorkspaceHandle | null = null;
  const Runtime = ({ workspace }: { workspace: WorkspaceHandle }) => {
    handle = workspace;
    return null;
  };
  const stubPackages = (analysis?: (input: unknown) => unknown): PackageContribution[] => [
    {
      packageId: "zantro-ai",
      panels: [{ id: "plugin:ai-builder", title: "AI Builder", content: <p>builder</p>, dockedSize: { width: 260, height: 88 } }],
      menus: [{ panelId: "plugin:ai-builder", label: "AI Builder", section: "zantro-ai-builders" }],
      runtimes: [{ id: "zantro-ai:scheduler", component: Runtime }],
      toolDefinitions: [{ id: "workspace.status", name: "workspace_status", label: "Status", access: "read" }],
      analysis,
    },
    {
      packageId: "agent-wallets",
      panels: [
        {
          id: "agent-wallets",
          title: "AI Wallet",
          content: ({ onHeightChange }) => (
            <button type="button" onClick={() => onHeightChange(300.2)}>
              report
            </button>
          ),
        },
      ],
      menus: [],
    },
  ];

  beforeEach(() => {
    handle = null;
  });

  it("opens the agent wallets panel once, at the upper right, sized by its content", () => {
    const { container, unmount } = renderDock(packageContributions(stubPackages()));
    const wallets = container.querySelector('[data-zantro-dock="upper-right"] [data-zantro-tool="agent-wallets"]') as HTMLElement;
    expect(wallets.getAttribute("aria-label")).toBe("AI Wallet");
    expect(localStorage.getItem("vorlix:zantro:agent-wallet-tool:v1")).toBe("shown");
    const shell = container.querySelector("main") as HTMLElement;
    expect(shell.style.getPropertyValue("--zantro-upper-space")).toBe("120px");
    expect(wallets.style.height).toBe("260px");
    act(() => (wallets.querySelector("button.zantro-dock-resize-handle ~ *, .zantro-tool-frame-content button") as HTMLButtonElement).click());
    expect(wallets.style.height).toBe("301px");
    act(() => {
      wallets.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true }));
    });
    expect(shell.style.getPropertyValue("--zantro-upper-space")).toBe("");
    unmount();
    localStorage.setItem("vorlix:dravenko:workspace-panels:v3", "[]");
    const again = renderDock(packageContributions(stubPackages()));
    expect(frameIds(again.container)).toEqual([]);
  });

  it("reports status, refuses what it must and reads the latest state", async () => {
    const { container } = renderDock(packageContributions(stubPackages()));
    const workspace = handle!;
    expect(workspace.availableToolNames()).toEqual(["workspace_status"]);
    const status = workspace.status();
    expect(status.dataScope).toBe("Workspace");
    expect(status.dataScopeKey).toMatch(/:workspace$/);
    expect(status.tools.map((tool) => tool.id)).toEqual([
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
      "plugin:ai-builder",
      "agent-wallets",
    ]);
    expect(status.tools.find((tool) => tool.id === "file-box")).toMatchObject({ enabled: false, userControlled: false });
    expect(status.tools.find((tool) => tool.id === "tool-gateway")).toMatchObject({ userControlled: true });

    await expect(workspace.setVisibility("tool-gateway", true)).rejects.toThrow(userControlledGateway);
    await expect(workspace.setVisibility("nope", true)).rejects.toThrow("Tool is not available.");
    await expect(workspace.count("counter.total")).rejects.toThrow("This tool is unavailable.");
    // Without a model connection holding the grant the gateway runs nothing.
    await expect(workspace.count("counter.count_assets")).rejects.toThrow("This tool is unavailable.");
    await expect(workspace.analyze({})).rejects.toThrow("Analysis package is not installed.");
    await expect(workspace.setDataScope("folder:gone")).rejects.toThrow("Choose an existing data scope.");

    // The handle handed out at the first render sees later changes.
    send("zantro:open-workspace-panel", "file-box");
    expect(workspace.status().tools.find((tool) => tool.id === "file-box")!.enabled).toBe(true);

    await act(async () => {
      expect(await workspace.setVisibility("plugin:ai-builder", true)).toMatchObject({ toolId: "plugin:ai-builder", label: "AI Builder", enabled: true });
    });
    expect(container.querySelector('[data-zantro-tool="plugin:ai-builder"]')!.hasAttribute("data-zantro-plugin")).toBe(true);
    await act(async () => {
      await workspace.setVisibility("search", false);
    });
    expect(frameIds(container)).not.toContain("search");

    await act(async () => {
      expect(await workspace.setDataScope("canvas")).toEqual({ scopeId: "canvas", selected: true });
    });
    expect(workspace.status().dataScope).toBe("Canvas Selection");
    expect(workspace.status().dataScopeKey).toMatch(/:canvas:a,b$/);
    expect(workspace.marketScope().assetIds).toEqual(["b", "a"]);
    expect(workspace.dataScopes()).toEqual({
      active: "canvas",
      scopes: [
        { id: "workspace", label: "Workspace" },
        { id: "canvas", label: "Canvas Selection" },
      ],
    });
  });

  it("hands analysis to the contributed capability", async () => {
    renderDock(packageContributions(stubPackages((input) => ({ echoed: input }))));
    await expect(handle!.analyze({ q: 1 })).resolves.toEqual({ echoed: { q: 1 } });
  });
});

describe("floating panels on the canvas", () => {
  function CanvasShell({ withCanvas }: { withCanvas: boolean }) {
    const [frame, setFrame] = useState<HTMLElement | null>(null);
    return (
      <main ref={setFrame} className="zantro-shell">
        <WorkspaceDock
          frame={frame}
          project={getProjectState()}
          canvasSelection={[]}
          selectionMode="pointer"
          setSelectionMode={() => {}}
          contributions={noContributions}
        >
          {withCanvas && (
            <div className="zantro-canvas">
              <div className="canvas-surface" />
            </div>
          )}
        </WorkspaceDock>
      </main>
    );
  }

  it("moves them onto a layer of the canvas once it exists and grows the surface to reach them", async () => {
    localStorage.setItem(
      "vorlix:dravenko:workspace-panels:v3",
      JSON.stringify([
        { id: "reports", mode: "float", x: 10, y: 20 },
        { id: "counter", mode: "float", x: 2000, y: 5, canvasPosition: true },
        { id: "calculator", mode: "float", x: 30, y: 40, legacyCanvasPosition: true },
      ]),
    );
    localStorage.setItem("vorlix:dravenko:tool-geometry:v1", JSON.stringify({ counter: { width: 400, height: 300 } }));
    // The surface is scrolled 50 px left and 20 px up against the workspace frame.
    vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
      const at = this.classList.contains("canvas-surface") ? { left: -50, top: -20 } : { left: 0, top: 0 };
      return { ...at, right: at.left + 100, bottom: at.top + 100, width: 100, height: 100, x: at.left, y: at.top } as DOMRect;
    });
    const { container, rerender, unmount } = render(<CanvasShell withCanvas={false} />);
    expect(container.querySelector('[data-zantro-tool="reports"]')!.parentElement!.parentElement).toBe(container.querySelector("main"));

    rerender(<CanvasShell withCanvas />);
    await act(async () => {}); // the mutation observer reports the surface
    const layer = container.querySelector(".zantro-canvas > .zantro-canvas-tool-layer") as HTMLElement;
    expect(layer).not.toBeNull();
    expect([layer.style.position, layer.style.pointerEvents, layer.style.zIndex, layer.style.width]).toEqual(["absolute", "none", "10", "100%"]);
    for (const id of ["reports", "counter", "calculator"]) {
      expect(layer.contains(container.querySelector(`[data-zantro-tool="${id}"]`)), id).toBe(true);
    }
    expect(storedList()).toEqual([
      { id: "reports", mode: "float", x: 60, y: 40, dockX: 0, dockY: 0, canvasPosition: true },
      { id: "counter", mode: "float", x: 2000, y: 5, dockX: 0, dockY: 0, canvasPosition: true },
      { id: "calculator", mode: "float", x: 30, y: 40, dockX: 0, dockY: 0, canvasPosition: true },
    ]);
    const surface = container.querySelector(".canvas-surface") as HTMLElement;
    expect(surface.style.minWidth).toBe("max(100%, 3200px)");
    expect(surface.style.minHeight).toBe("max(100%, 905px)");
    const counter = container.querySelector('[data-zantro-tool="counter"]') as HTMLElement;
    expect([counter.style.left, counter.style.zIndex]).toEqual(["2000px", "301"]);
    unmount();
    expect(surface.style.minWidth).toBe("");
  });
});

describe("the floating scenario analyzer's height bar", () => {
  it("sets the floating height between 54 px and the limit on the canvas", () => {
    vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
      const top = this.matches("main") ? 0 : 100;
      const bottom = this.matches("main") ? 900 : 400;
      return { left: 0, top, right: 500, bottom, width: 500, height: bottom - top, x: 0, y: top } as DOMRect;
    });
    const contributions = packageContributions([
      { packageId: "analysis", panels: [{ id: "plugin:scenario-analyzer", title: "Scenario Analyzer", content: null }], menus: [] },
    ]);
    const { container } = renderDock(contributions);
    send("zantro:open-workspace-panel", "plugin:scenario-analyzer");
    const bar = container.querySelector('[data-zantro-tool="plugin:scenario-analyzer"] .zantro-floating-height-bar')!;
    const sizes = () => JSON.parse(localStorage.getItem("vorlix:dravenko:tool-geometry:v1") ?? "{}")["plugin:scenario-analyzer"];
    act(() => {
      bar.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true, button: 0, pointerId: 1, clientY: 100 }));
      bar.dispatchEvent(new PointerEvent("pointermove", { bubbles: true, pointerId: 1, clientY: 120 }));
    });
    expect(sizes()).toEqual({ width: 0, height: 54 });
    act(() => {
      bar.dispatchEvent(new PointerEvent("pointermove", { bubbles: true, pointerId: 1, clientY: 5000 }));
    });
    // The frame draws the canvas, so the floating panel lives on the canvas layer, where 1000 px is the limit.
    expect(sizes()).toEqual({ width: 0, height: 1000 });
  });
});
