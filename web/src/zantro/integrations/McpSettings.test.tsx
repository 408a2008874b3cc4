import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { deferred, installFakeShell, removeFakeShell, type FakeShell } from "../testing/fakeShell";
import type { McpServerRecord, McpServerView } from "./mcpDraft";
import { firstPageText, hostTooOld, McpSettings, operationFailed, removedText, savedText, toolsLoadedText } from "./McpSettings";

// A back end that keeps records the way the store does: null keeps a secret,
// an empty value clears it.
function storeBackEnd(shell: FakeShell, initial: McpServerRecord[] = []) {
  const records = new Map(initial.map((record) => [record.id, record]));
  const view = ({ token, env, ...rest }: McpServerRecord): McpServerView => ({
    ...rest,
    tokenSaved: Boolean(token),
    environmentSaved: env !== null && Object.keys(env).length > 0,
  });
  shell
    .on("zantro_mcp_servers", () => ({ servers: [...records.values()].sort((a, b) => (a.id < b.id ? -1 : 1)).map(view) }))
    .on("zantro_mcp_save_server", ({ server }) => {
      const incoming = server as McpServerRecord;
      const stored = records.get(incoming.id);
      const record = { ...incoming, token: incoming.token ?? stored?.token ?? null, env: incoming.env ?? stored?.env ?? null };
      records.set(record.id, record);
      return view(record);
    })
    .on("zantro_mcp_delete_server", ({ id }) => {
      records.delete(id as string);
      return null;
    });
  return records;
}

const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
const type = (label: string, value: string) => fireEvent.change(field(label), { target: { value } });
const click = (name: string) => fireEvent.click(screen.getByRole("button", { name }));
const toolBox = (name: string) => screen.getByRole("checkbox", { name: new RegExp(`^${name}( |$)`) }) as HTMLInputElement;
const status = () => screen.queryByRole("status")?.textContent ?? "";
const saves = (shell: FakeShell) => shell.callsOf("zantro_mcp_save_server").map((call) => call.args.server);

const record = (id: string, change: Partial<McpServerRecord> = {}): McpServerRecord => ({
  id,
  name: id.toUpperCase(),
  enabled: true,
  transport: "http",
  url: `https://${id}.example.com/mcp`,
  command: "",
  args: [],
  allowedTools: ["search"],
  token: null,
  env: null,
  ...change,
});

let shell: FakeShell;

beforeEach(() => {
  shell = installFakeShell();
});

afterEach(() => {
  cleanup();
  removeFakeShell();
});

async function open() {
  render(<McpSettings />);
  await waitFor(() => expect(shell.callsOf("zantro_mcp_servers").length).toBe(1));
}

describe("MCP connections", () => {
  it("shows only the host sentence when the first list load fails", async () => {
    shell.on("zantro_mcp_servers", () => {
      throw "Too many configured MCP servers.";
    });
    await open();
    await waitFor(() => expect(status()).toBe(hostTooOld));
    expect(screen.getAllByRole("option").map((option) => option.textContent)).toEqual(["New server", "Streamable HTTP", "Local stdio"]);
  });

  it("saves a new server with hidden stdio fields, cleaned allowlist and no token text left behind", async () => {
    storeBackEnd(shell, [record("off", { enabled: false })]);
    await open();
    await waitFor(() => expect(screen.getByRole("option", { name: "OFF (disabled)" })).toBeTruthy());
    type("Server ID", "docs");
    type("Name", " Docs ");
    fireEvent.click(field("Enabled"));
    type("Transport", "stdio");
    type("Arguments (JSON array)", '["--root","/srv"]');
    type("Transport", "http");
    type("MCP URL", "http://127.0.0.1:9000/mcp");
    type("Bearer token", "tok");
    type("Allowed tool names (one per line)", " search \nsearch\n\nfetch");
    click("Save");
    await waitFor(() => expect(status()).toBe(savedText));
    expect(saves(shell)).toEqual([
      {
        id: "docs",
        name: " Docs ",
        enabled: true,
        transport: "http",
        url: "http://127.0.0.1:9000/mcp",
        command: "",
        args: ["--root", "/srv"],
        allowedTools: ["search", "fetch"],
        token: "tok",
        env: null,
      },
    ]);
    expect(field("Bearer token").value).toBe("");
    expect(field("Bearer token").placeholder).toBe("Saved; leave empty to keep");
    expect(field("Allowed tool names (one per line)").value).toBe("search\nfetch");
    expect((screen.getByLabelText("Server") as HTMLSelectElement).value).toBe("docs");
    expect(shell.callsOf("zantro_mcp_servers").length).toBe(2);

    // Saving again with empty fields sends null, which keeps the token.
    click("Save");
    await waitFor(() => expect(saves(shell).length).toBe(2));
    expect(saves(shell)[1]).toMatchObject({ token: null, env: null });
    await waitFor(() => expect(field("Bearer token").placeholder).toBe("Saved; leave empty to keep"));
  });

  it.each([
    ["arguments that are no string array", { "Arguments (JSON array)": '["a", 1]' }, "Arguments must be a JSON string array."],
    ["an environment with a number", { "Environment (JSON object)": '{"A":1}' }, "Environment must be a JSON object of string values."],
  ])("keeps the draft and sends nothing for %s", async (_what, edits, text) => {
    storeBackEnd(shell);
    await open();
    type("Server ID", "files");
    type("Transport", "stdio");
    for (const [label, value] of Object.entries(edits)) type(label, value);
    click("Save");
    await waitFor(() => expect(status()).toBe(text));
    expect(saves(shell)).toEqual([]);
    expect(field("Server ID").value).toBe("files");
    expect(field(Object.keys(edits)[0]).value).toBe(Object.values(edits)[0]);
  });

  it("discovers tools from the saved configuration and ticks exact names", async () => {
    storeBackEnd(shell, [record("docs", { allowedTools: ["search", " fetch "] })]);
    shell.on("zantro_ai_package_call", () => ({
      tools: [{ name: "search", description: "Find pages" }, { name: "fetch" }],
      nextCursor: "2",
    }));
    await open();
    await waitFor(() => expect(screen.getByRole("option", { name: "DOCS" })).toBeTruthy());
    type("Server", "docs");
    click("Discover tools");
    await waitFor(() => expect(status()).toBe(firstPageText));
    expect(shell.callsOf("zantro_ai_package_call")[0].args).toEqual({
      action: "mcp.read",
      input: { action: "tools", serverId: "docs", cursor: null },
    });
    expect(toolBox("search").checked).toBe(true);
    expect(screen.getByText("Find pages").tagName).toBe("SMALL");
    expect(toolBox("fetch").checked).toBe(false);
    fireEvent.click(toolBox("fetch"));
    expect(field("Allowed tool names (one per line)").value).toBe("search\n fetch \nfetch");
    fireEvent.click(toolBox("search"));
    expect(field("Allowed tool names (one per line)").value).toBe(" fetch \nfetch");

    shell.on("zantro_ai_package_call", () => ({ tools: [], nextCursor: null }));
    click("Discover tools");
    await waitFor(() => expect(status()).toBe(toolsLoadedText));
  });

  it("saves a renamed id as a second server without the first one's secrets", async () => {
    const records = storeBackEnd(shell, [record("docs", { token: "tok" })]);
    await open();
    await waitFor(() => expect(screen.getByRole("option", { name: "DOCS" })).toBeTruthy());
    type("Server", "docs");
    expect(field("Bearer token").placeholder).toBe("Saved; leave empty to keep");
    type("Server ID", "docs-2");
    click("Save");
    await waitFor(() => expect(status()).toBe(savedText));
    expect(saves(shell)[0]).toMatchObject({ id: "docs-2", token: null });
    expect([...records.keys()].sort()).toEqual(["docs", "docs-2"]);
    expect(field("Bearer token").placeholder).toBe("Optional");
  });

  it("asks the worker about a typed id that was never saved and shows its answer", async () => {
    storeBackEnd(shell);
    shell.on("zantro_ai_package_call", () => {
      throw "MCP server is not configured.";
    });
    await open();
    type("Server ID", "typed");
    click("Discover tools");
    await waitFor(() => expect(status()).toBe("MCP server is not configured."));
    expect(shell.callsOf("zantro_ai_package_call")[0].args.input).toEqual({ action: "tools", serverId: "typed", cursor: null });
  });

  it("removes the selected connection and returns to a new server", async () => {
    const records = storeBackEnd(shell, [record("docs")]);
    await open();
    expect((screen.getByRole("button", { name: "Remove connection" }) as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole("button", { name: "Discover tools" }) as HTMLButtonElement).disabled).toBe(true);
    await waitFor(() => expect(screen.getByRole("option", { name: "DOCS" })).toBeTruthy());
    type("Server", "docs");
    click("Remove connection");
    await waitFor(() => expect(status()).toBe(removedText));
    expect(records.size).toBe(0);
    expect(field("Server ID").value).toBe("");
    expect(screen.queryByRole("option", { name: "DOCS" })).toBeNull();
  });

  it("runs one operation at a time and shows what the failure was", async () => {
    storeBackEnd(shell);
    const slow = deferred();
    shell.on("zantro_mcp_save_server", () => slow.promise);
    await open();
    type("Server ID", "docs");
    click("Save");
    await waitFor(() => expect((screen.getByRole("group") as HTMLFieldSetElement).disabled).toBe(true));
    click("Save");
    expect(saves(shell).length).toBe(1);
    slow.reject({ code: 7 });
    await waitFor(() => expect(status()).toBe(operationFailed));
    expect((screen.getByRole("group") as HTMLFieldSetElement).disabled).toBe(false);

    shell.on("zantro_mcp_save_server", () => {
      throw "At most 16 MCP servers can be configured.";
    });
    click("Save");
    await waitFor(() => expect(status()).toBe("At most 16 MCP servers can be configured."));
  });
});
