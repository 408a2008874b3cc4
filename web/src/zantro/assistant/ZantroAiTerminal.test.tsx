import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { configureAgentServices, type AgentToolEntry, type ModelConnection, type Provider } from "./agentServices";
import type { WorkspaceHandle } from "../workspace/workspaceHandle";
import { zantroAiTerminalExtension } from "../packages/zantroAiTerminalExtension";
import { installFakeShell, removeFakeShell } from "../testing/fakeShell";
import { ZantroAiTerminal } from "./ZantroAiTerminal";

const registry: AgentToolEntry[] = [
  { id: "file_box.list", name: "file_box_list", label: "List File Box", access: "read" },
  { id: "workspace.tools.visibility", name: "workspace_set_tool_visibility", label: "Show or hide tools", access: "write" },
];
const undo: (() => void)[] = [];
afterEach(() => {
  cleanup();
  undo.splice(0).reverse().forEach((restore) => restore());
  removeFakeShell();
});

function connect(connections: Partial<Record<Provider, ModelConnection>>, active: Provider | null, grants: string[] = []) {
  undo.push(
    configureAgentServices({
      registry: () => registry,
      connections: () => connections,
      activeProvider: () => active,
      activeConnection: () => (active ? connections[active] ?? null : null),
      hasToolGrant: (id, access, connection) => connection === (active && connections[active]) && grants.includes(`${id}:${access}`),
    }),
  );
}
const workspace = { availableToolNames: () => registry.map((entry) => entry.name) } as unknown as WorkspaceHandle;

describe("ZantroAiTerminal", () => {
  it("without a connection shows the hint and cannot send", () => {
    connect({}, null);
    render(<ZantroAiTerminal workspace={workspace} extension={zantroAiTerminalExtension} />);
    expect(screen.getByText("Connect a model in Settings → AI API (External Model) to start.")).toBeTruthy();
    expect(screen.getByRole("option", { name: "No connected model" })).toBeTruthy();
    expect((screen.getByRole("button", { name: "Send" }) as HTMLButtonElement).disabled).toBe(true);
  });

  it("guidance mode for Claude: its note, no tools line, no attach button", () => {
    connect({ claude: { model: "claude-x", apiKey: null, localPort: null } }, "claude");
    render(<ZantroAiTerminal workspace={workspace} extension={zantroAiTerminalExtension} />);
    expect(screen.getByText("Zantro guidance mode.")).toBeTruthy();
    expect(screen.queryByText(/Zantro tools:/)).toBeNull();
    expect(screen.queryByRole("button", { name: "Attach screenshot" })).toBeNull();
    expect(screen.getByRole("option", { name: "Claude · claude-x" })).toBeTruthy();
  });

  it("agent mode: tools line, billing note, the answer as text and the token line", async () => {
    const openai = { model: "gpt-x", apiKey: null, localPort: null };
    connect({ openai, local: { model: "llama", apiKey: null, localPort: 8080 } }, "openai", ["file_box.list:read"]);
    installFakeShell({
      zantro_ai_tool_step: () => ({
        output: [{ type: "message" }],
        text: "<img src=x onerror=alert(1)>Done",
        usage: { inputTokens: 1200, outputTokens: 30, cachedTokens: 0, reasoningTokens: 12, totalTokens: 1230 },
      }),
    });
    const { container } = render(<ZantroAiTerminal workspace={workspace} extension={zantroAiTerminalExtension} />);
    expect(screen.getByText(/Zantro tools: 1 of 2 tools enabled\./)).toBeTruthy();
    expect(screen.getByText("Uses your OpenAI API key. API usage is billed by OpenAI.")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Attach screenshot" })).toBeTruthy();
    expect(screen.getAllByRole("option").map((option) => option.textContent)).toEqual(["OpenAI · gpt-x", "Local LLM · llama"]);
    fireEvent.change(screen.getByRole("textbox", { name: "Ask Zantro AI" }), { target: { value: "hello" } });
    fireEvent.click(screen.getByRole("button", { name: "Send" }));
    await waitFor(() => expect(screen.getByText("<img src=x onerror=alert(1)>Done")).toBeTruthy());
    expect(container.querySelector("img")).toBeNull();
    expect(screen.getByText(`Reported tokens: ${(1230).toLocaleString()} · In ${(1200).toLocaleString()} · Out 30 · API calls 1 · Reasoning 12`)).toBeTruthy();
  });

  it("docked hides the notes; a compact zone shows only the status block", () => {
    connect({ claude: { model: "claude-x", apiKey: null, localPort: null } }, "claude");
    const { rerender } = render(<ZantroAiTerminal workspace={workspace} docked />);
    expect(screen.queryByText("Zantro guidance mode.")).toBeNull();
    rerender(<ZantroAiTerminal workspace={workspace} compact />);
    expect(screen.getByRole("region", { name: "AI Terminal status" }).textContent).toBe("AI Terminal: ReadyModel: claude-x");
  });
});
