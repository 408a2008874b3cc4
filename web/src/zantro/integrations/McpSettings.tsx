// The "MCP connections" section of the AI settings' General page: the user
// adds, edits and removes MCP servers, discovers a server's tools and picks
// the exact names the assistant may call. Tokens and environments go to the
// back end and never come back; the fields only say whether one is saved.
import { useEffect, useRef, useState } from "react";
import { invoke } from "../invoke";
import {
  discoveredTools,
  hasMoreTools,
  isToolAllowed,
  newServerDraft,
  recordToSave,
  textsFor,
  toggleAllowedTool,
  type DiscoveredTool,
  type McpServerView,
  type McpTransport,
} from "./mcpDraft";
import { callMcpPackage } from "./mcpTools";
import "./McpSettings.css";

export const hostTooOld = "MCP requires the updated Zantro AI host.";
export const operationFailed = "MCP operation failed.";
export const savedText = "MCP server saved. No tool permissions were granted.";
export const removedText = "MCP connection removed.";
export const firstPageText = "First tool page shown. AI can paginate the remaining tools.";
export const toolsLoadedText = "Available tools loaded. Select exact names to allow, then Save.";
const savedPlaceholder = "Saved; leave empty to keep";

function failureText(failure: unknown): string {
  if (typeof failure === "string") return failure;
  if (failure instanceof Error) return failure.message;
  return operationFailed;
}

const listServers = async () => (await invoke<{ servers: McpServerView[] }>("zantro_mcp_servers")).servers;

export function McpSettings() {
  const [servers, setServers] = useState<McpServerView[]>([]);
  const [draft, setDraft] = useState<McpServerView>(newServerDraft);
  const [texts, setTexts] = useState(() => textsFor(newServerDraft()));
  const [tools, setTools] = useState<DiscoveredTool[]>([]);
  const [status, setStatus] = useState("");
  const [busy, setBusy] = useState(false);
  const running = useRef(false);

  useEffect(() => {
    let live = true;
    listServers().then(
      (list) => live && setServers(list),
      () => live && setStatus(hostTooOld),
    );
    return () => {
      live = false;
    };
  }, []);

  const select = (server: McpServerView) => {
    setDraft(server);
    setTexts(textsFor(server));
    setTools([]);
  };
  const edit = (change: Partial<McpServerView>) => setDraft((current) => ({ ...current, ...change }));
  const editText = (change: Partial<typeof texts>) => setTexts((current) => ({ ...current, ...change }));

  const run = async (operation: () => Promise<void>) => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    setStatus("");
    try {
      await operation();
    } catch (failure) {
      setStatus(failureText(failure));
    } finally {
      running.current = false;
      setBusy(false);
    }
  };

  const save = () =>
    run(async () => {
      const server = recordToSave(draft, texts);
      const stored = await invoke<McpServerView>("zantro_mcp_save_server", { server });
      select(stored);
      setServers(await listServers());
      setStatus(savedText);
    });

  const discover = () =>
    run(async () => {
      const result = await callMcpPackage("mcp.read", { action: "tools", serverId: draft.id, cursor: null });
      setTools(discoveredTools(result));
      setStatus(hasMoreTools((result as { nextCursor?: unknown } | null)?.nextCursor) ? firstPageText : toolsLoadedText);
    });

  const remove = () =>
    run(async () => {
      await invoke("zantro_mcp_delete_server", { id: draft.id });
      select(newServerDraft());
      setServers(await listServers());
      setStatus(removedText);
    });

  const listed = servers.some((server) => server.id === draft.id);

  return (
    <fieldset className="zantro-tool-gateway zantro-mcp-settings" disabled={busy}>
      <legend>MCP connections</legend>
      <p>
        Connect external tool servers. Only you can configure connections and allow individual tools. Every external
        tool call also requires Use MCP Tools in Permissions.
      </p>
      <label>
        Server
        <select
          value={draft.id}
          onChange={(event) => select(servers.find((server) => server.id === event.target.value) ?? newServerDraft())}
        >
          <option value="">New server</option>
          {servers.map((server) => (
            <option key={server.id} value={server.id}>
              {server.enabled ? server.name : `${server.name} (disabled)`}
            </option>
          ))}
        </select>
      </label>
      <label>
        Server ID
        <input type="text" value={draft.id} onChange={(event) => edit({ id: event.target.value })} />
      </label>
      <label>
        Name
        <input type="text" value={draft.name} onChange={(event) => edit({ name: event.target.value })} />
      </label>
      <label className="zantro-mcp-check">
        <input type="checkbox" checked={draft.enabled} onChange={(event) => edit({ enabled: event.target.checked })} />
        Enabled
      </label>
      <label>
        Transport
        <select value={draft.transport} onChange={(event) => edit({ transport: event.target.value as McpTransport })}>
          <option value="http">Streamable HTTP</option>
          <option value="stdio">Local stdio</option>
        </select>
      </label>
      {draft.transport === "http" ? (
        <>
          <label>
            MCP URL
            <input type="text" value={draft.url} onChange={(event) => edit({ url: event.target.value })} />
          </label>
          <label>
            Bearer token
            <input
              type="password"
              autoComplete="off"
              value={texts.tokenText}
              placeholder={draft.tokenSaved ? savedPlaceholder : "Optional"}
              onChange={(event) => editText({ tokenText: event.target.value })}
            />
          </label>
        </>
      ) : (
        <>
          <label>
            Executable
            <input type="text" value={draft.command} onChange={(event) => edit({ command: event.target.value })} />
          </label>
          <label>
            Arguments (JSON array)
            <textarea value={texts.argumentsText} onChange={(event) => editText({ argumentsText: event.target.value })} />
          </label>
          <label>
            Environment (JSON object)
            <textarea
              value={texts.environmentText}
              placeholder={draft.environmentSaved ? savedPlaceholder : "Optional"}
              onChange={(event) => editText({ environmentText: event.target.value })}
            />
          </label>
        </>
      )}
      <label>
        Allowed tool names (one per line)
        <textarea value={texts.allowedToolsText} onChange={(event) => editText({ allowedToolsText: event.target.value })} />
      </label>
      <div className="zantro-mcp-actions">
        <button type="button" onClick={save}>
          Save
        </button>
        <button type="button" onClick={discover} disabled={draft.id === ""}>
          Discover tools
        </button>
        <button type="button" onClick={remove} disabled={!listed}>
          Remove connection
        </button>
      </div>
      {tools.length > 0 && (
        <div className="zantro-mcp-tools">
          {tools.map((tool) => (
            <label key={tool.name} className="zantro-mcp-check">
              <input
                type="checkbox"
                checked={isToolAllowed(texts.allowedToolsText, tool.name)}
                onChange={(event) =>
                  editText({ allowedToolsText: toggleAllowedTool(texts.allowedToolsText, tool.name, event.target.checked) })
                }
              />
              {tool.name}
              {tool.description && <> <small>{tool.description}</small></>}
            </label>
          ))}
        </div>
      )}
      {status && <p role="status">{status}</p>}
    </fieldset>
  );
}
