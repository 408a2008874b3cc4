// The Data Gateway panel: which scope the Counter and the assistant's data
// tools look at. Choosing an option selects that scope at once.
import type { DataScope, ScopeGroup } from "./zantroAssetQuery";
import { shortenScopeLabel } from "./zantroDataGateway";

export interface ZantroDataGatewayPanelProps {
  scope: string;
  scopes: readonly DataScope[];
  onScopeChange(scopeId: string): void;
}

const groups: readonly ScopeGroup[] = ["Wallets", "Folders", "Collections"];

export function ZantroDataGatewayPanel({ scope, scopes, onScopeChange }: ZantroDataGatewayPanelProps) {
  const selected = scopes.find((entry) => entry.id === scope);
  const fixed = scope === "workspace" || scope === "canvas";
  return (
    <section className="zantro-data-gateway" aria-label="Data Gateway">
      <label>
        Tool
        <select value="counter" onChange={() => {}}>
          <option value="counter">Counter</option>
        </select>
      </label>
      <label>
        Data Scope
        <select value={scope} title={selected?.label} onChange={(event) => onScopeChange(event.target.value)}>
          <option value="workspace">Workspace</option>
          <option value="canvas">Canvas Selection</option>
          {groups.map((group) => {
            const members = scopes.filter((entry) => entry.group === group);
            if (members.length === 0) return null;
            return (
              <optgroup key={group} label={group}>
                {members.map((entry) => (
                  <option key={entry.id} value={entry.id}>
                    {shortenScopeLabel(entry.label)}
                  </option>
                ))}
              </optgroup>
            );
          })}
          {!fixed && !selected && (
            <option value={scope} disabled>
              Unavailable scope
            </option>
          )}
        </select>
      </label>
    </section>
  );
}
