import { strToU8, unzipSync } from "fflate";
import { randomBytes } from "node:crypto";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { defaultProjectState } from "../projectDocument";
import { installFakeProjectBackEnd, type FakeProjectBackEnd } from "../testing/fakeProjectBackEnd";
import { deferred, removeFakeShell } from "../testing/fakeShell";
import { mediaChangedDuringExport } from "../records/localAssetDb";
import { defaultSaveAsName, withSuffix } from "./zantroProjectFile";

let backEnd: FakeProjectBackEnd;
let files: Map<string, string>;
let dialogAnswers: (string | null)[];
let alerts: string[];
let logs: unknown[][];

async function modules() {
  return { file: await import("./zantroProjectFile"), state: await import("../zantroState") };
}

beforeEach(async () => {
  vi.resetModules();
  backEnd = installFakeProjectBackEnd();
  files = new Map();
  dialogAnswers = [];
  alerts = [];
  logs = [];
  const answer = () => (dialogAnswers.length > 0 ? dialogAnswers.shift()! : null);
  backEnd.shell
    .on("plugin:dialog|open", answer)
    .on("plugin:dialog|save", answer)
    .on("plugin:fs|read_file", (args) => {
      const data = files.get(args.path as string);
      if (data === undefined) throw `failed to read file at path: ${args.path} with error: No such file or directory`;
      return data;
    })
    .on("plugin:fs|write_file", (args) => {
      // As the shell does, a text that is not base64 is refused before any file is touched.
      if (!/^[A-Za-z0-9+/]*={0,2}$/.test(args.data as string)) throw "Invalid symbol 33.";
      files.set(args.path as string, args.data as string);
      return null;
    });
  vi.spyOn(window, "alert").mockImplementation((text) => void alerts.push(String(text)));
  vi.spyOn(console, "error").mockImplementation((...args) => void logs.push(args));
  await (await import("../zantroState")).loadProjectState();
});

afterEach(() => {
  removeFakeShell();
  vi.restoreAllMocks();
});

describe("Save As names", () => {
  it.each([
    [null, "vorlix-zantro01.qelt"],
    ["/home/me/other/VORLIX-ZANTRO09.QELT", "vorlix-zantro10.qelt"],
    ["C:\\Users\\me\\vorlix-zantro99.qelt", "vorlix-zantro100.qelt"],
    ["/home/me/vorlix-zantro7.qelt", "vorlix-zantro08.qelt"],
    ["/home/me/my-project.qelt", "vorlix-zantro01.qelt"],
    ["/home/me/vorlix-zantro.qelt", "vorlix-zantro01.qelt"],
  ])("after %s proposes %s", (current, expected) => {
    expect(defaultSaveAsName(current)).toBe(expected);
  });

  it("adds the suffix unless the path already ends with it in any case", () => {
    expect(withSuffix("/a/b", ".qelt")).toBe("/a/b.qelt");
    expect(withSuffix("/a/b.QELT", ".qelt")).toBe("/a/b.QELT");
    expect(withSuffix("/a/b.qelt.txt", ".qelt")).toBe("/a/b.qelt.txt.qelt");
  });
});

describe("File actions", () => {
  it("Save As asks with its title, name and filter, then Save writes the same file; Export keeps it", async () => {
    const { file } = await modules();
    dialogAnswers.push("/home/me/project");
    await file.saveProjectAs();
    expect(backEnd.shell.callsOf("plugin:dialog|save")[0].args).toEqual({
      options: {
        title: "Save Vorlix Zantro Project",
        defaultPath: "vorlix-zantro01.qelt",
        filters: [{ name: "Vorlix Zantro", extensions: ["qelt"] }],
      },
    });
    expect([...files.keys()]).toEqual(["/home/me/project.qelt"]);
    expect(file.currentProjectFile()).toBe("/home/me/project.qelt");

    await file.saveProject();
    expect(backEnd.shell.callsOf("plugin:dialog|save")).toHaveLength(1);
    expect(backEnd.shell.callsOf("plugin:fs|write_file").map((call) => call.args.path)).toEqual([
      "/home/me/project.qelt",
      "/home/me/project.qelt",
    ]);

    dialogAnswers.push("/home/me/sync.PELVO");
    await file.exportZantroSync();
    expect(backEnd.shell.callsOf("plugin:dialog|save")[1].args).toEqual({
      options: {
        title: "Export Vorlix Zantro Sync",
        defaultPath: "vorlix-zantro-sync.pelvo",
        filters: [{ name: "Vorlix Zantro Sync", extensions: ["pelvo"] }],
      },
    });
    expect(files.has("/home/me/sync.PELVO")).toBe(true);
    expect(file.currentProjectFile()).toBe("/home/me/project.qelt");
    expect(alerts).toEqual([]);
  });

  it("a cancelled dialog does nothing", async () => {
    const { file } = await modules();
    await file.saveProjectAs();
    await file.openProjectFile();
    await file.exportZantroSync();
    expect(backEnd.shell.names().filter((name) => name.startsWith("plugin:fs"))).toEqual([]);
    expect(alerts).toEqual([]);
  });

  it("Open installs the bundle, clears the undo history and remembers the file", async () => {
    const { file, state } = await modules();
    state.updateProjectState((current) => ({ ...current, notes: { a: "saved" } }));
    dialogAnswers.push("/b/vorlix-zantro04.qelt");
    await file.saveProjectAs();
    state.updateProjectState((current) => ({ ...current, notes: { a: "changed later" } }));
    file.forgetProjectFile();

    dialogAnswers.push("/b/vorlix-zantro04.qelt");
    await file.openProjectFile();
    expect(backEnd.shell.callsOf("plugin:dialog|open")[0].args).toEqual({
      options: {
        title: "Open Vorlix Zantro Project",
        multiple: false,
        directory: false,
        filters: [{ name: "Vorlix Zantro", extensions: ["qelt"] }],
      },
    });
    expect(state.getProjectState().notes).toEqual({ a: "saved" });
    expect(state.canUndoProjectChange()).toBe(false);
    expect(file.currentProjectFile()).toBe("/b/vorlix-zantro04.qelt");
    expect(alerts).toEqual([]);
  });

  it("a failed Open alerts and logs, and keeps the project and the current file", async () => {
    const { file, state } = await modules();
    dialogAnswers.push("/b/keep.qelt");
    await file.saveProjectAs();
    const before = state.getProjectState();
    files.set("/b/broken.qelt", Buffer.from(strToU8("not a bundle")).toString("base64"));
    dialogAnswers.push("/b/broken.qelt", "/b/missing.qelt");
    await file.openProjectFile();
    await file.openProjectFile();
    expect(alerts).toEqual([
      "The selected file is not a valid Vorlix Zantro bundle.",
      "failed to read file at path: /b/missing.qelt with error: No such file or directory",
    ]);
    expect(logs.map((line) => line[0])).toEqual(["Open Zantro project failed.", "Open Zantro project failed."]);
    expect(state.getProjectState()).toBe(before);
    expect(file.currentProjectFile()).toBe("/b/keep.qelt");
  });

  it("a failed Save and Export alert with their texts and log lines", async () => {
    const { file } = await modules();
    backEnd.shell.on("plugin:fs|write_file", () => {
      throw "failed to write file at path: /x.qelt with error: Permission denied";
    });
    dialogAnswers.push("/x", "/x", "/y");
    await file.saveProject();
    await file.saveProjectAs();
    await file.exportZantroSync();
    expect(alerts).toEqual(Array(3).fill("failed to write file at path: /x.qelt with error: Permission denied"));
    expect(logs.map((line) => line[0])).toEqual([
      "Save Zantro project failed.",
      "Save Zantro project as failed.",
      "Export Zantro Sync failed.",
    ]);
    expect(file.currentProjectFile()).toBeNull();
  });

  // Records of 300 KB that deflate cannot shrink, so the archive passes a
  // piece's worth of bytes before the last record is read.
  function putNoise(keys: string[]): Map<string, Uint8Array> {
    const contents = new Map<string, Uint8Array>();
    for (const key of keys) {
      const bytes = new Uint8Array(randomBytes(300_000));
      contents.set(key, bytes);
      backEnd.media.set(key, { key, mime: "application/octet-stream", version: "1", updatedAt: 1, base64: Buffer.from(bytes).toString("base64") });
    }
    return contents;
  }

  it("Save As hands the archive to the shell while it still reads the records, and the file is the whole bundle", async () => {
    const contents = putNoise(["a", "b", "c"]);
    const get = backEnd.shell.handlers.get("zantro_media_get")!;
    const lastRead = deferred();
    backEnd.shell.on("zantro_media_get", async (args) => {
      if (args.key === "c") await lastRead.promise;
      return get(args);
    });
    const { file } = await modules();
    dialogAnswers.push("/home/me/big.qelt");
    const saving = file.saveProjectAs();
    await vi.waitFor(() => expect(backEnd.shell.growing[0]?.length).toBeGreaterThan(0));
    expect(backEnd.shell.callsOf("plugin:fs|write_file")).toHaveLength(1);
    expect(files.size).toBe(0);
    lastRead.resolve(null);
    await saving;
    expect(alerts).toEqual([]);
    const members = unzipSync(Buffer.from(files.get("/home/me/big.qelt")!, "base64"));
    expect(Object.keys(members)).toEqual(["zantro-state.json", "assets/000001.bin", "assets/000002.bin", "assets/000003.bin", "manifest.json"]);
    expect([members["assets/000001.bin"], members["assets/000002.bin"], members["assets/000003.bin"]]).toEqual([...contents.values()]);
  });

  it("a save that fails after part of the bundle went to the shell writes no file", async () => {
    putNoise(["a", "b", "c"]);
    const get = backEnd.shell.handlers.get("zantro_media_get")!;
    backEnd.shell.on("zantro_media_get", async (args) => {
      if (args.key !== "c") return get(args);
      // Deleted while the export runs, once part of the bundle has gone.
      await vi.waitFor(() => expect(backEnd.shell.growing[0]?.length).toBeGreaterThan(0));
      return null;
    });
    const { file } = await modules();
    dialogAnswers.push("/home/me/big.qelt");
    await file.saveProjectAs();
    expect(alerts).toEqual([mediaChangedDuringExport]);
    expect(files.size).toBe(0);
    expect(file.currentProjectFile()).toBeNull();
  });

  it("New asks only when the workspace holds something, then empties project, media, history and file", async () => {
    const { file, state } = await modules();
    const confirm = vi.spyOn(window, "confirm").mockReturnValue(false);
    await file.newProject();
    expect(confirm).not.toHaveBeenCalled();
    expect(backEnd.shell.callsOf("zantro_media_replace_project")).toHaveLength(1);

    backEnd.media.set("m", { key: "m", mime: "x", version: "1", updatedAt: 1, base64: "" });
    dialogAnswers.push("/p/vorlix-zantro02.qelt");
    await file.saveProjectAs();
    state.updateProjectState((current) => ({
      ...current,
      canvas: { ...current.canvas, canvases: [{ ...current.canvas.canvases[0], cards: [{ id: "card-a" } as never] }] },
    }));
    await file.newProject();
    expect(confirm).toHaveBeenCalledWith("Start a new project? Unsaved changes in the current workspace will be lost.");
    expect(backEnd.shell.callsOf("zantro_media_replace_project")).toHaveLength(1);
    expect(file.currentProjectFile()).toBe("/p/vorlix-zantro02.qelt");

    confirm.mockReturnValue(true);
    const cleared = vi.fn();
    await file.newProject(cleared);
    expect(backEnd.shell.callsOf("zantro_media_replace_project").at(-1)!.args.batch).toBeNull();
    expect(backEnd.media.size).toBe(0);
    const { updatedAt: _a, ...empty } = state.getProjectState();
    const { updatedAt: _b, ...expected } = defaultProjectState();
    expect(empty).toEqual(expected);
    expect(state.canUndoProjectChange()).toBe(false);
    expect(file.currentProjectFile()).toBeNull();
    expect(cleared).toHaveBeenCalledOnce();
  });
});
