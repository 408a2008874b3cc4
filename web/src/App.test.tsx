import { act, cleanup, fireEvent, render, renderHook, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { App } from "./App";
import { useViewPreferences } from "./zantro/useViewPreferences";
import { installFakeShell, removeFakeShell } from "./zantro/testing/fakeShell";
import * as zantroState from "./zantro/zantroState";

// The colour-scheme query of the operating system, switchable by the test.
function fakeColorScheme(dark: boolean) {
  const listeners = new Set<() => void>();
  const query = {
    get matches() {
      return dark;
    },
    addEventListener: (_: string, listener: () => void) => listeners.add(listener),
    removeEventListener: (_: string, listener: () => void) => listeners.delete(listener),
  };
  vi.stubGlobal("matchMedia", () => query);
  return {
    switchTo(next: boolean) {
      dark = next;
      act(() => listeners.forEach((listener) => listener()));
    },
  };
}

const root = document.documentElement;

// The workspace is only drawn once a project is open.
beforeEach(async () => {
  localStorage.clear();
  for (const name of root.getAttributeNames()) if (name.startsWith("data-")) root.removeAttribute(name);
  installFakeShell({
    zantro_project_store_open: (args) => args.initial,
    zantro_project_store_save: () => null,
  });
  await zantroState.loadProjectState();
});

afterEach(() => {
  cleanup();
  removeFakeShell();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe("workspace frame", () => {
  it("lays out the regions with their dock zones", () => {
    fakeColorScheme(false);
    const { container } = render(<App />);
    const zones = [...container.querySelectorAll("[data-zantro-dock]")].map((zone) => [
      zone.className,
      zone.getAttribute("data-zantro-dock"),
      zone.getAttribute("aria-label"),
    ]);
    expect(zones).toEqual([
      ["zantro-top-strip", "strip", "Top tool strip"],
      ["zantro-top-left", "upper-left", "Upper left floating space"],
      ["zantro-top-right", "upper-right", "Upper right floating space"],
      ["zantro-lower-space", "lower-left", "Lower left floating space"],
      ["zantro-canvas-top-dock", "canvas-top", null],
    ]);
    for (const selector of [
      "main.zantro-shell > header.zantro-toolbar",
      ".zantro-left-panel .zantro-workspace-status",
      ".zantro-canvas-viewport",
    ]) {
      expect(container.querySelector(selector), selector).not.toBeNull();
    }
    expect(screen.getByLabelText("Zantro status").querySelector("img")?.getAttribute("alt")).toBe("Vorlix Zantro");
  });

  it("shows the stored preferences on the document element", () => {
    fakeColorScheme(false);
    localStorage.setItem("vorlix:zantro:theme", "dark");
    localStorage.setItem("vorlix:zantro:explorer-view", "classic");
    localStorage.setItem("vorlix:zantro:card-theme", "light");
    localStorage.setItem("vorlix:zantro:wallet-labels", "always");
    render(<App />);
    expect(root.getAttribute("data-theme")).toBe("dark");
    expect(root.style.colorScheme).toBe("dark");
    expect(root.getAttribute("data-explorer-view")).toBe("classic");
    expect(root.getAttribute("data-card-theme")).toBe("light");
    expect(root.getAttribute("data-wallet-labels")).toBe("always");
  });

  it("follows the system colour scheme live only while the theme is system", () => {
    const scheme = fakeColorScheme(false);
    localStorage.setItem("vorlix:zantro:theme", "blue");
    const { unmount } = render(<App />);
    expect(root.getAttribute("data-theme")).toBe("light");
    scheme.switchTo(true);
    expect(root.getAttribute("data-theme")).toBe("dark");
    unmount();

    localStorage.setItem("vorlix:zantro:theme", "light");
    render(<App />);
    scheme.switchTo(false);
    scheme.switchTo(true);
    expect(root.getAttribute("data-theme")).toBe("light");
  });

  it("hides and shows the top and left panels, remembering the choice", () => {
    fakeColorScheme(false);
    const { container } = render(<App />);
    const shell = container.querySelector(".zantro-shell")!;
    const workspace = container.querySelector(".zantro-workspace")!;

    fireEvent.click(screen.getByRole("button", { name: "Hide Top Panel" }));
    expect(shell.getAttribute("data-top-panel-hidden")).toBe("true");
    expect(container.querySelector<HTMLElement>(".zantro-upper-space")!.hidden).toBe(true);
    expect(screen.getByRole("button", { name: "Show Top Panel" }).textContent).toBe("›");
    expect(localStorage.getItem("vorlix:zantro:top-panel-visible")).toBe("0");

    fireEvent.click(screen.getByRole("button", { name: "Hide Left Panel" }));
    expect(workspace.getAttribute("data-left-panel-hidden")).toBe("true");
    expect(container.querySelector<HTMLElement>(".zantro-left-panel")!.hidden).toBe(true);
    expect((shell as HTMLElement).style.getPropertyValue("--zantro-explorer-width")).toBe("0px");
    expect(localStorage.getItem("vorlix:zantro:explorer-visible")).toBe("0");

    fireEvent.click(screen.getByRole("button", { name: "Show Left Panel" }));
    expect(workspace.hasAttribute("data-left-panel-hidden")).toBe(false);
    expect(screen.getByRole("button", { name: "Hide Left Panel" }).textContent).toBe("‹");
  });

  it("shows the left panel again when an Explorer view is chosen", () => {
    fakeColorScheme(false);
    localStorage.setItem("vorlix:zantro:explorer-visible", "0");
    const { result } = renderHook(() => useViewPreferences());
    expect(result.current.preferences.explorerVisible).toBe(false);
    act(() => result.current.change({ explorerView: "classic" }));
    expect(result.current.preferences).toMatchObject({ explorerView: "classic", explorerVisible: true });
    expect(localStorage.getItem("vorlix:zantro:explorer-visible")).toBe("1");
    expect(root.getAttribute("data-explorer-view")).toBe("classic");
  });

  it("keeps working for the session when storage is unavailable", () => {
    fakeColorScheme(false);
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("QuotaExceededError");
    });
    const { container } = render(<App />);
    fireEvent.click(screen.getByRole("button", { name: "Hide Top Panel" }));
    expect(container.querySelector(".zantro-shell")!.getAttribute("data-top-panel-hidden")).toBe("true");
    vi.restoreAllMocks();
  });

  it("shows the start-up overlay for 1300 ms", () => {
    fakeColorScheme(false);
    vi.useFakeTimers();
    const { container } = render(<App />);
    const overlay = container.querySelector(".zantro-startup")!;
    expect(overlay.querySelector("img")?.getAttribute("src")).toBe("/zantro-logo.png");
    expect(overlay.querySelector('[role="status"]')?.textContent).toBe("Starting Zantro…");
    act(() => vi.advanceTimersByTime(1299));
    expect(container.querySelector(".zantro-startup")).not.toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(container.querySelector(".zantro-startup")).toBeNull();
  });
});

describe("undo and redo keys", () => {
  beforeEach(async () => {
    installFakeShell({
      zantro_project_store_open: (args) => args.initial,
      zantro_project_store_save: () => null,
    });
    await zantroState.loadProjectState();
    zantroState.clearProjectHistory();
    fakeColorScheme(false);
  });

  afterEach(() => removeFakeShell());

  function note() {
    return zantroState.getProjectState().notes.a;
  }

  function press(target: EventTarget, init: KeyboardEventInit) {
    const event = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
    act(() => {
      target.dispatchEvent(event);
    });
    return event.defaultPrevented;
  }

  it("undoes with Ctrl+Z and redoes with Ctrl+Shift+Z and Ctrl+Y", () => {
    render(<App />);
    zantroState.updateProjectState((state) => ({ ...state, notes: { a: "one" } }));
    zantroState.updateProjectState((state) => ({ ...state, notes: { a: "two" } }));

    expect(press(window, { key: "z", ctrlKey: true })).toBe(true);
    expect(note()).toBe("one");
    expect(press(window, { key: "Z", ctrlKey: true, shiftKey: true })).toBe(true);
    expect(note()).toBe("two");
    press(document.body, { key: "z", metaKey: true });
    expect(press(document.body, { key: "y", ctrlKey: true })).toBe(true);
    expect(note()).toBe("two");
  });

  it("leaves keys alone in text fields and when there is nothing to redo", () => {
    const { container } = render(<App />);
    zantroState.updateProjectState((state) => ({ ...state, notes: { a: "one" } }));
    const input = document.createElement("input");
    const editable = document.createElement("div");
    editable.setAttribute("contenteditable", "true");
    container.append(input, editable);

    expect(press(input, { key: "z", ctrlKey: true })).toBe(false);
    expect(press(editable, { key: "z", ctrlKey: true })).toBe(false);
    expect(note()).toBe("one");
    expect(press(window, { key: "z", ctrlKey: false })).toBe(false);
    expect(press(window, { key: "Z", ctrlKey: true, shiftKey: true })).toBe(false);
    expect(note()).toBe("one");
  });
});
