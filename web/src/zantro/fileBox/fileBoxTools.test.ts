// The assistant's File Box tools against an in-memory File Box: refusals
// change nothing, the grant is asked again between steps, listings slice,
// folders are reused without regard to case, the move planner refuses before
// moving, and a move the model sees is compacted. Calls go through the real
// registry and the agent execution with grants held in memory.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { configureAgentServices, type ModelConnection } from "../assistant/agentServices";
import type { WorkspaceHandle } from "../workspace/workspaceHandle";
import { installFakeFileBox, type FakeFileBox } from "../testing/fakeFileBox";
import { removeFakeShell } from "../testing/fakeShell";
import { createAgentExecution, noImageObservations, type ActivityEntry, type AgentRequest } from "../assistant/zantroAgentExecution";
import { zantroAgentTools } from "../assistant/zantroAgentTools";
import { fileBoxChangedEvent } from "./fileBox";
import { imageHostMissing, invalidFileBoxPath, invalidToolArguments, registerFileBoxTools, runFileBoxTool, summarizeFileToolResult } from "./fileBoxTools";

vi.mock("./inspectFileImage", () => ({
  inspectFileImage: vi.fn(async (path: string, check: () => void) => {
    check();
    return { imageUrl: `data:image/png;base64,UE5H${path.length}`, width: 640, height: 480, sourceWidth: 1280, sourceHeight: 960, staticFrame: false };
  }),
}));

const connection: ModelConnection = { model: "gpt-test", apiKey: null, localPort: null };
const allGrants = zantroAgentTools.filter((entry) => entry.id.startsWith("file_box.")).map((entry) => `${entry.id}:${entry.access}`);
let grants: Set<string>;
let box: FakeFileBox;
const undo: (() => void)[] = [];

beforeEach(() => {
  grants = new Set(allGrants);
  undo.push(
    configureAgentServices({
      registry: () => zantroAgentTools,
      hasToolGrant: (id, access, asked) => asked === connection && grants.has(`${id}:${access}`),
      recordAiUsage: (_base, operation) => operation(),
    }),
    registerFileBoxTools(),
  );
});
afterEach(() => {
  undo.splice(0).reverse().forEach((restore) => restore());
  removeFakeShell();
});

const run = (name: string, args: unknown, host?: Parameters<typeof runFileBoxTool>[4]) =>
  runFileBoxTool(name, args, connection, () => {}, host);

function execution(command?: (name: string, args: Record<string, unknown>) => unknown) {
  const activity: ActivityEntry[] = [];
  const request: AgentRequest = {
    provider: "openai",
    connection,
    checkActive() {},
    progress() {},
    usage() {},
    activity: (entry) => activity.push(entry),
    workspace: () => ({ availableToolNames: () => zantroAgentTools.map((entry) => entry.name) }) as unknown as WorkspaceHandle,
  };
  const exec = createAgentExecution(request, { command: async <T,>(name: string, args: Record<string, unknown>) => command?.(name, args) as T });
  return { exec, activity };
}

describe("File Box tools: refusals", () => {
  const long = "é".repeat(131_073); // 131,073 UTF-16 units, 262,146 UTF-8 bytes
  const cases: [string, string, unknown, string][] = [
    ["extra key", "file_box_list", { path: "", offset: 0, extra: 1 }, invalidToolArguments],
    ["expectedContent left out", "file_box_write_text", { path: "a.txt", content: "x" }, invalidToolArguments],
    ["an array", "file_box_create_folder", ["a"], invalidToolArguments],
    ["a//b", "file_box_create_folder", { path: "a//b" }, invalidFileBoxPath],
    ["a/", "file_box_create_folder", { path: "a/" }, invalidFileBoxPath],
    ["./a", "file_box_create_folder", { path: "./a" }, invalidFileBoxPath],
    ["a.", "file_box_create_folder", { path: "a." }, invalidFileBoxPath],
    ["reserved character", "file_box_create_folder", { path: "a?b" }, invalidFileBoxPath],
    ["empty path where a file is meant", "file_box_read_file", { path: "", offset: 0, limit: 1 }, invalidFileBoxPath],
    ["2,049 units", "file_box_create_folder", { path: "a".repeat(2049) }, invalidFileBoxPath],
    ["JSON through the text tool", "file_box_write_text", { path: "data.json", content: "{}", expectedContent: null }, "Use a supported text/HTML filename. Use JSON tools for .json files."],
    ["binary control", "file_box_write_text", { path: "a.txt", content: "a\u0001", expectedContent: null }, "Text must be UTF-8 without binary controls, at most 256 KiB."],
    ["over 256 KiB in UTF-8 bytes", "file_box_write_text", { path: "a.txt", content: long, expectedContent: null }, "Text must be UTF-8 without binary controls, at most 256 KiB."],
    ["expected text not a string", "file_box_write_text", { path: "a.txt", content: "x", expectedContent: 1 }, "Use null to create, or provide the exact previously read text to update."],
    ["limit 20,001", "file_box_read_file", { path: "a.txt", offset: 0, limit: 20_001 }, "Use a non-negative offset and a limit from 1 to 20,000 characters."],
    ["offset 1.5", "file_box_list", { path: "", offset: 1.5 }, "Offset must be a non-negative integer."],
    ["blank question", "file_box_read_image", { path: "a.png", question: "  " }, "Enter an image question of up to 3,000 characters."],
    ["3,001-unit question", "file_box_read_image", { path: "a.png", question: "q".repeat(3001) }, "Enter an image question of up to 3,000 characters."],
    ["not .json", "file_box_create_json", { path: "a.txt", content: "{}" }, "Use a .json filename."],
    ["invalid JSON", "file_box_create_json", { path: "a.json", content: "{" }, "Content must be valid JSON."],
    ["JSON scalar", "file_box_create_json", { path: "a.json", content: "null" }, "JSON must contain an object or array."],
    ["update without text", "file_box_update_json", { path: "a.json", content: "[]", expectedContent: null }, "Provide the exact previously read JSON content, up to 256 KiB."],
    ["newName a path", "file_box_rename", { path: "a.txt", newName: "b/c.txt" }, "newName must be one name, not a path."],
    ["no paths", "file_box_move", { paths: [], destinationFolder: "" }, "Move between 1 and 200 entries per call."],
    ["201 paths", "file_box_move", { paths: Array.from({ length: 201 }, (_, i) => `f${i}`), destinationFolder: "" }, "Move between 1 and 200 entries per call."],
    ["an invalid path among many", "file_box_move", { paths: ["a.txt", "b//c"], destinationFolder: "" }, invalidFileBoxPath],
  ];
  it.each(cases)("%s", async (_label, name, args, message) => {
    box = installFakeFileBox({ "a.txt": "x", dir: null });
    await expect(run(name, args)).rejects.toThrow(message);
    expect(box.changes()).toEqual([]);
  });

  it("asks for the tool's own grant with its label and access, and runs nothing without it", async () => {
    box = installFakeFileBox({ "a.txt": "x" });
    grants.delete("file_box.rename:write");
    await expect(run("file_box_rename", { path: "a.txt", newName: "b.txt" })).rejects.toThrow(
      "Enable Rename File Box Entries (write) in Tools → AI Settings → Permissions.",
    );
    grants.delete("file_box.list:read");
    await expect(run("file_box_list", { path: "", offset: 0 })).rejects.toThrow(
      "Enable List File Box (read) in Tools → AI Settings → Permissions.",
    );
    expect(box.shell.names()).toEqual([]);
    await expect(run("file_box_delete", {})).rejects.toThrow("Unknown File Box tool.");
  });

  it("reads and then drops the slice when the grant went during the read", async () => {
    box = installFakeFileBox({ "a.txt": "secret" });
    box.shell.on("zantro_files_box_read_text", () => {
      grants.delete("file_box.read_file:read");
      return { path: "a.txt", text: "secret", offset: 0, totalCharacters: 6 };
    });
    await expect(run("file_box_read_file", { path: "a.txt", offset: 0, limit: 10 })).rejects.toThrow("Enable Read File Box Files (read)");
  });
});

describe("File Box tools: what they do", () => {
  it("writes text (null creates, case-blind extension, UTF-8 byte limit) and JSON, announcing each change", async () => {
    box = installFakeFileBox({});
    const changes: Event[] = [];
    const listen = (event: Event) => changes.push(event);
    window.addEventListener(fileBoxChangedEvent, listen);
    try {
      const fits = "é".repeat(131_072);
      expect(await run("file_box_write_text", { path: "notes.TXT", content: fits, expectedContent: null })).toEqual({
        path: "notes.TXT",
        created: true,
        bytes: 262_144,
      });
      expect(await run("file_box_write_text", { path: "notes.TXT", content: "new", expectedContent: fits })).toMatchObject({ created: false });
      expect(await run("file_box_create_json", { path: "Data.JSON", content: '{"a":1}' })).toMatchObject({ created: true, bytes: 7 });
      expect(await run("file_box_update_json", { path: "Data.JSON", content: "[1]", expectedContent: '{"a":1}' })).toMatchObject({ created: false });
      expect(box.entries.get("Data.JSON")).toBe("[1]");
      expect(box.shell.callsOf("zantro_files_box_write_text")[0].args.expectedContent).toBeUndefined();
      expect(changes).toHaveLength(4);
    } finally {
      window.removeEventListener(fileBoxChangedEvent, listen);
    }
  });

  it("lists a 450-entry folder in pages of 200", async () => {
    box = installFakeFileBox(Object.fromEntries([["big", null], ...Array.from({ length: 450 }, (_, i) => [`big/f${String(i).padStart(3, "0")}.txt`, "x"])]));
    const page = async (offset: number) => (await run("file_box_list", { path: "big", offset })) as { entries: { path: string }[]; total: number; nextOffset: number | null };
    const first = await page(0);
    expect([first.entries.length, first.total, first.nextOffset, first.entries[0].path]).toEqual([200, 450, 200, "big/f000.txt"]);
    const last = await page(400);
    expect([last.entries.length, last.nextOffset, last.entries[0].path]).toEqual([50, null, "big/f400.txt"]);
    const past = await page(1000);
    expect([past.entries.length, past.nextOffset]).toEqual([0, null]);
  });

  it("reuses a folder whatever its case, refuses a file of that name, and creates otherwise", async () => {
    box = installFakeFileBox({ photos: null, "Notes.md": "x" });
    expect(await run("file_box_create_folder", { path: "Photos" })).toEqual({ path: "photos", created: false, reused: true });
    await expect(run("file_box_create_folder", { path: "notes.MD" })).rejects.toThrow("A file already uses this folder name.");
    expect(box.changes()).toEqual([]);
    expect(await run("file_box_create_folder", { path: "photos/2024" })).toEqual({ path: "photos/2024", created: true });
    expect(await run("file_box_rename", { path: "Notes.md", newName: "Read me.md" })).toEqual({ path: "Notes.md", destination: "Read me.md", renamed: true });
  });

  const planCases: [string, Record<string, string | null>, string[], string, string][] = [
    ["into itself", { a: null, "a/b": null }, ["a"], "a/b", "A folder cannot be moved into itself."],
    ["onto itself", { a: null }, ["a"], "a", "A folder cannot be moved into itself."],
    ["already there", { d: null, "d/x.txt": "x" }, ["d/x.txt"], "d", "d/x.txt is already in the destination folder."],
    ["missing", { d: null }, ["gone.txt"], "d", "Source is missing: gone.txt"],
    ["name clash in another case", { d: null, "d/photo.png": "1", "Photo.PNG": "2" }, ["Photo.PNG"], "d", "Destination already contains: Photo.PNG"],
    ["clash between two sources", { d: null, a: null, b: null, "a/x.png": "1", "b/X.png": "2" }, ["a/x.png", "b/X.png"], "d", "Destination already contains: X.png"],
  ];
  it.each(planCases)("move planner refuses %s before moving anything", async (_label, files, paths, destinationFolder, message) => {
    box = installFakeFileBox(files);
    await expect(run("file_box_move", { paths, destinationFolder })).rejects.toThrow(message);
    expect(box.changes()).toEqual([]);
  });

  it("moves a path named twice once, listing each parent folder once", async () => {
    box = installFakeFileBox({ d: null, "a.txt": "1", "b.txt": "2" });
    expect(await run("file_box_move", { paths: ["a.txt", "b.txt", "a.txt"], destinationFolder: "d" })).toEqual({
      moved: [
        { path: "a.txt", destination: "d/a.txt" },
        { path: "b.txt", destination: "d/b.txt" },
      ],
      errors: [],
      complete: true,
      remaining: [],
    });
    expect(box.shell.callsOf("zantro_files_box_list").map((call) => call.args.path)).toEqual(["d", ""]);
  });

  it("stops moving when the grant is revoked after the first of three; the model gets the compact result", async () => {
    box = installFakeFileBox({ d: null, "a.txt": "1", "b.txt": "2", "c.txt": "3" });
    const move = box.shell.handlers.get("zantro_files_box_move")!;
    box.shell.on("zantro_files_box_move", (args) => {
      grants.delete("file_box.move:write");
      return move(args);
    });
    const { exec, activity } = execution();
    const seen = await exec.execute("file_box_move", { paths: ["a.txt", "b.txt", "c.txt"], destinationFolder: "d" });
    expect(seen).toEqual({
      movedCount: 1,
      destinationFolder: "d",
      complete: false,
      errors: [{ path: "b.txt", error: "Enable Move File Box Entries (write) in Tools → AI Settings → Permissions." }],
      remaining: ["c.txt"],
    });
    expect([...box.entries.keys()].sort()).toEqual(["b.txt", "c.txt", "d", "d/a.txt"]);
    expect(activity[0].summary).toBe("1 entries moved. 1 errors.");
  });

  it("inspects an image through the execution: the prepared PNG and the path label reach the model; blank observations fail", async () => {
    box = installFakeFileBox({ "cat.png": "png" });
    const asked: Record<string, unknown>[] = [];
    let text = "A grey cat.";
    const { exec, activity } = execution((name, args) => {
      expect(name).toBe("zantro_ai_read_image");
      asked.push(args);
      return { output: [], text, usage: null };
    });
    expect(await exec.execute("file_box_read_image", { path: "cat.png", question: "  What animal?  " })).toEqual({
      path: "cat.png",
      width: 640,
      height: 480,
      sourceWidth: 1280,
      sourceHeight: 960,
      staticFrame: false,
      observations: "A grey cat.",
    });
    expect(asked[0]).toMatchObject({ imageUrl: "data:image/png;base64,UE5H7", sourcePath: "cat.png", question: "What animal?" });
    expect(activity[0].summary).toBe("Inspected image: cat.png (640 × 480).");
    text = "  ";
    await expect(exec.execute("file_box_read_image", { path: "cat.png", question: "Colour?" })).rejects.toThrow(noImageObservations);
    await expect(run("file_box_read_image", { path: "cat.png", question: "Colour?" })).rejects.toThrow(imageHostMissing);
  });
});

describe("File Box tool summaries", () => {
  it.each([
    ["file_box_write_text", { path: "a.md", created: true, bytes: 3 }, "Created text: a.md (3 bytes)."],
    ["file_box_update_json", { path: "a.json", created: false, bytes: 2 }, "Updated JSON: a.json (2 bytes)."],
    ["file_box_read_file", { path: "a.md", text: "😀x" }, "Read 3 characters from a.md."],
    ["file_box_read_file", { path: "a.md", text: 5 }, "Read 0 characters from a.md."],
    ["file_box_list", { path: "", entries: [1, 2], total: 9 }, "2 entries listed in Files (9 total)."],
    ["file_box_list", { path: "" }, "Operation completed."],
    ["file_box_create_folder", { path: "p", created: false, reused: true }, "Reused folder: p."],
    ["file_box_rename", { path: "a", destination: "b" }, "Renamed a → b."],
    ["file_box_move", { moved: [1], errors: "none" }, "1 entries moved. 0 errors."],
    ["file_box_move", "not an object", "Operation completed."],
  ])("%s %j", (name, result, line) => {
    expect(summarizeFileToolResult(name, result)).toBe(line);
  });
});
