import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, removeFakeShell } from "../testing/fakeShell";
import { ZantroUpdates } from "./UpdatesDialog";
import { checkForUpdates, installConfirmation } from "./zantroUpdater";

const offer = { version: "1.4.0", currentVersion: "1.3.2", date: "2026-12-01", body: "Faster.", rawJson: {} };

function ui(confirmed = true) {
  return { alert: vi.fn(), confirm: vi.fn(() => confirmed) };
}

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(() => {
  cleanup();
  removeFakeShell();
  vi.restoreAllMocks();
});

describe("checkForUpdates", () => {
  it("outside the desktop program only says where updates come from", async () => {
    const shown = ui();
    await checkForUpdates(shown);
    expect(shown.alert.mock.calls).toEqual([["App updates are available in the installed Zantro app."]]);
  });

  it("says the app is up to date when there is no offer, and downloads nothing", async () => {
    const shell = installFakeShell({ "plugin:updater|check": () => null });
    const shown = ui();
    await checkForUpdates(shown);
    expect(shown.alert.mock.calls).toEqual([["Vorlix Zantro is up to date."]]);
    expect(shown.confirm).not.toHaveBeenCalled();
    expect(shell.names()).toEqual(["plugin:updater|check"]);
  });

  it("asks with the offered version and installs only when confirmed", async () => {
    for (const confirmed of [false, true]) {
      const shell = installFakeShell({
        "plugin:updater|check": () => offer,
        "plugin:updater|download_and_install": () => null,
      });
      const shown = ui(confirmed);
      await checkForUpdates(shown);
      expect(shown.confirm.mock.calls).toEqual([
        [
          "Vorlix Zantro 1.4.0 is available.\n\nSave your current project before updating.\n" +
            "The application will close during installation.\n\nInstall update now?",
        ],
      ]);
      expect(shown.alert).not.toHaveBeenCalled();
      expect(shell.callsOf("plugin:updater|download_and_install")).toHaveLength(confirmed ? 1 : 0);
    }
  });

  it.each([
    ["the check", { "plugin:updater|check": () => Promise.reject("The update feed could not be read: refused") }],
    [
      "the download",
      {
        "plugin:updater|check": () => offer,
        "plugin:updater|download_and_install": () => Promise.reject("The signature does not match."),
      },
    ],
  ])("a text failure of %s from the shell is one alert: Update check failed.", async (_step, handlers) => {
    installFakeShell(handlers);
    const shown = ui();
    await checkForUpdates(shown);
    expect(shown.alert.mock.calls).toEqual([["Update check failed."]]);
    expect(console.error).toHaveBeenCalledWith("Zantro update failed:", expect.anything());
  });

  it("an error raised in the page shows its message", async () => {
    installFakeShell({ "plugin:updater|check": () => ({ unexpected: true }) });
    const shown = ui();
    await checkForUpdates(shown);
    expect(shown.alert.mock.calls).toEqual([["Update failed: The updater answered with an unreadable offer."]]);
  });

  it("builds the confirmation text", () => {
    expect(installConfirmation("2.0.0").split("\n")).toEqual([
      "Vorlix Zantro 2.0.0 is available.",
      "",
      "Save your current project before updating.",
      "The application will close during installation.",
      "",
      "Install update now?",
    ]);
  });
});

describe("the Zantro Updates dialog", () => {
  it("shows ... until the version arrives, then the version", async () => {
    let answer!: (version: string) => void;
    installFakeShell({ "plugin:app|version": () => new Promise((resolve) => (answer = resolve)) });
    render(<ZantroUpdates />);
    expect(screen.getByText("Vorlix Zantro Desktop Dravenko")).toBeTruthy();
    expect(screen.getByText("Current version: ...")).toBeTruthy();
    expect(document.querySelector(".zantro-updates-icon")?.getAttribute("width")).toBe("42");
    answer("1.3.2");
    await screen.findByText("Current version: 1.3.2");
  });

  it("shows Unknown and logs when the version cannot be read", async () => {
    installFakeShell({ "plugin:app|version": () => Promise.reject("no app plug-in") });
    render(<ZantroUpdates />);
    await screen.findByText("Current version: Unknown");
    expect(console.error).toHaveBeenCalledWith("Unable to read app version:", "no app plug-in");
  });

  it("stays usable for another check after a failure", async () => {
    const shell = installFakeShell({
      "plugin:app|version": () => "1.3.2",
      "plugin:updater|check": () => Promise.reject("offline"),
    });
    const alert = vi.spyOn(window, "alert").mockImplementation(() => {});
    render(<ZantroUpdates />);
    const button = screen.getByRole("button", { name: "Check for Updates" });
    fireEvent.click(button);
    await waitFor(() => expect(alert).toHaveBeenCalledTimes(1));
    await waitFor(() => expect((button as HTMLButtonElement).disabled).toBe(false));
    fireEvent.click(button);
    await waitFor(() => expect(alert).toHaveBeenCalledTimes(2));
    expect(shell.callsOf("plugin:updater|check")).toHaveLength(2);
  });
});
