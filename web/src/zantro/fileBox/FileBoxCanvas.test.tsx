// The File Box browser panel over a fake shell holding a small File Box:
// what it shows, selection, following changes, the exclusive operations,
// deletion through the message dialog, drag and drop, views and thumbnails.
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deferred, installFakeShell, removeFakeShell, settle, type FakeShell } from "../testing/fakeShell";
import { fileBoxApi, fileBoxDragType, getRequestedFileBoxFolder, openFileBox, type FilesBoxEntry } from "./fileBox";
import { FileBoxCanvas } from "./FileBoxCanvas";
import { fileBoxViewKey } from "./fileBoxOrder";

const file = (path: string, size = 10, modified = 0): FilesBoxEntry => ({
  name: path.slice(path.lastIndexOf("/") + 1),
  path,
  folder: false,
  size,
  modified,
});
const folder = (path: string): FilesBoxEntry => ({ ...file(path, 0), folder: true });

let tree: Record<string, FilesBoxEntry[]>;
let shell: FakeShell;

function installBox(extra: Record<string, (args: Record<string, unknown>) => unknown> = {}) {
  shell = installFakeShell({
    zantro_files_box_list: (args) => {
      const entries = tree[args.path as string];
      if (!entries) throw "Invalid File Box path.";
      return entries;
    },
    zantro_files_box_move: () => null,
    zantro_files_box_folder: () => null,
    zantro_files_box_preview: (args) => `data:image/png;base64,${btoa(args.path as string)}`,
    ...extra,
  });
}

async function show(folderPath = "") {
  act(() => openFileBox(folderPath));
  const view = render(<FileBoxCanvas />);
  await act(() => settle());
  return view;
}

const entryNames = () => [...document.querySelectorAll(".zantro-file-box-entry .zantro-file-box-name")].map((el) => el.textContent);
const entryEl = (path: string) => document.querySelector(`[data-file-box-path="${path}"]`) as HTMLElement;
const selected = () => [...document.querySelectorAll('[data-selected="true"]')].map((el) => el.getAttribute("data-file-box-path"));
const footer = () => document.querySelector(".zantro-file-box-status")!.textContent;
const errorLine = () => document.querySelector(".zantro-file-box-error")?.textContent ?? "";
const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;
const listCalls = () => shell.callsOf("zantro_files_box_list").length;

function transfer(data: Record<string, string>, files: File[] = []) {
  const store = { ...data };
  return {
    types: [...Object.keys(store), ...(files.length ? ["Files"] : [])],
    files,
    getData: (type: string) => store[type] ?? "",
    setData: (type: string, value: string) => {
      store[type] = value;
    },
    dropEffect: "none",
    effectAllowed: "all",
    store,
  };
}

/** A drag event carrying the given transfer object as it is (the test DOM would copy it). */
function drag(element: Element, type: "dragstart" | "dragover" | "drop", data: ReturnType<typeof transfer>) {
  const event = new Event(type, { bubbles: true, cancelable: true });
  Object.defineProperty(event, "dataTransfer", { value: data });
  act(() => {
    element.dispatchEvent(event);
  });
  return event;
}

beforeEach(() => {
  localStorage.clear();
  tree = {
    "": [folder("Art"), file("notes.txt", 1234, 1_700_000_000), file("file10.png"), file("file9.png")],
    Art: [folder("Art/2024"), file("Art/a.png")],
    "Art/2024": [file("Art/2024/x.gif")],
    Empty: [],
  };
  installBox();
});

afterEach(() => {
  cleanup();
  removeFakeShell();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe("showing a folder", () => {
  it("shows the loading line, then entries in natural order with sizes, breadcrumbs and the footer", async () => {
    const slow = deferred<FilesBoxEntry[]>();
    installBox({ zantro_files_box_list: () => slow.promise });
    act(() => openFileBox(""));
    render(<FileBoxCanvas />);
    expect(screen.getByText("Loading files…")).toBeTruthy();
    expect(button("Import Files").disabled).toBe(true);
    await act(async () => slow.resolve(tree[""]));
    expect(entryNames()).toEqual(["Art", "file9.png", "file10.png", "notes.txt"]);
    expect(entryEl("notes.txt").querySelector(".zantro-file-box-size")!.textContent).toBe("1,234 bytes");
    expect(entryEl("Art").querySelector(".zantro-file-box-size")!.textContent).toBe("Folder");
    expect(document.querySelector(".zantro-file-box-date")).toBeNull();
    expect(footer()).toBe("4 entries · 0 selected");
    expect([...document.querySelectorAll(".zantro-file-box-options label")].map((label) => label.firstChild!.textContent)).toEqual(["View ", "Sort by "]);
    expect([...document.querySelectorAll("option")].map((o) => o.textContent)).toEqual([
      "Small icons",
      "Large icons",
      "List",
      "Name",
      "Date modified",
      "Size",
    ]);
  });

  it("shows breadcrumbs per level, the singular-less footer, the empty line and a listing failure", async () => {
    await show("Art/2024");
    expect([...document.querySelectorAll(".zantro-file-box-breadcrumbs button")].map((b) => b.textContent)).toEqual(["Files", "Art", "2024"]);
    expect(footer()).toBe("1 entries · 0 selected");
    fireEvent.click(button("Art"));
    await act(() => settle());
    expect(getRequestedFileBoxFolder()).toBe("Art");
    expect(entryNames()).toEqual(["2024", "a.png"]);
    act(() => openFileBox("Empty"));
    await act(() => settle());
    expect(screen.getByText("Drop files here or choose Import Files. Collections can be prepared in subfolders.")).toBeTruthy();
    act(() => openFileBox("Missing"));
    await act(() => settle());
    expect(errorLine()).toBe("Invalid File Box path.");
    expect(screen.queryByText(/Drop files here/)).toBeNull();
  });

  it("ignores a listing that answers after the browser moved on to another folder", async () => {
    const late = deferred<FilesBoxEntry[]>();
    installBox({ zantro_files_box_list: (args) => (args.path === "Art" ? late.promise : tree[args.path as string]) });
    await show("Art");
    act(() => openFileBox(""));
    await act(() => settle());
    await act(async () => late.resolve([file("Art/late.png")]));
    expect(entryNames()).toEqual(["Art", "file9.png", "file10.png", "notes.txt"]);
  });

  it("keeps the view in local storage, shows dates only in the list, and resets the sort for a new folder", async () => {
    localStorage.setItem(fileBoxViewKey, "tiles");
    await show("");
    const [viewSelect, sortSelect] = [...document.querySelectorAll("select")] as HTMLSelectElement[];
    expect(viewSelect.value).toBe("small");
    fireEvent.change(viewSelect, { target: { value: "list" } });
    expect(localStorage.getItem(fileBoxViewKey)).toBe("list");
    expect(entryEl("notes.txt").querySelector(".zantro-file-box-date")!.textContent).toBe(new Date(1_700_000_000_000).toLocaleDateString());
    expect(entryEl("file9.png").querySelector(".zantro-file-box-date")!.textContent).toBe("—");
    fireEvent.change(sortSelect, { target: { value: "size" } });
    expect(entryNames()).toEqual(["Art", "notes.txt", "file9.png", "file10.png"]);
    act(() => openFileBox("Art"));
    await act(() => settle());
    expect(([...document.querySelectorAll("select")] as HTMLSelectElement[]).map((s) => s.value)).toEqual(["list", "name"]);
  });
});

describe("selection", () => {
  it("selects with clicks, Shift ranges in displayed order, Ctrl toggles and check boxes", async () => {
    await show("");
    fireEvent.click(entryEl("file9.png"));
    fireEvent.click(entryEl("notes.txt"), { shiftKey: true });
    expect(selected()).toEqual(["file9.png", "file10.png", "notes.txt"]);
    fireEvent.click(entryEl("Art"), { shiftKey: true });
    expect(selected()).toEqual(["Art", "file9.png"]);
    fireEvent.click(entryEl("notes.txt"), { ctrlKey: true });
    expect(selected()).toEqual(["Art", "file9.png", "notes.txt"]);
    fireEvent.click(entryEl("file9.png"), { ctrlKey: true });
    expect(selected()).toEqual(["Art", "notes.txt"]);
    fireEvent.click(screen.getByLabelText("Select file10.png"));
    expect(selected()).toEqual(["Art", "file10.png", "notes.txt"]);
    expect(footer()).toBe("4 entries · 3 selected");
  });

  it("selects all with Ctrl+A; Escape clears without reaching the frame, and an idle Escape passes on", async () => {
    const frameKeys = vi.fn();
    act(() => openFileBox(""));
    render(
      <div onKeyDown={(event) => frameKeys(event.key)}>
        <FileBoxCanvas />
      </div>,
    );
    await act(() => settle());
    const area = screen.getByRole("listbox");
    fireEvent.keyDown(area, { key: "a", ctrlKey: true });
    expect(selected()).toHaveLength(4);
    fireEvent.keyDown(area, { key: "Escape" });
    expect(selected()).toEqual([]);
    expect(frameKeys).not.toHaveBeenCalledWith("Escape");
    fireEvent.keyDown(area, { key: "Escape" });
    expect(frameKeys).toHaveBeenCalledWith("Escape");
  });

  it("opens a folder on double-click, but not from its check box", async () => {
    await show("");
    fireEvent.doubleClick(screen.getByLabelText("Select Art"));
    expect(getRequestedFileBoxFolder()).toBe("");
    fireEvent.doubleClick(entryEl("Art"));
    expect(getRequestedFileBoxFolder()).toBe("Art");
  });

  it("keeps the wheel inside the entries area", async () => {
    await show("");
    const area = screen.getByRole("listbox");
    const outside = vi.fn();
    document.body.addEventListener("wheel", outside);
    const wheel = new WheelEvent("wheel", { deltaY: 3, deltaMode: 1, bubbles: true, cancelable: true });
    area.dispatchEvent(wheel);
    expect([wheel.defaultPrevented, area.scrollTop, outside.mock.calls.length]).toEqual([true, 48, 0]);
    const sideways = new WheelEvent("wheel", { deltaY: 20, bubbles: true, cancelable: true });
    Object.defineProperty(sideways, "shiftKey", { value: true }); // the test DOM drops it
    area.dispatchEvent(sideways);
    expect(area.scrollLeft).toBe(20);
    const zoom = new WheelEvent("wheel", { deltaY: 3, bubbles: true, cancelable: true });
    Object.defineProperty(zoom, "ctrlKey", { value: true });
    area.dispatchEvent(zoom);
    expect([zoom.defaultPrevented, outside.mock.calls.length]).toEqual([false, 1]);
    document.body.removeEventListener("wheel", outside);
  });
});

describe("following changes", () => {
  it("lists again once, 120 ms after the last of several changes, dropping vanished selections", async () => {
    await show("");
    fireEvent.click(entryEl("file9.png"));
    vi.useFakeTimers();
    const before = listCalls();
    tree[""] = tree[""].filter((entry) => entry.path !== "file9.png");
    act(() => window.dispatchEvent(new CustomEvent("zantro:file-box-changed")));
    await act(() => vi.advanceTimersByTimeAsync(100));
    act(() => window.dispatchEvent(new CustomEvent("zantro:file-box-changed")));
    await act(() => vi.advanceTimersByTimeAsync(100));
    expect(listCalls()).toBe(before);
    await act(() => vi.advanceTimersByTimeAsync(20));
    expect(listCalls()).toBe(before + 1);
    expect(entryNames()).toEqual(["Art", "file10.png", "notes.txt"]);
    expect(selected()).toEqual([]);
  });

  it("follows the shown folder when a parent moves, and returns to the root when it is deleted", async () => {
    installBox({ zantro_files_box_delete: () => ({ deleted: ["Gallery"], errors: [] }) });
    tree["Gallery/2024"] = tree["Art/2024"];
    await show("Art/2024");
    await act(() => fileBoxApi.move("Art", "Gallery"));
    expect(getRequestedFileBoxFolder()).toBe("Gallery/2024");
    await act(() => settle());
    expect(entryNames()).toEqual(["x.gif"]);
    await act(() => fileBoxApi.delete(["Gallery"]));
    expect(getRequestedFileBoxFolder()).toBe("");
  });
});

describe("operations", () => {
  it("deletes only when the dialog answers its Delete label, then prunes the selection", async () => {
    const answers = ["Cancel", "Delete"];
    installBox({
      "plugin:dialog|message": () => answers.shift(),
      zantro_files_box_delete: (args) => ({ deleted: args.paths, errors: [] }),
    });
    await show("");
    fireEvent.click(entryEl("notes.txt"));
    await act(async () => fireEvent.click(button("Delete")));
    await act(() => settle());
    expect(shell.callsOf("plugin:dialog|message")[0].args).toEqual({
      options: {
        message:
          "Delete 1 selected entry from File Box?\n\nnotes.txt\n\nThis permanently deletes the selected File Box entries and cannot be undone.",
        title: "Delete from File Box",
        kind: "warning",
        okLabel: "Delete",
        cancelLabel: "Cancel",
      },
    });
    expect(shell.callsOf("zantro_files_box_delete")).toEqual([]);
    await act(async () => fireEvent.click(button("Delete")));
    await act(() => settle());
    expect(shell.callsOf("zantro_files_box_delete").map((c) => c.args)).toEqual([{ paths: ["notes.txt"] }]);
    expect(footer()).toBe("Deleted 1 entry.");
    expect(selected()).toEqual([]);
  });

  it("shows Working… and drops a second operation while one runs", async () => {
    const picked = deferred<string[] | null>();
    installBox({
      "plugin:dialog|open": () => picked.promise,
      zantro_files_box_import: () => ({ imported: ["a.txt", "b.txt"], errors: ["c.txt: Permission denied"] }),
    });
    const prompt = vi.spyOn(window, "prompt");
    await show("");
    fireEvent.click(button("Import Files"));
    await act(() => settle());
    expect(footer()).toBe("Working…");
    expect(button("New Folder").disabled).toBe(true);
    drag(screen.getByRole("listbox"), "drop", transfer({ [fileBoxDragType]: '{"paths":["notes.txt"]}' }));
    await act(async () => picked.resolve(["/home/me/a.txt", "/home/me/b.txt", "/home/me/c.txt"]));
    await act(() => settle());
    expect(shell.callsOf("plugin:dialog|open")[0].args).toEqual({ options: { title: "Import files into File Box", directory: false, multiple: true } });
    expect(shell.callsOf("zantro_files_box_import")[0].args).toEqual({ path: "", sources: ["/home/me/a.txt", "/home/me/b.txt", "/home/me/c.txt"] });
    expect(shell.callsOf("zantro_files_box_move")).toEqual([]);
    expect(prompt).not.toHaveBeenCalled();
    expect(footer()).toBe("Imported 2 entries.");
    expect(errorLine()).toBe("c.txt: Permission denied");
  });

  it("renames through the prompt; the same name or a cancelled prompt sends nothing", async () => {
    const prompt = vi.spyOn(window, "prompt").mockReturnValueOnce("notes.txt").mockReturnValueOnce(null).mockReturnValueOnce("todo.txt");
    await show("");
    const rename = () => fireEvent.click(entryEl("notes.txt").querySelector("button")!);
    for (let round = 0; round < 3; round += 1) {
      await act(async () => rename());
      await act(() => settle());
    }
    expect(prompt).toHaveBeenCalledWith("New name", "notes.txt");
    expect(shell.callsOf("zantro_files_box_move").map((c) => c.args)).toEqual([{ path: "notes.txt", destination: "todo.txt" }]);
    expect(footer()).toBe("Renamed.");
  });

  it("creates a folder from the prompt and shows a refusal unchanged", async () => {
    vi.spyOn(window, "prompt").mockReturnValueOnce("Drops").mockReturnValueOnce("Art");
    installBox({
      zantro_files_box_folder: (args) => {
        if (args.path === "Art/Art") throw "A file or folder with that name already exists.";
        return null;
      },
    });
    await show("Art");
    await act(async () => fireEvent.click(button("New Folder")));
    await act(() => settle());
    expect(footer()).toBe("Folder created.");
    await act(async () => fireEvent.click(button("New Folder")));
    await act(() => settle());
    expect(shell.callsOf("zantro_files_box_folder").map((c) => c.args.path)).toEqual(["Art/Drops", "Art/Art"]);
    expect(errorLine()).toBe("A file or folder with that name already exists.");
    expect(footer()).toBe("2 entries · 0 selected");
  });

  it("exports the selection to a picked folder", async () => {
    installBox({
      "plugin:dialog|open": () => "/home/me/out",
      zantro_files_box_export: () => ({ imported: ["notes.txt"], errors: [] }),
    });
    await show("");
    expect(button("Export").disabled).toBe(true);
    fireEvent.click(entryEl("notes.txt"));
    await act(async () => fireEvent.click(button("Export")));
    await act(() => settle());
    expect(shell.callsOf("plugin:dialog|open")[0].args).toEqual({ options: { title: "Export File Box selection", directory: true, multiple: false } });
    expect(shell.callsOf("zantro_files_box_export")[0].args).toEqual({ paths: ["notes.txt"], destination: "/home/me/out" });
    expect(footer()).toBe("Exported 1 entry.");
  });
});

describe("drag and drop", () => {
  it("drags an unselected entry alone after selecting it, and moves a dropped selection onto a folder", async () => {
    await show("");
    fireEvent.click(entryEl("file9.png"));
    fireEvent.click(entryEl("file10.png"), { ctrlKey: true });
    const dragged = transfer({});
    drag(entryEl("notes.txt"), "dragstart", dragged);
    expect(selected()).toEqual(["notes.txt"]);
    expect(JSON.parse(dragged.store[fileBoxDragType])).toEqual({ paths: ["notes.txt"] });
    expect(dragged.effectAllowed).toBe("move");

    fireEvent.click(entryEl("file9.png"));
    fireEvent.click(entryEl("notes.txt"), { shiftKey: true });
    const selection = transfer({});
    drag(entryEl("file10.png"), "dragstart", selection);
    expect(JSON.parse(selection.store[fileBoxDragType]).paths).toEqual(["file9.png", "file10.png", "notes.txt"]);
    drag(entryEl("Art"), "drop", transfer(selection.store));
    await act(() => settle());
    expect(shell.callsOf("zantro_files_box_move").map((c) => c.args.destination)).toEqual(["Art/file9.png", "Art/file10.png", "Art/notes.txt"]);
    expect(footer()).toBe("Moved 3 entries.");
    expect(selected()).toEqual([]);
  });

  it("refuses unreadable drag data and ignores the explorer entry's data", async () => {
    await show("");
    drag(screen.getByRole("listbox"), "drop", transfer({ [fileBoxDragType]: '{"folder":""}' }));
    await act(() => settle());
    expect(errorLine()).toBe("");
    drag(screen.getByRole("listbox"), "drop", transfer({ [fileBoxDragType]: "not json" }));
    expect(errorLine()).toBe("Could not read the dragged File Box entries.");
    expect(shell.callsOf("zantro_files_box_move")).toEqual([]);
  });

  it("stores files dropped from the computer into the folder they land on", async () => {
    installBox({ zantro_files_box_put: (args) => `${args.path}/${args.name}` });
    await show("");
    drag(entryEl("Art"), "drop", transfer({}, [new File(["gm"], "gm.txt")]));
    await waitFor(() => expect(footer()).not.toBe("Working…"));
    expect(shell.callsOf("zantro_files_box_put").map((c) => c.args)).toEqual([{ path: "Art", name: "gm.txt", base64: btoa("gm") }]);
    expect(footer()).toBe("Imported 1 files. Originals were kept.");
  });
});

describe("thumbnails", () => {
  let observed: { element: Element; callback: IntersectionObserverCallback; options?: IntersectionObserverInit }[];
  beforeEach(() => {
    observed = [];
    vi.stubGlobal(
      "IntersectionObserver",
      class {
        constructor(
          private callback: IntersectionObserverCallback,
          private options?: IntersectionObserverInit,
        ) {}
        observe(element: Element) {
          observed.push({ element, callback: this.callback, options: this.options });
        }
        unobserve() {}
        disconnect() {}
      },
    );
  });
  afterEach(() => vi.unstubAllGlobals());

  it("asks for a preview only once the image comes near view, and shows it as an image source", async () => {
    tree[""] = [folder("Art"), file("a.svg"), file("b.png"), file("readme.md")];
    await show("");
    expect(observed.map((o) => o.element.closest("[data-file-box-path]")!.getAttribute("data-file-box-path"))).toEqual(["a.svg", "b.png"]);
    expect(new Set(observed.map((o) => o.callback)).size).toBe(1);
    expect(observed[0].options!.root).toBe(screen.getByRole("listbox"));
    expect(observed[0].options!.rootMargin).toBe("80px");
    expect(shell.callsOf("zantro_files_box_preview")).toEqual([]);
    await act(async () => observed[0].callback([{ isIntersecting: true, target: observed[0].element } as unknown as IntersectionObserverEntry], {} as IntersectionObserver));
    await act(() => settle());
    expect(shell.callsOf("zantro_files_box_preview").map((c) => c.args.path)).toEqual(["a.svg"]);
    const image = entryEl("a.svg").querySelector("img")!;
    expect(image.getAttribute("src")).toBe(`data:image/png;base64,${btoa("a.svg")}`);
    expect(entryEl("a.svg").querySelector("svg")).toBeNull();
    expect(entryEl("b.png").querySelector("img")).toBeNull();
    expect(entryEl("readme.md").querySelector(".zantro-file-box-file-icon")).not.toBeNull();
    expect(entryEl("Art").querySelector("img")).not.toBeNull();
    fireEvent.error(image);
    expect(entryEl("a.svg").querySelector("img")).toBeNull();
    expect(entryEl("a.svg").querySelector(".zantro-file-box-file-icon")).not.toBeNull();
  });
});

describe("a large folder", () => {
  it("puts the first slice on screen at once, the footer counting all, and the rest on later frames", async () => {
    tree[""] = Array.from({ length: 1500 }, (_, index) => file(`entry${index}.txt`));
    let frames: FrameRequestCallback[] = [];
    vi.spyOn(window, "requestAnimationFrame").mockImplementation((callback) => frames.push(callback));
    await show("");
    expect(document.querySelectorAll(".zantro-file-box-entry")).toHaveLength(300);
    expect(footer()).toBe("1500 entries · 0 selected");
    fireEvent.keyDown(screen.getByRole("listbox"), { key: "a", ctrlKey: true });
    expect(footer()).toBe("1500 entries · 1500 selected");
    for (let round = 0; round < 3; round += 1) {
      const pending = frames;
      frames = [];
      act(() => pending.forEach((callback) => callback(0)));
    }
    expect(document.querySelectorAll(".zantro-file-box-entry")).toHaveLength(1500);
  });
});
