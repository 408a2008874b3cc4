import { act, screen, waitFor } from "@testing-library/react";
import { IDBFactory } from "fake-indexeddb";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { defaultProjectState } from "../projectDocument";
import { deferred, installFakeShell, removeFakeShell, settle, type FakeShell } from "../testing/fakeShell";

let shell: FakeShell;
let container: HTMLElement;

function backEnd(): FakeShell {
  return installFakeShell({
    zantro_project_store_open: (args) => args.initial,
    zantro_project_store_save: () => null,
    zantro_media_migrated: () => true,
    asset_status_store_open: () => ({}),
    "plugin:window|destroy": () => null,
  });
}

async function start() {
  const { startZantro } = await import("./startZantro");
  await act(async () => {
    await startZantro(container);
  });
}

// Presses the error screen's Retry and waits for the workspace it opens.
async function retryUntilWorkspace() {
  await act(async () => {
    screen.getByRole("button", { name: "Retry" }).click();
    await settle(50);
  });
  await waitFor(() => expect(container.querySelector("main.zantro-shell")).not.toBeNull());
}

async function stateModule() {
  return import("../zantroState");
}

beforeEach(() => {
  vi.resetModules();
  vi.stubGlobal("indexedDB", new IDBFactory());
  localStorage.clear();
  container = document.createElement("div");
  document.body.replaceChildren(container);
  shell = backEnd();
});

afterEach(() => {
  removeFakeShell();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("start-up", () => {
  it("shows the loading line, then opens, migrates, guards the close and renders the workspace", async () => {
    const open = deferred<unknown>();
    shell.on("zantro_project_store_open", () => open.promise);
    const { startZantro } = await import("./startZantro");
    let started!: Promise<void>;
    act(() => {
      started = startZantro(container);
    });
    expect(screen.getByRole("status").textContent).toBe("Loading Zantro project…");
    expect(shell.listenerCount("rozi://close-requested")).toBe(0);

    await act(async () => {
      open.resolve(JSON.stringify(defaultProjectState()));
      await started;
    });
    // The menu bar asks for the saved model connections once; the workspace then opens the
    // category store (the explorer search's chips) and starts the market sync schedule, which
    // opens the market store.
    expect(shell.names()).toEqual([
      "zantro_project_store_open",
      "zantro_media_migrated",
      "asset_status_store_open",
      "zantro_ai_saved_model",
      "zantro_ai_saved_model",
      "asset_category_store_open",
      "market_store_open",
    ]);
    expect(shell.callsOf("asset_status_store_open")[0].args).toEqual({ legacy: {} });
    expect(shell.listenerCount("rozi://close-requested")).toBe(1);
    expect(container.querySelector("main.zantro-shell")).not.toBeNull();
    expect(container.querySelector(".zantro-project-storage-error")).toBeNull();
  });

  it("shows a broken stored document's error, and Retry opens again", async () => {
    shell.on("zantro_project_store_open", () => JSON.stringify({ schema: "vorlix-zantro", version: 7 }));
    await start();
    const alert = screen.getByRole("alert");
    expect(alert.querySelector("p")?.textContent).toBe(
      "Zantro project could not be opened. Unsupported Zantro project format.",
    );

    shell.on("zantro_project_store_open", (args) => args.initial);
    await retryUntilWorkspace();
    expect(shell.callsOf("zantro_project_store_open")).toHaveLength(2);
  });

  it("after a failed migration, Retry repeats the migration but not the open", async () => {
    shell.on("zantro_media_migrated", () => Promise.reject("database is locked"));
    await start();
    expect(screen.getByRole("alert").textContent).toContain("Zantro project could not be opened. database is locked");
    expect(shell.listenerCount("rozi://close-requested")).toBe(0);

    shell.on("zantro_media_migrated", () => true);
    await retryUntilWorkspace();
    expect(shell.callsOf("zantro_project_store_open")).toHaveLength(1);
    expect(shell.callsOf("zantro_media_migrated")).toHaveLength(2);
    expect(shell.listenerCount("rozi://close-requested")).toBe(1);
  });

  it("awaits the open begun before the page's modules, and a Retry after its failure opens again", async () => {
    const early = await import("./earlyProjectOpen");
    const open = deferred<unknown>();
    shell.on("zantro_project_store_open", () => open.promise);
    early.beginProjectOpen();
    early.beginProjectOpen();
    expect(shell.callsOf("zantro_project_store_open")).toHaveLength(1);
    // Nothing else is asked before the open answers: the order stays open, migrate, guard.
    const { startZantro } = await import("./startZantro");
    let started!: Promise<void>;
    act(() => {
      started = startZantro(container);
    });
    await settle(20);
    expect(shell.names()).toEqual(["zantro_project_store_open"]);
    await act(async () => {
      open.reject("disk I/O error");
      await started;
    });
    expect(screen.getByRole("alert").textContent).toContain("Zantro project could not be opened. disk I/O error");
    expect(shell.callsOf("zantro_project_store_open")).toHaveLength(1);

    shell.on("zantro_project_store_open", (args) => args.initial);
    await retryUntilWorkspace();
    expect(shell.callsOf("zantro_project_store_open")).toHaveLength(2);
    expect(shell.callsOf("zantro_media_migrated")).toHaveLength(1);
  });

  it("runs its steps while what must come first still loads, and shows the workspace only after it", async () => {
    const hooks = deferred<void>();
    const { startZantro } = await import("./startZantro");
    let started!: Promise<void>;
    act(() => {
      started = startZantro(container, hooks.promise);
    });
    await act(() => settle(20));
    expect(shell.names().slice(0, 2)).toEqual(["zantro_project_store_open", "zantro_media_migrated"]);
    expect(shell.listenerCount("rozi://close-requested")).toBe(1);
    expect(container.querySelector("main.zantro-shell")).toBeNull();
    await act(async () => {
      hooks.resolve();
      await started;
    });
    expect(container.querySelector("main.zantro-shell")).not.toBeNull();
  });

  it("opens the workspace when the asset statuses cannot be opened, logging why", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    shell.on("asset_status_store_open", () => Promise.reject("no such table"));
    await start();
    await waitFor(() => expect(logged).toHaveBeenCalledWith("Asset statuses unavailable:", "no such table"));
    expect(container.querySelector("main.zantro-shell")).not.toBeNull();
  });
});

describe("closing the window", () => {
  it("closes only after the running write completes", async () => {
    await start();
    const slow = deferred<unknown>();
    shell.on("zantro_project_store_save", () => slow.promise);
    const state = await stateModule();
    act(() => {
      state.updateProjectState((current) => ({ ...current, notes: { a: "x" } }));
    });
    shell.emit("rozi://close-requested");
    await settle(20);
    expect(shell.callsOf("plugin:window|destroy")).toHaveLength(0);
    slow.resolve(null);
    await waitFor(() => expect(shell.callsOf("plugin:window|destroy")).toHaveLength(1));
  });

  it("stays open while saving fails, shows the banner, and closes after a successful Retry Save", async () => {
    await start();
    shell.on("zantro_project_store_save", () => Promise.reject("attempt to write a readonly database"));
    const state = await stateModule();
    await act(async () => {
      state.updateProjectState((current) => ({ ...current, notes: { a: "x" } }));
      await settle(20);
    });
    await act(async () => {
      shell.emit("rozi://close-requested");
      await settle(20);
    });
    expect(shell.callsOf("plugin:window|destroy")).toHaveLength(0);
    const banner = container.querySelector(".zantro-project-storage-error");
    expect(banner?.querySelector("span")?.textContent).toBe(
      "Project changes are still in memory. Saving failed. attempt to write a readonly database",
    );

    shell.on("zantro_project_store_save", () => null);
    await act(async () => {
      screen.getByRole("button", { name: "Retry Save" }).click();
      await settle(20);
    });
    expect(container.querySelector(".zantro-project-storage-error")).toBeNull();
    shell.emit("rozi://close-requested");
    await waitFor(() => expect(shell.callsOf("plugin:window|destroy")).toHaveLength(1));
  });
});
