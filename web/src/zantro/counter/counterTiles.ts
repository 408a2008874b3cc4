// The Counter's tiles in order: floor value, built-in counters, the user's
// formulas and, in the whole workspace only, the document's own totals.
import type { ProjectState } from "../projectDocument";
import { builtInFormulas, noValue, unavailableValue, type CounterFormula } from "./counterData";
import type { CounterStoreName } from "./counterStores";
import { groupDigits } from "./counterMoney";

export interface CounterTile {
  id: string;
  label: string;
  value: string;
  detail?: string;
  formula?: CounterFormula;
}

/** "Pending" until a store answers; a failure keeps its text. */
export type StoreOutcome = "pending" | "open" | { error: string };

/** The stores a formula needs before it can be computed. */
export function storesNeeded(formula: CounterFormula): Set<CounterStoreName> {
  const needs = new Set<CounterStoreName>();
  if (formula.source === "transactions") needs.add("Transactions");
  const fields = formula.conditions.map((condition) => condition.field);
  if (formula.operation === "sum") fields.push(formula.field);
  for (const field of fields) {
    if (field === "state" || field === "draft") needs.add("Asset statuses");
    if (field === "categories") needs.add("Categories");
    if (field === "plannedPrice" || field === "currency" || field === "royalty") needs.add("Personal records");
  }
  return needs;
}

export function formulaTileValue(
  formula: CounterFormula,
  outcomes: Record<CounterStoreName, StoreOutcome>,
  evaluate: (formula: CounterFormula) => string,
): string {
  const needs = storesNeeded(formula);
  if (needs.size > 0) {
    const all = Object.values(outcomes);
    if (all.some((outcome) => outcome === "pending")) return noValue;
    if ([...needs].some((name) => outcomes[name] !== "open")) return noValue;
  }
  try {
    return evaluate(formula);
  } catch {
    return unavailableValue;
  }
}

export function workspaceTiles(state: ProjectState): CounterTile[] {
  const notes = Object.values(state.notes).filter((note) => typeof note === "string" && note.trim() !== "").length;
  return [
    { id: "drafts", label: "Drafts", value: groupDigits(Object.keys(state.drafts).length) },
    { id: "wallets", label: "Wallets", value: groupDigits(state.sources.length) },
    { id: "folders", label: "Folders", value: groupDigits(state.explorer.folders.length) },
    { id: "canvases", label: "Canvases", value: groupDigits(state.canvas.canvases.length) },
    { id: "notes", label: "Notes", value: groupDigits(notes) },
  ];
}

export function counterTiles(options: {
  state: ProjectState;
  wholeWorkspace: boolean;
  floor: { value: string; coverage: string };
  formulas: readonly CounterFormula[];
  outcomes: Record<CounterStoreName, StoreOutcome>;
  evaluate: (formula: CounterFormula) => string;
}): CounterTile[] {
  const tiles: CounterTile[] = [
    { id: "floor-value", label: "Floor Value", value: options.floor.value, detail: options.floor.coverage },
  ];
  for (const formula of [...builtInFormulas, ...options.formulas]) {
    tiles.push({ id: formula.id, label: formula.label, value: formulaTileValue(formula, options.outcomes, options.evaluate), formula });
  }
  if (options.wholeWorkspace) tiles.push(...workspaceTiles(options.state));
  return tiles;
}
