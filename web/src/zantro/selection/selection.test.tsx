import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { defaultProjectState } from "../projectDocument";
import { installFakeShell, removeFakeShell } from "../testing/fakeShell";
import { useZantroState } from "../useZantroState";
import { clearProjectHistory, getProjectState, loadProjectState, undoProjectChange, updateProjectState } from "../zantroState";
import { SelectionToolbar, toolbarCommandEvent, toolbarIconsDark } from "./SelectionToolbar";
import { ZantroNoteDialog } from "./ZantroNoteDialog";

beforeAll(async () => {
  installFakeShell({ zantro_project_store_open: (args) => args.initial, zantro_project_store_save: () => null });
  await loadProjectState();
});

afterAll(removeFakeShell);
afterEach(() => {
  cleanup();
  document.documentElement.removeAttribute("data-theme");
});

describe("selection toolbar", () => {
  it("shows ten buttons in order with help keys; only mode buttons are pressed; commands leave as window events", () => {
    const setMode = vi.fn();
    const commands: unknown[] = [];
    const listener = (event: Event) => commands.push((event as CustomEvent).detail);
    window.addEventListener(toolbarCommandEvent, listener);
    render(<SelectionToolbar docked mode="lasso" setMode={setMode} />);
    const buttons = screen.getAllByRole("button");
    expect(buttons.map((button) => [button.getAttribute("aria-label"), button.getAttribute("data-zantro-help"), button.getAttribute("aria-pressed")])).toEqual([
      ["Pointer", "toolbar.mark", "false"],
      ["Clear canvas selection", "toolbar.deselect", null],
      ["Undo", "toolbar.undo", null],
      ["Redo", "toolbar.redo", null],
      ["Increase selected card size", "toolbar.zoom-in", null],
      ["Decrease selected card size", "toolbar.zoom-out", null],
      ["Remove selected assets", "toolbar.delete", null],
      ["Toggle individual cards", "toolbar.marker", "false"],
      ["Polygon selection: click points, then close or press Enter", "toolbar.lasso", "true"],
      ["Rectangle selection", "toolbar.rectangle", "false"],
    ]);
    fireEvent.click(buttons[0]);
    fireEvent.click(buttons[9]);
    expect(setMode.mock.calls).toEqual([["pointer"], ["rectangle"]]);
    fireEvent.click(buttons[4]);
    expect(commands).toEqual([{ command: "zoom-in" }]);
    window.removeEventListener(toolbarCommandEvent, listener);
  });

  it("picks the light or dark icons by theme; an explicit light theme wins over a dark system", () => {
    expect([toolbarIconsDark("dark", false), toolbarIconsDark(null, true), toolbarIconsDark("light", true), toolbarIconsDark(null, false)]).toEqual([
      true, true, false, false,
    ]);
    document.documentElement.setAttribute("data-theme", "dark");
    render(<SelectionToolbar docked={false} mode="pointer" setMode={() => {}} />);
    expect(document.querySelector("img")!.getAttribute("src")).toBe("/zantro-toolbar-icons/mark-dark.png");
  });
});

describe("note dialog", () => {
  beforeEach(() => {
    updateProjectState(() => ({ ...defaultProjectState(), notes: { kept: "old note" } }));
    clearProjectHistory();
  });

  function Dialog({ itemId, onClose = () => {} }: { itemId: string; onClose?: () => void }) {
    return <ZantroNoteDialog state={useZantroState()} itemId={itemId} onClose={onClose} />;
  }

  it("keeps 100 characters of a longer text, saves trimmed as one undo step", () => {
    render(<Dialog itemId="fresh" />);
    expect(screen.getByRole("heading").textContent).toBe("Note");
    const field = screen.getByPlaceholderText("Add a note…") as HTMLTextAreaElement;
    expect(document.activeElement).toBe(field);
    expect((screen.getByText("Delete") as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(field, { target: { value: `  ${"x".repeat(148)}` } });
    expect(field.value).toHaveLength(100);
    expect(screen.getByText("100 / 100")).toBeTruthy();
    fireEvent.click(screen.getByText("Save"));
    expect(getProjectState().notes.fresh).toBe("x".repeat(98));
    act(() => void undoProjectChange());
    expect(getProjectState().notes.fresh).toBeUndefined();
  });

  it("removes the note on a blank save or Delete; backdrop and × save nothing", () => {
    const closed = vi.fn();
    const { unmount } = render(<Dialog itemId="kept" onClose={closed} />);
    const field = screen.getByPlaceholderText("Add a note…") as HTMLTextAreaElement;
    expect(field.value).toBe("old note");
    expect(screen.getByText("8 / 100")).toBeTruthy();
    fireEvent.change(field, { target: { value: "changed" } });
    fireEvent.click(screen.getByText("×"));
    fireEvent.pointerDown(document.querySelector(".zantro-note-backdrop")!);
    expect(closed).toHaveBeenCalledTimes(2);
    expect(getProjectState().notes.kept).toBe("old note");
    unmount();
    render(<Dialog itemId="kept" />);
    fireEvent.change(screen.getByPlaceholderText("Add a note…"), { target: { value: "   " } });
    fireEvent.click(screen.getByText("Save"));
    expect(Object.hasOwn(getProjectState().notes, "kept")).toBe(false);
    act(() => void undoProjectChange());
    cleanup();
    render(<Dialog itemId="kept" />);
    fireEvent.click(screen.getByText("Delete"));
    expect(Object.hasOwn(getProjectState().notes, "kept")).toBe(false);
  });
});
