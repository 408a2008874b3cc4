// The Data Gateway: which part of the project the Counter and the
// assistant's data tools look at. The selection itself lives in the dock;
// this module turns a selected id into its label, items, availability and
// key, and runs the gateway's counter tools on it.
import { getProjectScopeIdentity } from "../projectScopeIdentity";
import type { ProjectState } from "../projectDocument";
import type { CounterFormula } from "../counter/counterData";
import {
  canvasScopeId,
  checkDataVisa,
  listDataScopes,
  scopedCounterEvaluator,
  unavailableScopeLabel,
  workspaceScopeId,
  type DataScope,
} from "./zantroAssetQuery";

export { checkDataVisa, listDataScopes, unavailableScopeLabel, visaRefused } from "./zantroAssetQuery";
export type { DataScope, DataVisa } from "./zantroAssetQuery";

/** Counts over a scope, as the Counter shows them; refuses formulas the scope's visa does not allow. */
export const scopedCounterQuery = scopedCounterEvaluator;

export const toolUnavailable = "This tool is unavailable.";
export const scopeBlocked = "DATA_SCOPE_BLOCKED: The selected Data Gateway scope changed or is unavailable.";

export interface ScopeSelection {
  scopeId: string;
  label: string;
  /** null for the whole workspace; empty for a scope that no longer exists. */
  assetIds: string[] | null;
  available: boolean;
}

/** What a selected scope id means in the current project. */
export function resolveScope(
  scopeId: string,
  scopes: readonly DataScope[],
  canvasSelection: readonly string[],
): ScopeSelection {
  if (scopeId === workspaceScopeId) return { scopeId, label: "Workspace", assetIds: null, available: true };
  if (scopeId === canvasScopeId) {
    return { scopeId, label: "Canvas Selection", assetIds: [...canvasSelection], available: true };
  }
  const scope = scopes.find((entry) => entry.id === scopeId);
  if (!scope) return { scopeId, label: unavailableScopeLabel, assetIds: [], available: false };
  return { scopeId, label: scope.label, assetIds: [...scope.assetIds], available: true };
}

/** Project scope id, scope id and, for the canvas, the sorted selection: equal only for the same view of data. */
export function dataScopeKey(scopeId: string, canvasSelection: readonly string[]): string {
  const key = `${getProjectScopeIdentity()}:${scopeId}`;
  return scopeId === canvasScopeId ? `${key}:${[...canvasSelection].sort().join(",")}` : key;
}

/** The fixed scopes, then every derived scope, as {id, label}. */
export function scopeChoices(scopes: readonly DataScope[]): { id: string; label: string }[] {
  return [
    { id: workspaceScopeId, label: "Workspace" },
    { id: canvasScopeId, label: "Canvas Selection" },
    ...scopes.map((scope) => ({ id: scope.id, label: scope.label })),
  ];
}

// Longer labels are cut to a head, "…" and a tail so the panel's list stays narrow.
const longLabel = 24;
const labelHead = 16;
const labelTail = 7;

export function shortenScopeLabel(label: string): string {
  const points = [...label];
  if (points.length <= longLabel) return label;
  return `${points.slice(0, labelHead).join("")}…${points.slice(-labelTail).join("")}`;
}

function countFormula(id: string, conditions: CounterFormula["conditions"]): CounterFormula {
  return { id, label: id, source: "assets", operation: "count", field: "postage", currency: "USD", conditions };
}

/** The two counter tools of the Tool Gateway, each a fixed formula on the current scope. */
export const gatewayCounterTools: Readonly<Record<string, CounterFormula>> = {
  "counter.count_assets": countFormula("counter.count_assets", []),
  "counter.count_collection_items": countFormula("counter.count_collection_items", [
    { field: "collection", match: "present", value: "" },
  ]),
};
