// The File Box page module: the exact command of each fileBoxApi member,
// change announcements only after success, the refusal outside the desktop
// program, and the requested folder with its window events.
import { act, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { installFakeShell, removeFakeShell } from "../testing/fakeShell";
import {
  closeFileBox,
  droppedFileBoxFolder,
  fileBoxApi,
  fileBoxChangedEvent,
  fileBoxOutsideDesktop,
  joinFileBoxPath,
  openFileBox,
  parentFileBoxPath,
  useFileBoxFolder,
} from "./fileBox";

function recordEvents(...names: string[]) {
  const seen: { name: string; detail: unknown }[] = [];
  const listeners = names.map((name) => {
    const listener = (event: Event) => seen.push({ name, detail: (event as CustomEvent).detail });
    window.addEventListener(name, listener);
    return () => window.removeEventListener(name, listener);
  });
  return { seen, stop: () => listeners.forEach((stop) => stop()) };
}

afterEach(() => removeFakeShell());

// member call, command, arguments, reply, change detail (undefined: no event; null: event without detail)
const table: [string, () => Promise<unknown>, string, Record<string, unknown>, unknown, unknown][] = [
  ["list", () => fileBoxApi.list("a"), "zantro_files_box_list", { path: "a" }, [], undefined],
  ["preview", () => fileBoxApi.preview("a.png"), "zantro_files_box_preview", { path: "a.png" }, "data:image/png;base64,", undefined],
  ["readText", () => fileBoxApi.readText("a.txt", 3, 9), "zantro_files_box_read_text", { path: "a.txt", offset: 3, limit: 9 }, {}, undefined],
  ["writeText", () => fileBoxApi.writeText("a.txt", "x", "y"), "zantro_files_box_write_text", { path: "a.txt", content: "x", expectedContent: "y" }, {}, null],
  ["writeJson", () => fileBoxApi.writeJson("a.json", "{}"), "zantro_files_box_write_json", { path: "a.json", content: "{}", expectedContent: undefined }, {}, null],
  ["createFolder", () => fileBoxApi.createFolder("a/b"), "zantro_files_box_folder", { path: "a/b" }, null, null],
  ["move", () => fileBoxApi.move("a/b", "c/b"), "zantro_files_box_move", { path: "a/b", destination: "c/b" }, null, { source: "a/b", destination: "c/b" }],
  ["import", () => fileBoxApi.import("a", ["/x"]), "zantro_files_box_import", { path: "a", sources: ["/x"] }, { imported: [], errors: [] }, null],
  ["put", () => fileBoxApi.put("a", "n.png", "QQ=="), "zantro_files_box_put", { path: "a", name: "n.png", base64: "QQ==" }, "a/n.png", null],
  ["export", () => fileBoxApi.export(["a"], "/out"), "zantro_files_box_export", { paths: ["a"], destination: "/out" }, { imported: [], errors: [] }, undefined],
  ["delete", () => fileBoxApi.delete(["a", "a/b"]), "zantro_files_box_delete", { paths: ["a", "a/b"] }, { deleted: ["a"], errors: [] }, { deleted: ["a"] }],
];

describe("fileBoxApi", () => {
  it.each(table)("%s calls its command and announces only what changes", async (_member, call, command, args, reply, detail) => {
    const shell = installFakeShell({ [command]: () => reply });
    const events = recordEvents(fileBoxChangedEvent);
    await expect(call()).resolves.toEqual(reply);
    events.stop();
    expect(shell.calls).toEqual([{ name: command, args }]);
    expect(events.seen).toEqual(detail === undefined ? [] : [{ name: fileBoxChangedEvent, detail }]);
  });

  it("announces a delete even when nothing was deleted, and nothing after a failure", async () => {
    const shell = installFakeShell({ zantro_files_box_delete: () => ({ deleted: [], errors: ["a: gone"] }) });
    const events = recordEvents(fileBoxChangedEvent);
    await fileBoxApi.delete(["a"]);
    shell.on("zantro_files_box_move", () => {
      throw "A file or folder with that name already exists.";
    });
    await expect(fileBoxApi.move("a", "b")).rejects.toBe("A file or folder with that name already exists.");
    events.stop();
    expect(events.seen.map((event) => event.detail)).toEqual([{ deleted: [] }]);
  });

  it("outside the desktop program every member fails with the File Box sentence and announces nothing", async () => {
    const events = recordEvents(fileBoxChangedEvent);
    for (const [, call] of table) await expect(call()).rejects.toThrow(fileBoxOutsideDesktop);
    events.stop();
    expect(events.seen).toEqual([]);
  });
});

describe("the requested folder", () => {
  it("opens the panel, follows the folder and closes", () => {
    const events = recordEvents("zantro:open-workspace-panel", "zantro:close-file-box");
    const { result } = renderHook(() => useFileBoxFolder());
    act(() => openFileBox("Art/2024"));
    expect(result.current).toBe("Art/2024");
    act(() => openFileBox());
    expect(result.current).toBe("");
    act(() => closeFileBox());
    expect(result.current).toBeNull();
    events.stop();
    expect(events.seen).toEqual([
      { name: "zantro:open-workspace-panel", detail: "file-box" },
      { name: "zantro:open-workspace-panel", detail: "file-box" },
      { name: "zantro:close-file-box", detail: null },
    ]);
  });

  it("joins and splits paths, and reads only a folder object from the explorer's drag data", () => {
    expect([joinFileBoxPath("", "a"), joinFileBoxPath("a/b", "c")]).toEqual(["a", "a/b/c"]);
    expect([parentFileBoxPath("a"), parentFileBoxPath("a/b/c")]).toEqual(["", "a/b"]);
    expect(['{"folder":""}', '{"folder":"Art"}', '{"folder":3}', '["x"]', "null", "{", '{"paths":["a"]}'].map(droppedFileBoxFolder)).toEqual([
      "",
      "Art",
      null,
      null,
      null,
      null,
      null,
    ]);
  });
});
