// The Permissions page: the user's only way to grant or revoke the
// assistant's tools for the active model connection. Changes act at once;
// Apply stores them for this provider and model across restarts.
import { useEffect, useReducer, useRef, useState, type ChangeEvent } from "react";
import { useActiveConnection } from "./aiSettingsStore";
import { intervalLabel, savePermissionProfile, scheduleIntervals, type ToolAccess } from "./permissionProfiles";
import { scheduledGrant, setScheduledGrant } from "./zantroScheduledPermissions";
import type { RegisteredTool, ToolGateway } from "./zantroToolGateway";
import { toolPermissionsChangedEvent } from "./zantroToolPermissions";

export const permissionsNote =
  "Control access to the tools registered in Zantro. Changes take effect immediately. Apply saves Read, Write and Scheduled permissions for this provider and model across restarts. Uncheck a permission to revoke it. Scheduled also requires Read or Write; its interval is the fastest allowed recurrence. Ask AI to create the specific task.";

const accesses: readonly ToolAccess[] = ["read", "write"];
const defaultScheduleHours = 24;

const messageOf = (failure: unknown, fallback: string) =>
  failure instanceof Error && failure.message ? failure.message : typeof failure === "string" && failure ? failure : fallback;

type Message = { text: string; error: boolean } | null;

function AllBox({ access, rows, gateway, connected, report }: {
  access: ToolAccess;
  rows: RegisteredTool[];
  gateway: ToolGateway;
  connected: boolean;
  report(message: Message): void;
}) {
  const box = useRef<HTMLInputElement>(null);
  const eligible = rows.filter((row) => row.available && row.access === access);
  const granted = eligible.filter((row) => gateway.hasPermission(row.id, access)).length;
  const checked = eligible.length > 0 && granted === eligible.length;
  const mixed = granted > 0 && !checked;
  useEffect(() => {
    if (box.current) box.current.indeterminate = mixed;
  });
  const change = (event: ChangeEvent<HTMLInputElement>) => {
    const grant = event.target.checked;
    report(null);
    // In table order; the first refusal stops the rest.
    for (const row of eligible) {
      try {
        gateway.setPermission(row.id, access, grant);
      } catch (failure) {
        report({ text: messageOf(failure, "Permission update failed."), error: true });
        return;
      }
    }
  };
  return (
    <input
      ref={box}
      type="checkbox"
      aria-label={`All ${access} permissions`}
      aria-checked={mixed ? "mixed" : checked}
      checked={checked}
      disabled={!connected || eligible.length === 0}
      onChange={change}
    />
  );
}

export function ZantroAiPermissionsSettings({ gateway, scopeLabel }: { gateway: ToolGateway; scopeLabel: string }) {
  const connection = useActiveConnection();
  const connected = connection !== null;
  const [, redraw] = useReducer((count: number) => count + 1, 0);
  const [message, setMessage] = useState<Message>(null);

  useEffect(() => {
    window.addEventListener(toolPermissionsChangedEvent, redraw);
    return () => window.removeEventListener(toolPermissionsChangedEvent, redraw);
  }, []);

  const rows = gateway.listRegisteredTools(true);

  const attempt = (action: () => void, fallback: string) => {
    setMessage(null);
    try {
      action();
    } catch (failure) {
      setMessage({ text: messageOf(failure, fallback), error: true });
    }
  };

  const apply = () => {
    try {
      savePermissionProfile();
      setMessage({ text: "Permissions saved for this provider and model.", error: false });
    } catch {
      setMessage({ text: "Could not save permissions locally.", error: true });
    }
  };

  return (
    <section className="zantro-ai-permissions" aria-label="AI permissions">
      <p>{permissionsNote}</p>
      <table className="zantro-ai-permissions-table" aria-label="Tool Permissions">
        <thead>
          <tr>
            <th title={`Data scope: ${scopeLabel}`}>Tool Permissions</th>
            {accesses.map((access) => (
              <th key={access}>
                <AllBox access={access} rows={rows} gateway={gateway} connected={connected} report={setMessage} />
              </th>
            ))}
            <th />
          </tr>
          <tr>
            <th>Capabilities</th>
            <th>Read</th>
            <th>Write</th>
            <th>Scheduled</th>
          </tr>
        </thead>
        <tbody>
          {rows.map((row) => {
            const hours = scheduledGrant(row.id);
            const schedulable = connected && row.available && !row.id.startsWith("scheduler.");
            return (
              <tr key={row.id} className="zantro-tool-gateway-row" title={row.description} data-tool-id={row.id}>
                <th scope="row">{row.label}</th>
                {accesses.map((access) => (
                  <td key={access}>
                    <input
                      type="checkbox"
                      aria-label={`${row.label} ${access}`}
                      disabled={!connected || !row.available || row.access !== access}
                      checked={connected && gateway.hasPermission(row.id, access)}
                      onChange={(event) =>
                        attempt(() => gateway.setPermission(row.id, access, event.target.checked), "Permission update failed.")
                      }
                    />
                  </td>
                ))}
                <td>
                  <input
                    type="checkbox"
                    aria-label={`${row.label} scheduled`}
                    disabled={!schedulable}
                    checked={hours !== null}
                    onChange={(event) =>
                      attempt(
                        () => setScheduledGrant(row.id, event.target.checked ? defaultScheduleHours : null),
                        "Schedule permission update failed.",
                      )
                    }
                  />
                  <select
                    aria-label={`${row.label} schedule interval`}
                    disabled={hours === null}
                    value={hours ?? defaultScheduleHours}
                    onChange={(event) =>
                      attempt(() => setScheduledGrant(row.id, Number(event.target.value)), "Schedule permission update failed.")
                    }
                  >
                    {scheduleIntervals.map((value) => (
                      <option key={value} value={value}>
                        {intervalLabel(value)}
                      </option>
                    ))}
                  </select>
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
      <button type="button" disabled={!connected} onClick={apply}>
        Apply
      </button>
      {message && <p role={message.error ? "alert" : "status"}>{message.text}</p>}
    </section>
  );
}
