// Pure parts of the File Box browser: the deletion question and its
// refusals, marquee rectangles, the displayed order and labels, the stored
// view, and the preview queue.
import { afterEach, describe, expect, it, vi } from "vitest";
import { deferred, installFakeShell, removeFakeShell, settle } from "../testing/fakeShell";
import type { FilesBoxEntry } from "./fileBox";
import { confirmFileBoxDelete, isWithinPaths, selectionChangedText } from "./fileBoxDelete";
import { entryDateText, entrySizeText, fileBoxViewKey, readFileBoxView, sortFileBoxEntries } from "./fileBoxOrder";
import { rectsIntersect, selectionRect } from "./fileBoxSelection";
import { queuePreview } from "./thumbnailQueue";

const file = (name: string, size = 1, modified = 1): FilesBoxEntry => ({ name, path: `Box/${name}`, folder: false, size, modified });
const folder = (name: string, modified = 1): FilesBoxEntry => ({ name, path: `Box/${name}`, folder: true, size: 0, modified });

afterEach(() => {
  removeFakeShell();
  localStorage.clear();
  vi.restoreAllMocks();
});

describe("deletion confirmation", () => {
  it("asks with ten names, the remainder line and the folder sentence", async () => {
    const entries = [folder("Drops"), ...Array.from({ length: 11 }, (_, i) => file(`f${i + 1}.png`))];
    const asked: string[] = [];
    const remove = vi.fn(async (paths: string[]) => ({ deleted: paths, errors: [] }));
    const paths = entries.map((entry) => entry.path);
    await confirmFileBoxDelete(entries, [...paths, paths[0]], async (question) => (asked.push(question), true), remove);
    expect(asked[0]).toBe(
      "Delete 12 selected entries from File Box?\n\n" +
        ["Drops (folder)", ...Array.from({ length: 9 }, (_, i) => `f${i + 1}.png`)].join("\n") +
        "\n…and 2 more.\n\n" +
        "Selected folders and all their contents will be deleted.\n" +
        "This permanently deletes the selected File Box entries and cannot be undone.",
    );
    expect(remove).toHaveBeenCalledWith(paths);
  });

  it("asks in the singular without a folder sentence; declining or an empty selection deletes nothing", async () => {
    const remove = vi.fn();
    const asked: string[] = [];
    expect(await confirmFileBoxDelete([file("a.txt")], ["Box/a.txt"], async (q) => (asked.push(q), false), remove)).toBeUndefined();
    expect(asked).toEqual([
      "Delete 1 selected entry from File Box?\n\na.txt\n\nThis permanently deletes the selected File Box entries and cannot be undone.",
    ]);
    expect(await confirmFileBoxDelete([file("a.txt")], [], async () => true, remove)).toBeUndefined();
    expect(remove).not.toHaveBeenCalled();
  });

  it("refuses a selection that is no longer shown, before asking", async () => {
    const ask = vi.fn();
    await expect(confirmFileBoxDelete([file("a.txt")], ["Box/a.txt", "Box/gone"], ask)).rejects.toThrow(selectionChangedText);
    expect(ask).not.toHaveBeenCalled();
  });

  it("finds paths within deleted folders, not siblings sharing a prefix", () => {
    expect(isWithinPaths("a/b", ["a"])).toBe(true);
    expect(isWithinPaths("a", ["a"])).toBe(true);
    expect(isWithinPaths("ab", ["a"])).toBe(false);
    expect(isWithinPaths("a", ["a/b"])).toBe(false);
  });
});

describe("marquee rectangles", () => {
  it("normalises two corners and intersects only with area", () => {
    expect(selectionRect({ x: 10, y: 40 }, { x: 4, y: 5 })).toEqual({ x: 4, y: 5, width: 6, height: 35 });
    const entry = { x: 0, y: 0, width: 10, height: 10 };
    expect(rectsIntersect({ x: 9, y: 9, width: 5, height: 5 }, entry)).toBe(true);
    expect(rectsIntersect({ x: 10, y: 0, width: 5, height: 5 }, entry)).toBe(false);
    expect(rectsIntersect({ x: 5, y: 5, width: 0, height: 5 }, entry)).toBe(false);
  });
});

describe("order and labels", () => {
  it("puts folders first, then natural names; newest or largest first where asked", () => {
    const entries = [file("file10", 5, 3), file("File9", 7, 1), folder("zeta"), file("élan", 5, 9), folder("Alpha")];
    expect(sortFileBoxEntries(entries, "name").map((e) => e.name)).toEqual(["Alpha", "zeta", "élan", "File9", "file10"]);
    expect(sortFileBoxEntries(entries, "modified").map((e) => e.name)).toEqual(["Alpha", "zeta", "élan", "file10", "File9"]);
    expect(sortFileBoxEntries(entries, "size").map((e) => e.name)).toEqual(["Alpha", "zeta", "File9", "élan", "file10"]);
  });

  it("labels sizes with digit grouping and a zero date as a dash", () => {
    expect(entrySizeText(file("a", 1234))).toBe("1,234 bytes");
    expect(entrySizeText(folder("a"))).toBe("Folder");
    expect(entryDateText(0)).toBe("—");
    expect(entryDateText(86_400 * 365)).toBe(new Date(86_400 * 365 * 1000).toLocaleDateString());
  });

  it("reads the stored view; anything else, or no storage, is small icons", () => {
    for (const [stored, view] of [["large", "large"], ["list", "list"], ["Large", "small"], ["tiles", "small"]]) {
      localStorage.setItem(fileBoxViewKey, stored);
      expect(readFileBoxView()).toBe(view);
    }
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("denied");
    });
    expect(readFileBoxView()).toBe("small");
  });
});

describe("the preview queue", () => {
  it("runs at most three requests, in queue order, and skips withdrawn thumbnails", async () => {
    const pending = new Map<string, ReturnType<typeof deferred<string | null>>>();
    const shell = installFakeShell({
      zantro_files_box_preview: (args) => {
        const reply = deferred<string | null>();
        pending.set(args.path as string, reply);
        return reply.promise;
      },
    });
    const shown: [string, string | null][] = [];
    const withdraw = ["a", "b", "c", "d", "e", "f"].map((path) => queuePreview(path, (url) => shown.push([path, url])));
    await settle();
    expect(shell.callsOf("zantro_files_box_preview").map((call) => call.args.path)).toEqual(["a", "b", "c"]);
    withdraw[3]();
    pending.get("b")!.resolve("data:image/png;base64,Qg==");
    await settle();
    expect(shell.callsOf("zantro_files_box_preview").map((call) => call.args.path)).toEqual(["a", "b", "c", "e"]);
    pending.get("a")!.reject("unreadable");
    pending.get("c")!.resolve(null);
    await settle();
    expect(shell.callsOf("zantro_files_box_preview").map((call) => call.args.path)).toEqual(["a", "b", "c", "e", "f"]);
    expect(shown).toEqual([
      ["b", "data:image/png;base64,Qg=="],
      ["a", null],
      ["c", null],
    ]);
  });
});
