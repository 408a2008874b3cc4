import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { configureAgentServices, type ModelConnection, type Provider } from "./agentServices";
import type { WorkspaceHandle } from "../workspace/workspaceHandle";
import { zantroAiTerminalExtension } from "../packages/zantroAiTerminalExtension";
import { deferred } from "../testing/fakeShell";

// Decoding needs a real canvas (checked in chromium); here a file's
// preparation is a promise the test settles, calling the panel's cancel check.
const pending: { file: File; cancel: () => void; done: ReturnType<typeof deferred<unknown>> }[] = [];
vi.mock("./terminalImages", async (original) => ({
  ...(await original<typeof import("./terminalImages")>()),
  prepareScreenshot: (file: File, cancel: () => void) => {
    const done = deferred<unknown>();
    pending.push({ file, cancel, done });
    return done.promise;
  },
}));
const { ZantroAiTerminal } = await import("./ZantroAiTerminal");

const undo: (() => void)[] = [];
afterEach(() => {
  cleanup();
  pending.length = 0;
  undo.splice(0).reverse().forEach((restore) => restore());
});

function connect() {
  const state = {
    active: "openai" as Provider,
    connections: {
      openai: { model: "gpt-x", apiKey: null, localPort: null },
      local: { model: "llama", apiKey: null, localPort: 8080 },
    } as Record<string, ModelConnection>,
  };
  const listeners = new Set<() => void>();
  undo.push(
    configureAgentServices({
      connections: () => state.connections,
      activeProvider: () => state.active,
      activeConnection: () => state.connections[state.active],
      selectProvider(provider) {
        state.active = provider;
        listeners.forEach((listener) => listener());
      },
      subscribe: (listener) => (listeners.add(listener), () => listeners.delete(listener)),
    }),
  );
}
const workspace = { availableToolNames: () => [] } as unknown as WorkspaceHandle;
const png = (name: string) => new File([new Uint8Array([137, 80, 78, 71])], name, { type: "image/png" });
const shot = (name: string) => ({ id: name, name, imageUrl: "data:image/png;base64,AAAA", width: 4, height: 3 });
const choose = (...files: File[]) =>
  fireEvent.change(document.querySelector('input[type="file"]')!, { target: { files } });

describe("terminal screenshots", () => {
  it("adds a batch only when all files are prepared and refuses a fourth screenshot", async () => {
    connect();
    render(<ZantroAiTerminal workspace={workspace} extension={zantroAiTerminalExtension} />);
    choose(png("a.png"), png("b.png"));
    await waitFor(() => expect(pending).toHaveLength(1));
    expect(screen.getByText("Preparing screenshots…")).toBeTruthy();
    choose(png("c.png"));
    expect(await screen.findByRole("alert")).toHaveProperty("textContent", "Wait for the current screenshots to finish loading.");
    await act(async () => pending[0].done.resolve(shot("a.png")));
    await waitFor(() => expect(pending).toHaveLength(2));
    await act(async () => pending[1].done.resolve(shot("b.png")));
    expect(await screen.findByText("a.png · 4 × 3")).toBeTruthy();
    choose(png("c.png"), png("d.png"));
    expect(await screen.findByText("Attach up to 3 screenshots.")).toBeTruthy();
    expect(screen.getAllByRole("button", { name: /^Remove screenshot/ })).toHaveLength(2);
  });

  it("switching the model while screenshots load stops the batch silently and clears the attachments", async () => {
    connect();
    render(<ZantroAiTerminal workspace={workspace} extension={zantroAiTerminalExtension} />);
    choose(png("a.png"));
    await waitFor(() => expect(pending).toHaveLength(1));
    fireEvent.change(screen.getByRole("combobox"), { target: { value: "local" } });
    expect(() => pending[0].cancel()).toThrow("Screenshot loading cancelled.");
    await act(async () => pending[0].done.reject(new Error("Screenshot loading cancelled.")));
    expect(screen.queryByText("Preparing screenshots…")).toBeNull();
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.queryByText(/a\.png ·/)).toBeNull();
  });
});
