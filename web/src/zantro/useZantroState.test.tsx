import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, expect, it } from "vitest";
import { installFakeShell, removeFakeShell } from "./testing/fakeShell";
import { useZantroState } from "./useZantroState";
import { loadProjectState, updateProjectState } from "./zantroState";

function NoteView() {
  return <output>{useZantroState().notes.a ?? "none"}</output>;
}

afterEach(() => {
  cleanup();
  removeFakeShell();
});

it("renders again after every commit", async () => {
  installFakeShell({ zantro_project_store_open: (args) => args.initial, zantro_project_store_save: () => null });
  await loadProjectState();
  render(<NoteView />);
  expect(screen.getByRole("status").textContent).toBe("none");
  act(() => {
    updateProjectState((state) => ({ ...state, notes: { a: "fresh" } }));
  });
  expect(screen.getByRole("status").textContent).toBe("fresh");
});
