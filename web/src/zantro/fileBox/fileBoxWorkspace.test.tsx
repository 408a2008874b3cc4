// The File Box in the workspace frame: its explorer entry opens the panel at
// the root, a File Box folder dropped on the canvas viewport opens it there
// (other drops pass on), and the floating frame's close button forgets the
// folder and removes the panel.
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, expect, it } from "vitest";
import { noContributions } from "../workspace/packageContributions";
import { WorkspaceFrame } from "../frame/WorkspaceFrame";
import { installFakeShell, removeFakeShell, settle } from "../testing/fakeShell";
import { readViewPreferences } from "../viewPreferences";
import { loadProjectState } from "../zantroState";
import { fileBoxDragType, getRequestedFileBoxFolder } from "./fileBox";

const view = { preferences: readViewPreferences(), theme: "light" as const, change: () => {} };

beforeEach(async () => {
  localStorage.clear();
  installFakeShell({
    zantro_project_store_open: (args) => args.initial,
    zantro_project_store_save: () => null,
    zantro_files_box_list: (args) => (args.path === "Art" ? [{ name: "a.txt", path: "Art/a.txt", folder: false, size: 2, modified: 0 }] : []),
  });
  await loadProjectState();
});

afterEach(() => {
  cleanup();
  removeFakeShell();
});

function drop(element: Element, data: Record<string, string>) {
  const event = new Event("drop", { bubbles: true, cancelable: true });
  Object.defineProperty(event, "dataTransfer", { value: { types: Object.keys(data), getData: (type: string) => data[type] ?? "" } });
  act(() => {
    element.dispatchEvent(event);
  });
  return event;
}

it("opens from the explorer entry and from a folder dropped on the canvas, and closes with ×", async () => {
  const { container } = render(
    <WorkspaceFrame view={view} selectionMode="pointer" setSelectionMode={() => {}} canvasSelection={[]} contributions={noContributions} selectedItemId={null} setSelectedItemId={() => {}} />,
  );
  const entry = screen.getByRole("button", { name: "Open File Box" });
  expect(entry.closest(".zantro-explorer")).not.toBeNull();
  fireEvent.click(entry);
  await act(() => settle());
  // The File Box's code loads when it first opens.
  await waitFor(() => expect(container.querySelector('[data-zantro-tool="file-box"] .zantro-file-box-canvas')).not.toBeNull());
  expect(getRequestedFileBoxFolder()).toBe("");

  const viewport = container.querySelector(".zantro-canvas-viewport")!;
  expect(drop(viewport, { [fileBoxDragType]: '{"paths":["x"]}' }).defaultPrevented).toBe(false);
  expect(drop(viewport, { "text/plain": '{"folder":"Art"}' }).defaultPrevented).toBe(false);
  expect(getRequestedFileBoxFolder()).toBe("");
  expect(drop(viewport, { [fileBoxDragType]: '{"folder":"Art"}' }).defaultPrevented).toBe(true);
  await act(() => settle());
  expect(getRequestedFileBoxFolder()).toBe("Art");
  expect(screen.getByText("a.txt")).toBeTruthy();

  fireEvent.click(screen.getByRole("button", { name: "Close File Box" }));
  expect(getRequestedFileBoxFolder()).toBeNull();
  expect(container.querySelector('[data-zantro-tool="file-box"]')).toBeNull();
});
