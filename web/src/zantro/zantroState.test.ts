import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { defaultProjectState, documentPieceChars, type ProjectState } from "./projectDocument";
import { deferred, installFakeShell, removeFakeShell, settle, type FakeShell } from "./testing/fakeShell";

type StateModule = typeof import("./zantroState");

let shell: FakeShell;
let state: StateModule;

// Each test gets a fresh module: the document lives in module state.
async function freshState(stored: unknown = defaultProjectState()): Promise<StateModule> {
  vi.resetModules();
  shell = installFakeShell({
    zantro_project_store_open: () => JSON.stringify(stored),
    zantro_project_store_save: () => null,
    zantro_media_replace_project: () => null,
  });
  return import("./zantroState");
}

function savedDocuments(): ProjectState[] {
  return shell.callsOf("zantro_project_store_save").map((call) => JSON.parse(call.args.document as string));
}

function note(text: string) {
  return (current: ProjectState) => ({ ...current, notes: { ...current.notes, a: text } });
}

function recordEvents(name: string) {
  const seen: Event[] = [];
  const listener = (event: Event) => seen.push(event);
  window.addEventListener(name, listener);
  return { seen, stop: () => window.removeEventListener(name, listener) };
}

beforeEach(async () => {
  localStorage.clear();
  state = await freshState();
});

afterEach(async () => {
  // A save still waiting for its frame would reach the next test's shell.
  if (state.isProjectLoaded()) await state.flushProjectSaves().catch(() => undefined);
  removeFakeShell();
});

describe("loadProjectState", () => {
  it("opens with the empty document when nothing older is stored, once", async () => {
    await state.loadProjectState();
    await state.loadProjectState();
    const opens = shell.callsOf("zantro_project_store_open");
    expect(opens).toHaveLength(1);
    const initial = JSON.parse(opens[0].args.initial as string);
    expect(initial.canvas.canvases[0].name).toBe("Canvas 1");
    expect(state.getProjectState().schema).toBe("vorlix-zantro");
  });

  it("hands the legacy document over and removes its key", async () => {
    const legacy = JSON.stringify({ ...defaultProjectState(), notes: { x: "old" } });
    localStorage.setItem("vorlix:zantro:state:v1", legacy);
    await state.loadProjectState();
    expect(shell.callsOf("zantro_project_store_open")[0].args.initial).toBe(legacy);
    expect(localStorage.getItem("vorlix:zantro:state:v1")).toBeNull();
  });

  it("stays unloaded after a failed open and can be retried", async () => {
    shell.on("zantro_project_store_open", () => Promise.reject("database is locked"));
    await expect(state.loadProjectState()).rejects.toBe("database is locked");
    expect(() => state.getProjectState()).toThrow("Zantro project is not loaded.");
    expect(() => state.updateProjectState(note("x"))).toThrow("Zantro project is not loaded.");

    shell.on("zantro_project_store_open", (args) => args.initial);
    await state.loadProjectState();
    expect(state.isProjectLoaded()).toBe(true);
  });

  it("refuses a stored document of another format", async () => {
    state = await freshState({ schema: "vorlix-zantro", version: 2 });
    await expect(state.loadProjectState()).rejects.toThrow("Unsupported Zantro project format.");
    expect(state.isProjectLoaded()).toBe(false);
  });
});

describe("updateProjectState and history", () => {
  beforeEach(async () => {
    await state.loadProjectState();
  });

  it("commits a change: new stamp, event with the document, one save", async () => {
    const events = recordEvents("vorlix:zantro-state:changed");
    const result = state.updateProjectState(note("one"));
    await state.flushProjectSaves();
    events.stop();
    expect(result.notes.a).toBe("one");
    expect(state.getProjectState()).toBe(result);
    expect((events.seen[0] as CustomEvent).detail).toBe(result);
    expect(savedDocuments().map((doc) => doc.notes.a)).toEqual(["one"]);
    expect(state.canUndoProjectChange()).toBe(true);
  });

  it("does nothing for a change that returns its input or throws", async () => {
    const events = recordEvents("vorlix:zantro-state:changed");
    const before = state.getProjectState();
    expect(state.updateProjectState((current) => current)).toBe(before);
    expect(() =>
      state.updateProjectState(() => {
        throw new Error("nope");
      }),
    ).toThrow("nope");
    await settle();
    events.stop();
    expect(events.seen).toHaveLength(0);
    expect(shell.callsOf("zantro_project_store_save")).toHaveLength(0);
    expect(state.getProjectState()).toBe(before);
    expect(state.canUndoProjectChange()).toBe(false);
  });

  it("keeps 50 undo steps", () => {
    for (let index = 1; index <= 51; index += 1) state.updateProjectState(note(String(index)));
    for (let index = 0; index < 50; index += 1) state.undoProjectChange();
    expect(state.canUndoProjectChange()).toBe(false);
    expect(state.getProjectState().notes.a).toBe("1");
    // A further undo leaves the document as it is.
    expect(state.undoProjectChange()).toBe(state.getProjectState());
  });

  it("redoes what was undone until a new change empties the redo stack", () => {
    state.updateProjectState(note("one"));
    state.updateProjectState(note("two"));
    expect(state.undoProjectChange().notes.a).toBe("one");
    expect(state.redoProjectChange().notes.a).toBe("two");
    state.undoProjectChange();
    state.updateProjectState(note("three"));
    expect(state.canRedoProjectChange()).toBe(false);
    expect(state.undoProjectChange().notes.a).toBe("one");
  });

  it("folder colour with a bad value leaves no undo step", () => {
    state.createExplorerFolder({ sourceId: "s1" });
    const folderId = state.getProjectState().explorer.folders[0].id;
    state.clearProjectHistory();
    state.setExplorerFolderColor(folderId, "#12345");
    expect(state.canUndoProjectChange()).toBe(false);
  });
});

describe("save loop", () => {
  beforeEach(async () => {
    await state.loadProjectState();
  });

  it("writes only the newest of three changes made during a slow save", async () => {
    const slow = deferred();
    let first = true;
    shell.on("zantro_project_store_save", () => {
      if (!first) return null;
      first = false;
      return slow.promise;
    });
    state.updateProjectState(note("one"));
    await vi.waitFor(() => expect(shell.callsOf("zantro_project_store_save")).toHaveLength(1));
    state.updateProjectState(note("two"));
    state.updateProjectState(note("three"));
    state.updateProjectState(note("four"));
    await settle();
    expect(shell.callsOf("zantro_project_store_save")).toHaveLength(1);
    slow.resolve(null);
    await state.flushProjectSaves();
    expect(savedDocuments().map((doc) => doc.notes.a)).toEqual(["one", "four"]);
  });

  it("draws a change before its save starts and writes a burst of changes once", async () => {
    const drawn: string[] = [];
    const seen = (event: Event) => drawn.push((event as CustomEvent<ProjectState>).detail.notes.a);
    window.addEventListener("vorlix:zantro-state:changed", seen);
    state.updateProjectState(note("one"));
    state.updateProjectState(note("two"));
    state.updateProjectState(note("three"));
    window.removeEventListener("vorlix:zantro-state:changed", seen);
    // Every change is announced at once; nothing was serialized or sent on the way.
    expect(drawn).toEqual(["one", "two", "three"]);
    expect(shell.callsOf("zantro_project_store_save")).toHaveLength(0);
    await vi.waitFor(() => expect(shell.callsOf("zantro_project_store_save")).toHaveLength(1));
    await state.flushProjectSaves();
    expect(savedDocuments().map((doc) => doc.notes.a)).toEqual(["three"]);
  });

  it("a change committed after the frame its save waited for gets its own frame before the save goes out", async () => {
    const frames: FrameRequestCallback[] = [];
    vi.stubGlobal("requestAnimationFrame", (callback: FrameRequestCallback) => frames.push(callback));
    const drawFrame = () => frames.splice(0).forEach((callback) => callback(0));
    const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));
    try {
      state.updateProjectState(note("one"));
      drawFrame();
      // Committed after "one" was drawn, before the save that waited for that frame starts.
      state.updateProjectState(note("two"));
      await nextTask();
      await settle();
      expect(shell.callsOf("zantro_project_store_save")).toHaveLength(0);
      expect(frames).toHaveLength(1);
      drawFrame();
      await vi.waitFor(() => expect(shell.callsOf("zantro_project_store_save")).toHaveLength(1));
      expect(savedDocuments().map((doc) => doc.notes.a)).toEqual(["two"]);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it("gives a frame between slices of a scheduled save's text, and goes on without one should none come", async () => {
    const items = Object.fromEntries(Array.from({ length: 200 }, (_, index) => [String(index), { id: String(index) }]));
    state.updateProjectState((current) => ({ ...current, items } as unknown as ProjectState));
    await state.flushProjectSaves();
    const frames: FrameRequestCallback[] = [];
    vi.stubGlobal("requestAnimationFrame", (callback: FrameRequestCallback) => frames.push(callback));
    const drawFrame = () => frames.splice(0).forEach((callback) => callback(0));
    // Every look at the clock finds a slice used up.
    let clock = 0;
    vi.spyOn(performance, "now").mockImplementation(() => (clock += 1000));
    try {
      state.updateProjectState(note("drawn"));
      drawFrame(); // the frame that shows the change; the save starts in the task after it
      // Its first slice ends by asking for the next frame.
      await vi.waitFor(() => expect(frames).toHaveLength(1));
      let drawn = 0;
      while (shell.callsOf("zantro_project_store_save").length === 1) {
        if (frames.length > 0) {
          drawFrame();
          drawn += 1;
        }
        await new Promise((resolve) => setTimeout(resolve, 0));
      }
      expect(drawn).toBeGreaterThan(1);
      expect(savedDocuments().at(-1)!.notes.a).toBe("drawn");

      // No frame comes after the one that shows the change: the save still goes out.
      state.updateProjectState(note("undrawn"));
      drawFrame();
      await vi.waitFor(() => expect(savedDocuments().at(-1)!.notes.a).toBe("undrawn"), { timeout: 60_000 });
    } finally {
      vi.unstubAllGlobals();
      vi.restoreAllMocks();
    }
  });

  it("hands a scheduled save's text over paced right after its last slice, a flush's unpaced, and a flush hurries one under way", async () => {
    // Three items of half a piece each: the text needs two pieces.
    const long = "x".repeat(documentPieceChars / 2);
    const items = Object.fromEntries(["a", "b", "c"].map((id) => [id, { id, name: long }]));
    state.updateProjectState((current) => ({ ...current, items } as unknown as ProjectState));
    await state.flushProjectSaves();
    const frames: FrameRequestCallback[] = [];
    vi.stubGlobal("requestAnimationFrame", (callback: FrameRequestCallback) => frames.push(callback));
    const drawFrame = () => frames.splice(0).forEach((callback) => callback(0));
    // The clock stands still: every text is written in one slice.
    vi.spyOn(performance, "now").mockReturnValue(0);
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const saves = () => shell.callsOf("zantro_project_store_save").length;
    const write = deferred();
    shell.on("zantro_project_store_save", () => write.promise);
    try {
      state.updateProjectState(note("several pieces"));
      drawFrame(); // shows the change; the save goes out in the task after it
      await vi.advanceTimersByTimeAsync(0);
      expect(saves()).toBe(2);
      expect(frames).toHaveLength(0);
      expect(shell.pieced.at(-1)).toEqual({ paced: true });
      expect(shell.hurries).toBe(0);

      // Closing the window now: the hand-over under way goes at full speed.
      const flushing = state.flushProjectSaves();
      expect(shell.hurries).toBe(1);
      write.resolve(null);
      await flushing;
      expect(savedDocuments().at(-1)!.notes.a).toBe("several pieces");

      // A flush from idle builds and hands over at once, with nothing to hurry.
      state.updateProjectState(note("flushed"));
      await state.flushProjectSaves();
      expect(shell.pieced.at(-1)).toEqual({ paced: false });
      expect(shell.hurries).toBe(1);
      expect(savedDocuments().at(-1)!.notes.a).toBe("flushed");
    } finally {
      vi.useRealTimers();
      vi.unstubAllGlobals();
      vi.restoreAllMocks();
    }
  });

  it("a flush writes at once, before the next frame (closing the window waits on it)", async () => {
    state.updateProjectState(note("closing"));
    const flushing = state.flushProjectSaves();
    await settle();
    expect(shell.callsOf("zantro_project_store_save")).toHaveLength(1);
    await flushing;
    expect(savedDocuments().map((doc) => doc.notes.a)).toEqual(["closing"]);
  });

  it("writes the bytes JSON.stringify gives; a flush builds them without giving turns", async () => {
    const items = Object.fromEntries(
      Array.from({ length: 200 }, (_, index) => [String(index), { id: String(index), name: `Ünï "${index}"\n` }]),
    );
    state.updateProjectState((current) => ({ ...current, items } as unknown as ProjectState));
    await state.flushProjectSaves();
    // Every look at the clock finds a slice used up: a scheduled save would wait for a timer now.
    let clock = 0;
    vi.spyOn(performance, "now").mockImplementation(() => (clock += 1000));
    try {
      state.updateProjectState(note("closing"));
      const flushing = state.flushProjectSaves();
      await settle(200);
      const saves = shell.callsOf("zantro_project_store_save");
      expect(saves).toHaveLength(2);
      expect(saves.map((call) => call.args.document)).toEqual([
        expect.any(String),
        JSON.stringify(state.getProjectState()),
      ]);
      await flushing;
    } finally {
      vi.restoreAllMocks();
    }
  });

  it("keeps a failed change in memory, reports it, and writes it with the next change", async () => {
    const statusEvents = recordEvents("vorlix:zantro-state:save-status-changed");
    shell.on("zantro_project_store_save", () => Promise.reject("disk I/O error"));
    state.updateProjectState(note("kept"));
    await expect(state.flushProjectSaves()).rejects.toBe("disk I/O error");
    expect(state.getSaveStatus()).toBe("disk I/O error");
    expect(state.getProjectState().notes.a).toBe("kept");

    shell.on("zantro_project_store_save", () => null);
    state.updateProjectState((current) => ({ ...current, notes: { ...current.notes, b: "later" } }));
    await state.flushProjectSaves();
    statusEvents.stop();
    expect(state.getSaveStatus()).toBe("");
    expect(statusEvents.seen).toHaveLength(2);
    expect(savedDocuments().at(-1)?.notes).toEqual({ a: "kept", b: "later" });
  });

  it("keeps unknown fields in what it saves", async () => {
    state = await freshState({ ...defaultProjectState(), futureField: [1, 2] });
    await state.loadProjectState();
    state.updateProjectState(note("x"));
    await state.flushProjectSaves();
    expect(savedDocuments()[0].futureField).toEqual([1, 2]);
  });
});

describe("installProjectState", () => {
  beforeEach(async () => {
    await state.loadProjectState();
  });

  it("waits for a running save, then replaces the project and renews the scope identity", async () => {
    const slow = deferred();
    shell.on("zantro_project_store_save", () => slow.promise);
    state.updateProjectState(note("before"));
    const scope = (await import("./projectScopeIdentity")).getProjectScopeIdentity();

    const next = { ...defaultProjectState(), notes: { n: "installed" } };
    const installing = state.installProjectState(next, "batch-1");
    await settle();
    expect(shell.callsOf("zantro_media_replace_project")).toHaveLength(0);
    slow.resolve(null);
    const installed = await installing;

    expect(shell.names().slice(-2)).toEqual(["zantro_project_store_save", "zantro_media_replace_project"]);
    const replace = shell.callsOf("zantro_media_replace_project")[0].args;
    expect(replace.batch).toBe("batch-1");
    expect(JSON.parse(replace.document as string).notes).toEqual({ n: "installed" });
    expect(state.getProjectState()).toBe(installed);
    expect((await import("./projectScopeIdentity")).getProjectScopeIdentity()).not.toBe(scope);
  });

  it("refuses changes while the store replaces the project; flushes wait for it", async () => {
    const slow = deferred();
    shell.on("zantro_media_replace_project", () => slow.promise);
    const installing = state.installProjectState(defaultProjectState(), null);
    await settle();
    expect(() => state.updateProjectState(note("x"))).toThrow("A Zantro project is being installed.");
    await expect(state.installProjectState(defaultProjectState(), null)).rejects.toThrow(
      "A Zantro project is being installed.",
    );
    let flushed = false;
    void state.flushProjectSaves().then(() => (flushed = true));
    await settle();
    expect(flushed).toBe(false);
    slow.resolve(null);
    await installing;
    await settle();
    expect(flushed).toBe(true);
    expect(shell.callsOf("zantro_media_replace_project")[0].args.batch).toBeNull();
  });

  it("fails with the save error while saving fails, and the project stays", async () => {
    shell.on("zantro_project_store_save", () => Promise.reject("database is locked"));
    const changed = state.updateProjectState(note("unsaved"));
    await expect(state.installProjectState(defaultProjectState(), null)).rejects.toBe("database is locked");
    expect(shell.callsOf("zantro_media_replace_project")).toHaveLength(0);
    expect(state.getProjectState()).toBe(changed);
  });

  it("leaves everything as it was when the store refuses the install", async () => {
    shell.on("zantro_media_replace_project", () => Promise.reject("Zantro project storage is not initialized."));
    const before = state.getProjectState();
    await expect(state.installProjectState(defaultProjectState(), "b")).rejects.toBe(
      "Zantro project storage is not initialized.",
    );
    expect(state.getProjectState()).toBe(before);
    expect(() => state.updateProjectState(note("after"))).not.toThrow();
  });
});
