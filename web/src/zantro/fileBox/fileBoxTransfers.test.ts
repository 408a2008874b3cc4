// Moves of dragged entries and stores of dropped files: one after another,
// each failure its own line, the limits of a drop, and drag data that is
// not ours or cannot be read.
import { afterEach, describe, expect, it } from "vitest";
import { installFakeShell, removeFakeShell } from "../testing/fakeShell";
import { maxDroppedFileBytes, moveFileBoxEntries, readDraggedPaths, storeDroppedFiles, unreadableDragText } from "./fileBoxTransfers";

afterEach(() => removeFakeShell());

describe("dragged entries", () => {
  it("reads paths; other JSON is ignored and unreadable text refused", () => {
    expect(readDraggedPaths('{"paths":["a","b/c"]}')).toEqual(["a", "b/c"]);
    expect(readDraggedPaths('{"folder":""}')).toBeNull();
    expect(readDraggedPaths('{"paths":["a",2]}')).toBeNull();
    expect(readDraggedPaths("[1]")).toBeNull();
    expect(() => readDraggedPaths("{paths")).toThrow(unreadableDragText);
  });

  it("moves each entry into the folder under its own name, one line per failure", async () => {
    const shell = installFakeShell({
      zantro_files_box_move: (args) => {
        if (args.path === "Drops") throw "A folder cannot be moved into itself.";
        return null;
      },
    });
    const outcome = await moveFileBoxEntries(["a.png", "Art/b.png", "Drops"], "Drops");
    expect(shell.callsOf("zantro_files_box_move").map((call) => call.args)).toEqual([
      { path: "a.png", destination: "Drops/a.png" },
      { path: "Art/b.png", destination: "Drops/b.png" },
      { path: "Drops", destination: "Drops/Drops" },
    ]);
    expect(outcome).toEqual({ done: 2, errors: ["Drops: A folder cannot be moved into itself."] });
  });
});

describe("dropped files", () => {
  it("stores each file with put, refusing one over 64 MiB while storing the others", async () => {
    const shell = installFakeShell({ zantro_files_box_put: (args) => `Art/${args.name}` });
    const big = new File(["x"], "huge.bin");
    Object.defineProperty(big, "size", { value: maxDroppedFileBytes + 1 });
    const outcome = await storeDroppedFiles([new File(["gm"], "a.txt"), big, new File(["wagmi"], "b.txt")], "Art");
    expect(shell.callsOf("zantro_files_box_put").map((call) => call.args)).toEqual([
      { path: "Art", name: "a.txt", base64: btoa("gm") },
      { path: "Art", name: "b.txt", base64: btoa("wagmi") },
    ]);
    expect(outcome).toEqual({ done: 2, errors: ["huge.bin: Error: Use Import Files for files larger than 64 MiB."] });
  });

  it("refuses more than 500 files at once, storing none", async () => {
    const shell = installFakeShell({ zantro_files_box_put: () => "x" });
    const files = Array.from({ length: 501 }, (_, i) => new File(["x"], `${i}.txt`));
    await expect(storeDroppedFiles(files, "")).rejects.toThrow("Drop at most 500 files at once.");
    expect(shell.calls).toEqual([]);
  });

  it("reports a back-end refusal under the file's name", async () => {
    installFakeShell({
      zantro_files_box_put: () => {
        throw "Invalid File Box name.";
      },
    });
    expect(await storeDroppedFiles([new File(["x"], "con.txt")], "")).toEqual({ done: 0, errors: ["con.txt: Invalid File Box name."] });
  });
});
