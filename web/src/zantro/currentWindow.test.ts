import { afterEach, describe, expect, it, vi } from "vitest";
import { onCloseRequested } from "./currentWindow";
import { invoke, isZantroDesktop } from "./invoke";
import { installFakeShell, removeFakeShell, settle } from "./testing/fakeShell";

afterEach(() => {
  removeFakeShell();
  vi.restoreAllMocks();
});

describe("command bridge", () => {
  it("outside the desktop program reports no shell and refuses calls", async () => {
    removeFakeShell();
    expect(isZantroDesktop()).toBe(false);
    await expect(invoke("zantro_media_keys")).rejects.toThrow("Zantro desktop shell is not available.");
  });

  it("hands name, arguments (an empty object by default) and options to the shell", async () => {
    const calls: unknown[][] = [];
    window.__ZANTRO_SHELL__ = {
      invoke: async (...call) => {
        calls.push(call);
        return "reply";
      },
      listen: async () => () => {},
    };
    expect(isZantroDesktop()).toBe(true);
    expect(await invoke("a")).toBe("reply");
    await invoke("b", { key: 1 }, { headers: {} });
    expect(calls).toEqual([
      ["a", {}, undefined],
      ["b", { key: 1 }, { headers: {} }],
    ]);
  });
});

describe("close requests", () => {
  it.each([
    ["a handler that returns", () => {}, 1],
    ["a handler that cancels", (event: { preventDefault(): void }) => event.preventDefault(), 0],
    [
      "a handler that fails",
      () => {
        throw new Error("broken");
      },
      0,
    ],
  ])("with %s destroys the window %i times", async (_, handler, destroys) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const shell = installFakeShell({ "plugin:window|destroy": () => null });
    const stop = await onCloseRequested(handler);
    shell.emit("rozi://close-requested");
    await settle(20);
    expect(shell.callsOf("plugin:window|destroy")).toHaveLength(destroys);
    stop();
    expect(shell.listenerCount("rozi://close-requested")).toBe(0);
  });
});
