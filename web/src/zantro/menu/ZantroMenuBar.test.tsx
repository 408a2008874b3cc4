import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { App } from "../../App";
import { installFakeShell, removeFakeShell } from "../testing/fakeShell";
import { useViewPreferences } from "../useViewPreferences";
import { welcomeHiddenKey } from "../welcome/ZantroWelcome";
import { loadProjectState } from "../zantroState";
import { ZantroMenuBar } from "./ZantroMenuBar";
import { registerDialogContent } from "./dialogContent";
import { menuUnavailable, menuViewHook, unsupportedViewChange } from "./menuViewHook";

// The workspace is only drawn once a project is open.
beforeEach(async () => {
  localStorage.clear();
  vi.stubGlobal("matchMedia", () => ({ matches: false, addEventListener() {}, removeEventListener() {} }));
  installFakeShell({
    zantro_project_store_open: (args) => args.initial,
    zantro_project_store_save: () => null,
  });
  await loadProjectState();
});

afterEach(() => {
  cleanup();
  removeFakeShell();
  vi.unstubAllGlobals();
});

function openMenu(label: string) {
  fireEvent.click(screen.getByRole("button", { name: label }));
}

// The nth entry of that label in the open menu (View has two "Light").
function entry(label: string, nth = 0): HTMLElement {
  const found = [...screen.getByRole("menu").querySelectorAll<HTMLElement>(".zantro-menu-item")].filter(
    (button) => button.querySelector(".zantro-menu-label")?.textContent === label,
  );
  if (!found[nth]) throw new Error(`no entry "${label}"`);
  return found[nth];
}

function choose(label: string, nth = 0) {
  fireEvent.click(entry(label, nth));
}

function listenFor(name: string) {
  const details: unknown[] = [];
  const listener = (event: Event) => details.push(event instanceof CustomEvent ? event.detail : null);
  window.addEventListener(name, listener);
  return details;
}

const dialogTitles = () => [...document.querySelectorAll(".zantro-dialog-title")].map((title) => title.textContent);

describe("menu bar", () => {
  it("keeps the View menu open for themes and closes it for every other entry", () => {
    render(<App />);
    openMenu("View");
    choose("Light");
    expect(document.documentElement.getAttribute("data-theme")).toBe("light");
    choose("Light", 1);
    expect(document.documentElement.getAttribute("data-card-theme")).toBe("light");
    expect(screen.getByRole("menu")).toBeTruthy();
    choose("Hidden");
    expect(screen.queryByRole("menu")).toBeNull();
    expect(document.documentElement.getAttribute("data-wallet-labels")).toBe("hidden");
  });

  it("choosing an explorer view brings the hidden left panel back", () => {
    localStorage.setItem("vorlix:zantro:explorer-visible", "0");
    const { container } = render(<App />);
    expect(container.querySelector(".zantro-workspace")?.hasAttribute("data-left-panel-hidden")).toBe(true);
    openMenu("View");
    expect(entry("Left Panel").getAttribute("aria-pressed")).toBe("false");
    choose("Classic");
    expect(container.querySelector(".zantro-workspace")?.hasAttribute("data-left-panel-hidden")).toBe(false);
    expect(localStorage.getItem("vorlix:zantro:explorer-view")).toBe("classic");
  });

  it("asks the dock for its panels, toggles them, and shows their check marks", () => {
    const requests = listenFor("zantro:request-workspace-panels");
    const toggles = listenFor("zantro:toggle-workspace-panel");
    render(<App />);
    expect(requests).toHaveLength(1);
    act(() => {
      window.dispatchEvent(new CustomEvent("zantro:workspace-panels-changed", { detail: ["counter", "tool-gateway"] }));
    });
    openMenu("Tools");
    const checked = () =>
      [...document.querySelectorAll(".zantro-menu-check.is-active")].map(
        (check) => check.parentElement?.querySelector(".zantro-menu-label")?.textContent,
      );
    expect(checked()).toEqual(["Counter", "AI Settings"]);
    act(() => {
      window.dispatchEvent(new CustomEvent("zantro:workspace-panels-changed", { detail: "counter" }));
    });
    expect(checked()).toEqual([]);
    choose("Currency Calculator");
    expect(toggles).toEqual(["currency"]);
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("draws package entries in their sections with the dock's check marks", () => {
    const toggles = listenFor("zantro:toggle-workspace-panel");
    const files = { newProject: vi.fn(), openProject: vi.fn(), save: vi.fn(), saveAs: vi.fn(), exportSync: vi.fn() };
    function Bar() {
      const view = useViewPreferences();
      return (
        <ZantroMenuBar
          view={view}
          itemSelected={false}
          packageMenus={[
            { panelId: "plugin:scenario", label: "Scenario Analyzer", section: "analysis" },
            { panelId: "agent-wallets", label: "Agent Wallets", section: "zantro-ai-wallets" },
          ]}
          undo={vi.fn()}
          redo={vi.fn()}
          files={files}
          importMetadata={vi.fn()}
        />
      );
    }
    render(<Bar />);
    act(() => {
      window.dispatchEvent(new CustomEvent("zantro:workspace-panels-changed", { detail: ["agent-wallets"] }));
    });
    openMenu("Tools");
    const menu = screen.getByRole("menu");
    const titles = [...menu.querySelectorAll(".zantro-menu-section-title")].map((title) => title.textContent);
    expect(titles).toEqual(["Zantro Tools", "Zantro AI", "Analysis", "GameFi Tools", "Reports"]);
    expect(menu.querySelector(".zantro-menu-section-title:nth-of-type(3) ~ button")?.textContent).toContain("Scenario Analyzer");
    expect(menu.querySelector(".zantro-menu-check.is-active")?.parentElement?.textContent).toContain("Agent Wallets");
    fireEvent.click(screen.getByRole("button", { name: "Scenario Analyzer" }));
    expect(screen.queryByRole("menu")).toBeNull();
    expect(toggles).toEqual(["plugin:scenario"]);
  });

  it("entries without an action just close the menu", () => {
    render(<App />);
    openMenu("File");
    choose("Exit");
    expect(screen.queryByRole("menu")).toBeNull();
    expect(dialogTitles()).toEqual([]);
  });

  it("Escape and a press outside close the menu; Escape closes only the help dialogs", () => {
    render(<App />);
    openMenu("Help");
    fireEvent.mouseDown(document.body);
    expect(screen.queryByRole("menu")).toBeNull();
    openMenu("Help");
    choose("About Zantro");
    expect(dialogTitles()).toEqual(["About Zantro"]);
    expect(screen.getByRole("dialog").textContent).toContain(
      "Vorlix Zantro Dravenko organizes NFTs and Ordinals across supported blockchains.",
    );
    fireEvent.keyDown(window, { key: "Escape" });
    expect(dialogTitles()).toEqual([]);
    openMenu("Settings");
    choose("Exchange Rates / APIs");
    fireEvent.keyDown(window, { key: "Escape" });
    expect(dialogTitles()).toEqual(["Exchange Rates / APIs"]);
    // Clicks inside the dialog keep it; a click on the backdrop closes it.
    fireEvent.click(screen.getByRole("dialog"));
    expect(dialogTitles()).toEqual(["Exchange Rates / APIs"]);
    fireEvent.click(document.querySelector(".zantro-dialog-layer")!);
    expect(dialogTitles()).toEqual([]);
  });

  // A dialog's content loads when it first opens, so its text is waited for;
  // the welcome, which would open once the start-up overlay has gone, is off.
  it("frames without content say so; a filled slot shows its content", async () => {
    localStorage.setItem(welcomeHiddenKey, "1");
    render(<App />);
    const cases: [string, string, string, string][] = [
      ["Settings", "AI API (External Model)", "Media & Voice Providers", "Close"],
      ["Settings", "Zantro Updates", "Check for Updates", "Close"],
      ["Settings", "Plugins", "Install from file", "Close Plugins"],
    ];
    for (const [menu, label, sentence, close] of cases) {
      openMenu(menu);
      choose(label);
      await waitFor(() => expect(screen.getByRole("dialog").textContent).toContain(sentence));
      fireEvent.click(screen.getByRole("button", { name: close }));
      expect(screen.queryByRole("dialog")).toBeNull();
    }
    openMenu("Settings");
    choose("Wallet Bridge / APIs");
    await screen.findByText("Vorlix API (recommended)", { exact: false });
    const text = screen.getByRole("dialog").textContent;
    expect(text).toContain("Configure providers for blockchain metadata and NFT indexing. Wallet connections remain separate.");
    expect(text).toContain("Vorlix API (recommended)");
    // The chain API settings fill their slot beside the Bitcoin card.
    expect(text).not.toContain("Chain API settings is not available yet.");
    fireEvent.click(screen.getByRole("button", { name: "Close" }));

    // The market bridge settings fill their slot; Market Sync and the page event open them too.
    for (const open of [
      () => (openMenu("Settings"), choose("Market Bridge / APIs")),
      () => (openMenu("Tools"), choose("Market Sync")),
      () => act(() => void window.dispatchEvent(new Event("zantro:open-market-bridge"))),
    ]) {
      open();
      expect(dialogTitles()).toEqual(["Market Bridge / APIs"]);
      await waitFor(() => expect(screen.getByRole("dialog").querySelector(".zantro-market-bridge")).not.toBeNull());
      fireEvent.click(screen.getAllByRole("button", { name: "Close" })[0]);
      expect(dialogTitles()).toEqual([]);
    }

    const unregister = registerDialogContent("exchange-rates", () => <p>rates here</p>);
    openMenu("Settings");
    choose("Exchange Rates / APIs");
    expect(screen.getByRole("dialog").textContent).toContain("rates here");
    unregister();
  });

  it("handles the set-up requests and opens the wallet import", async () => {
    localStorage.setItem(welcomeHiddenKey, "1");
    const walletRequests = listenFor("zantro:open-wallet-import");
    render(<App />);
    openMenu("File");
    act(() => {
      window.dispatchEvent(new CustomEvent("zantro:open-setup", { detail: "ai" }));
    });
    expect(screen.queryByRole("menu")).toBeNull();
    expect(dialogTitles()).toEqual(["AI API (External Model)"]);
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    act(() => {
      window.dispatchEvent(new CustomEvent("zantro:open-setup", { detail: "plugins" }));
      window.dispatchEvent(new CustomEvent("zantro:open-setup", { detail: "something" }));
    });
    expect(dialogTitles()).toEqual(["Plugins"]);
    fireEvent.click(await screen.findByRole("button", { name: "Close Plugins" }));
    act(() => {
      window.dispatchEvent(new CustomEvent("zantro:open-setup", { detail: "wallet" }));
    });
    expect(walletRequests).toHaveLength(1);
    await waitFor(() => expect(dialogTitles()).toEqual(["Import from Wallet"]));
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    openMenu("File");
    choose("Import from Wallet...");
    expect(walletRequests).toHaveLength(2);
  });

  it("opens the plug-in library through the back end and shows its failure in the plug-in manager", async () => {
    const shell = installFakeShell({
      open_api_dashboard: () => {
        throw "Google Chrome was not found.";
      },
    });
    render(<App />);
    openMenu("Settings");
    choose("Plugin Library");
    await waitFor(() => expect(dialogTitles()).toEqual(["Plugins"]));
    expect((await screen.findByRole("alert")).textContent).toBe("Google Chrome was not found.");
    expect(shell.callsOf("open_api_dashboard")[0].args).toEqual({ provider: "zantro-plugins" });
  });

  it("offers the assistant a view hook while mounted", async () => {
    const { unmount } = render(<App />);
    const hook = menuViewHook();
    expect(hook.readView()).toEqual({ appTheme: "system", explorerView: "grid", cardTheme: "transparent", walletLabels: "auto" });
    openMenu("View");
    act(() => {
      hook.changeView("cardTheme", "dark");
    });
    expect(screen.queryByRole("menu")).toBeNull();
    expect(document.documentElement.getAttribute("data-card-theme")).toBe("dark");
    for (const [field, value] of [["cardTheme", "blue"], ["gateway", "on"], ["toString", "x"]]) {
      expect(() => hook.changeView(field, value)).toThrow(unsupportedViewChange);
    }
    act(() => hook.openGuide("wallets.html"));
    expect(dialogTitles()).toEqual(["Zantro Guide"]);
    // An article opens at its section, and opening it again reloads the frame.
    const frame = () => document.querySelector<HTMLIFrameElement>("iframe.zantro-guide-frame")!;
    act(() => hook.openGuide("index.html#view-settings"));
    await waitFor(() => expect(frame()).not.toBeNull());
    const first = frame();
    expect([first.getAttribute("src"), first.getAttribute("sandbox")]).toEqual(["/zantro-guide/index.html#view-settings", ""]);
    act(() => hook.openGuide("index.html#view-settings"));
    expect(frame()).not.toBe(first);
    expect(frame().getAttribute("src")).toBe("/zantro-guide/index.html#view-settings");
    unmount();
    expect(() => menuViewHook()).toThrow(menuUnavailable);
  });
});
