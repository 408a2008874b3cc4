// The formula form of the floating Counter: a new formula, or the one loaded
// through "Edit". Saving checks the name and every equality value.
import { useState } from "react";
import {
  assetFieldLabels,
  isTransactionField,
  summableFieldLabels,
  transactionFieldLabels,
  type ConditionMatch,
  type CounterFormula,
  type SummableField,
} from "./counterData";
import { counterCurrencies, type CounterCurrency } from "./counterMoney";

export const formulaIncomplete = "Enter a name and a value for each equality condition.";
const maxLabel = 48;

export function emptyFormula(): CounterFormula {
  return { id: "", label: "", source: "assets", operation: "count", field: "postage", currency: "USD", conditions: [] };
}

const matchLabels: Record<ConditionMatch, string> = { equals: "Is", present: "Is set", empty: "Is empty" };

export function CounterFormulaForm(props: {
  editing: CounterFormula | null;
  onSave(formula: CounterFormula): void;
  onDelete(id: string): void;
  onCancel(): void;
}) {
  const [draft, setDraft] = useState<CounterFormula>(() => props.editing ?? emptyFormula());
  const [problem, setProblem] = useState<string | null>(null);
  const set = (change: Partial<CounterFormula>) => setDraft((before) => ({ ...before, ...change }));
  const fields = { ...assetFieldLabels, ...(draft.source === "transactions" ? transactionFieldLabels : {}) };
  const sumFields: SummableField[] = draft.source === "assets" ? ["postage", "slots", "plannedPrice"] : ["amount"];
  const money = draft.field === "plannedPrice" || draft.field === "amount";

  const save = () => {
    const label = draft.label.trim();
    if (label === "" || draft.conditions.some((c) => c.match === "equals" && c.value.trim() === "")) {
      setProblem(formulaIncomplete);
      return;
    }
    setProblem(null);
    props.onSave({ ...draft, label });
  };

  return (
    <form className="zantro-counter-form" onSubmit={(event) => event.preventDefault()}>
      <h4>{props.editing ? "Edit Formula" : "New Formula"}</h4>
      <label>
        Counter Name
        <input required maxLength={maxLabel} value={draft.label} onChange={(e) => set({ label: e.target.value })} />
      </label>
      <label>
        Source
        <select
          value={draft.source}
          onChange={(e) => {
            const source = e.target.value as CounterFormula["source"];
            set({
              source,
              field: source === "assets" ? "postage" : "amount",
              conditions: source === "assets" ? draft.conditions.filter((c) => !isTransactionField(c.field)) : draft.conditions,
            });
          }}
        >
          <option value="assets">Assets</option>
          <option value="transactions">Transactions</option>
        </select>
      </label>
      <label>
        Operation
        <select value={draft.operation} onChange={(e) => set({ operation: e.target.value as CounterFormula["operation"] })}>
          <option value="count">Count</option>
          <option value="sum">Sum</option>
        </select>
      </label>
      {draft.operation === "sum" && (
        <label>
          Sum Field
          <select value={draft.field} onChange={(e) => set({ field: e.target.value as SummableField })}>
            {sumFields.map((field) => (
              <option key={field} value={field}>
                {summableFieldLabels[field]}
              </option>
            ))}
          </select>
        </label>
      )}
      {draft.operation === "sum" && money && (
        <label>
          Sum Currency
          <select value={draft.currency} onChange={(e) => set({ currency: e.target.value as CounterCurrency })}>
            {counterCurrencies.map((code) => (
              <option key={code}>{code}</option>
            ))}
          </select>
        </label>
      )}
      <fieldset>
        <legend>Match all conditions</legend>
        {draft.conditions.map((condition, index) => {
          const change = (next: Partial<typeof condition>) =>
            set({ conditions: draft.conditions.map((c, i) => (i === index ? { ...c, ...next } : c)) });
          return (
            <div key={index} className="zantro-counter-condition">
              <select aria-label="Field" value={condition.field} onChange={(e) => change({ field: e.target.value, value: "" })}>
                {Object.entries(fields).map(([key, label]) => (
                  <option key={key} value={key}>
                    {label}
                  </option>
                ))}
              </select>
              <select aria-label="Comparison" value={condition.match} onChange={(e) => change({ match: e.target.value as ConditionMatch })}>
                {Object.entries(matchLabels).map(([key, label]) => (
                  <option key={key} value={key}>
                    {label}
                  </option>
                ))}
              </select>
              {condition.match === "equals" &&
                (condition.field === "badge" ? (
                  <select aria-label="Value" value={condition.value} onChange={(e) => change({ value: e.target.value })}>
                    <option value="">Choose a badge</option>
                    <option value="sold">SOLD</option>
                    <option value="none">No badge</option>
                  </select>
                ) : (
                  <input aria-label="Value" value={condition.value} onChange={(e) => change({ value: e.target.value })} />
                ))}
              <button type="button" onClick={() => set({ conditions: draft.conditions.filter((_, i) => i !== index) })}>
                Remove Condition
              </button>
            </div>
          );
        })}
        <button
          type="button"
          onClick={() =>
            set({
              conditions: [
                ...draft.conditions,
                { field: draft.source === "assets" ? "state" : "badge", match: "equals", value: "" },
              ],
            })
          }
        >
          Add Condition
        </button>
      </fieldset>
      {problem && <p role="alert">{problem}</p>}
      <button type="button" onClick={save}>
        Save Formula
      </button>
      {props.editing && (
        <>
          <button type="button" onClick={props.onCancel}>
            Cancel Edit
          </button>
          <button type="button" onClick={() => props.onDelete(draft.id)}>
            Delete Formula
          </button>
        </>
      )}
    </form>
  );
}
