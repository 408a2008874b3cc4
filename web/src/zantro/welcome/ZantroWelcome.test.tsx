import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { openSetupEvent, showWelcomeEvent } from "../menu/workspaceEvents";
import { welcomeHiddenKey, ZantroWelcome } from "./ZantroWelcome";

const dialog = () => document.querySelector<HTMLDialogElement>("dialog.zantro-welcome");
const box = () => screen.getByRole("checkbox") as HTMLInputElement;

let paused = 0;
beforeEach(() => {
  localStorage.clear();
  paused = 0;
  vi.spyOn(HTMLMediaElement.prototype, "pause").mockImplementation(() => {
    paused += 1;
  });
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("the welcome dialog", () => {
  it("opens by itself with its content in order and Skip focused", () => {
    render(<ZantroWelcome />);
    const found = dialog()!;
    expect(found.getAttribute("aria-labelledby")).toBe("zantro-welcome-title");
    expect(document.getElementById("zantro-welcome-title")?.textContent).toBe("Welcome to your workspace.");
    expect(document.getElementById(found.getAttribute("aria-describedby")!)?.textContent).toBe(
      "I’m Mirel, your guide to Vorlix Zantro. Let’s get you ready.",
    );
    const texts = [...found.querySelectorAll("header span, header button, p, .zantro-welcome-media-label, h2, h3, li > button, label, footer button")].map(
      (element) => element.textContent,
    );
    expect(texts).toEqual([
      "ZANTRO DESKTOP · 1.3.2",
      "Skip",
      "Meet Mirel — play introduction",
      "MEET MIREL",
      "Welcome to your workspace.",
      "I’m Mirel, your guide to Vorlix Zantro. Let’s get you ready.",
      "Connect your APIs",
      "Open Settings → AI API (External Model), choose your provider and model, and save your API key. Configure blockchain providers under Wallet Bridge / APIs.",
      "Open AI settings",
      "Add your wallet",
      "Import a wallet address to explore your assets. Keep your seed phrase and private keys in your wallet.",
      "Add wallet",
      "Make Zantro yours",
      "Arrange tools in your workspace. Zantro Pardune includes AI API settings and Terminal. Install Zantro AI separately to add AI tools, Browser, Builder and Scheduler.",
      "Manage plugins",
      "Model providers may charge for API usage. You can reopen this introduction from Help → Meet Mirel.",
      " Don’t show again",
      "Start exploring",
    ]);
    expect(document.activeElement?.textContent).toBe("Skip");
    const video = found.querySelector("video")!;
    expect(video.getAttribute("preload")).toBe("none");
    expect(video.getAttribute("poster")).toBe("/welcome/mirel-poster.jpg");
    expect(video.hasAttribute("controls") && video.hasAttribute("playsinline")).toBe(true);
    // No source until the user asks to play: nothing of the video is loaded before.
    expect(video.hasAttribute("src") || video.querySelector("source") !== null).toBe(false);
  });

  it.each([
    ["Skip", (d: HTMLDialogElement) => fireEvent.click(screen.getByText("Skip"))],
    ["Start exploring", () => fireEvent.click(screen.getByText("Start exploring"))],
    ["Escape", (d: HTMLDialogElement) => fireEvent.keyDown(d, { key: "Escape" })],
    [
      "the browser's cancel",
      (d: HTMLDialogElement) => {
        const cancel = new Event("cancel", { cancelable: true });
        d.dispatchEvent(cancel);
        expect(cancel.defaultPrevented).toBe(true);
      },
    ],
  ])("%s pauses the video and closes", (_how, close) => {
    render(<ZantroWelcome />);
    act(() => close(dialog()!));
    expect(dialog()).toBeNull();
    expect(paused).toBeGreaterThan(0);
  });

  it("setup buttons close first, then ask for their setup", () => {
    const details: unknown[] = [];
    const onSetup = (event: Event) => details.push([(event as CustomEvent).detail, dialog() === null || !dialog()!.open]);
    window.addEventListener(openSetupEvent, onSetup);
    try {
      for (const [button, detail] of [
        ["Open AI settings", "ai"],
        ["Add wallet", "wallet"],
        ["Manage plugins", "plugins"],
      ]) {
        render(<ZantroWelcome />);
        fireEvent.click(screen.getByText(button));
        expect(details.pop()).toEqual([detail, true]);
        expect(dialog()).toBeNull();
        cleanup();
      }
    } finally {
      window.removeEventListener(openSetupEvent, onSetup);
    }
  });

  it("with the key set stays closed, and Meet Mirel opens it ticked; clearing the box removes the key", () => {
    localStorage.setItem(welcomeHiddenKey, "1");
    render(<ZantroWelcome />);
    expect(dialog()).toBeNull();
    act(() => void window.dispatchEvent(new Event(showWelcomeEvent)));
    expect(box().checked).toBe(true);
    fireEvent.click(box());
    expect(localStorage.getItem(welcomeHiddenKey)).toBeNull();
    fireEvent.click(box());
    expect(localStorage.getItem(welcomeHiddenKey)).toBe("1");
    // an open dialog stays open on a second request
    act(() => void window.dispatchEvent(new Event(showWelcomeEvent)));
    expect(dialog()).not.toBeNull();
  });

  it("ignores storage that refuses: the dialog counts as not hidden and the box still ticks", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("denied");
    });
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("denied");
    });
    render(<ZantroWelcome />);
    expect(dialog()).not.toBeNull();
    fireEvent.click(box());
    expect(box().checked).toBe(true);
  });

  it("a load failure on the video puts the poster in its place and the rest still works", () => {
    render(<ZantroWelcome />);
    act(() => void document.querySelector("video")!.dispatchEvent(new Event("error")));
    expect(document.querySelector("video")).toBeNull();
    const poster = screen.getByAltText("Mirel, your Vorlix Zantro guide");
    expect(poster.getAttribute("src")).toBe("/welcome/mirel-poster.jpg");
    fireEvent.click(screen.getByText("Start exploring"));
    expect(dialog()).toBeNull();
  });

  describe("playing from a blob", () => {
    let fetched: string[];
    let revoked: string[];
    let played: string[];
    const stubFetch = (answer: () => Promise<Response>) =>
      vi.stubGlobal(
        "fetch",
        vi.fn((url: string) => {
          fetched.push(url);
          return answer();
        }),
      );
    // The video's play control fires "play"; the label is a button of its own.
    const askToPlay = (how: "control" | "label" = "control") =>
      act(async () => {
        if (how === "control") document.querySelector("video")!.dispatchEvent(new Event("play"));
        else fireEvent.click(screen.getByRole("button", { name: "Meet Mirel — play introduction" }));
        await new Promise((resolve) => setTimeout(resolve, 0));
      });

    beforeEach(() => {
      fetched = [];
      revoked = [];
      played = [];
      let next = 0;
      vi.spyOn(URL, "createObjectURL").mockImplementation(() => `blob:app://localhost/video-${++next}`);
      vi.spyOn(URL, "revokeObjectURL").mockImplementation((url) => void revoked.push(url));
      vi.spyOn(HTMLMediaElement.prototype, "play").mockImplementation(function (this: HTMLMediaElement) {
        played.push(this.getAttribute("src") ?? "");
        return Promise.resolve();
      });
      stubFetch(async () => new Response(new Uint8Array([0, 0, 0, 24, 102, 116, 121, 112])));
    });
    afterEach(() => vi.unstubAllGlobals());

    it("fetches nothing before play, then fetches once and plays the blob; closing frees it", async () => {
      render(<ZantroWelcome />);
      expect(fetched).toEqual([]);
      await askToPlay("label");
      await askToPlay("control");
      expect(fetched).toEqual(["/welcome/mirel-introduction.mp4"]);
      expect(played).toEqual(["blob:app://localhost/video-1"]);
      expect(document.querySelector("video")).not.toBeNull();
      expect(revoked).toEqual([]);
      fireEvent.click(screen.getByText("Skip"));
      expect(revoked).toEqual(["blob:app://localhost/video-1"]);
    });

    it("frees the blob when unmounted", async () => {
      const { unmount } = render(<ZantroWelcome />);
      await askToPlay();
      unmount();
      expect(revoked).toEqual(["blob:app://localhost/video-1"]);
    });

    it.each([
      ["a missing file", [], () => stubFetch(async () => new Response("", { status: 404 }))],
      ["an unreadable file", [], () => stubFetch(() => Promise.reject(new TypeError("load failed")))],
      [
        "a rejected play",
        ["blob:app://localhost/video-1"],
        () =>
          vi
            .mocked(HTMLMediaElement.prototype.play)
            .mockImplementation(() => Promise.reject(new DOMException("no decoder", "NotSupportedError"))),
      ],
    ])("%s puts the poster in its place without an error", async (_what, freed, arrange) => {
      arrange();
      render(<ZantroWelcome />);
      await askToPlay();
      expect(document.querySelector("video")).toBeNull();
      expect(screen.getByAltText("Mirel, your Vorlix Zantro guide")).toBeTruthy();
      expect(revoked).toEqual(freed);
      expect(dialog()).not.toBeNull();
    });

    it("a pause before playback begins keeps the video", async () => {
      vi.mocked(HTMLMediaElement.prototype.play).mockImplementation(() =>
        Promise.reject(new DOMException("paused", "AbortError")),
      );
      render(<ZantroWelcome />);
      await askToPlay();
      expect(document.querySelector("video")).not.toBeNull();
    });
  });

  it("pauses the video when it is unmounted", () => {
    const { unmount } = render(<ZantroWelcome />);
    unmount();
    expect(paused).toBeGreaterThan(0);
  });
});
