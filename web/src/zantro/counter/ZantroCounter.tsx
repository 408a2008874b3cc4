// The Counter panel: totals over the selected data scope (floor value,
// built-in counters, the user's formulas) and, when floating, the choice of
// tiles and the formula form.
import { useCallback, useEffect, useMemo, useState } from "react";
import { useExchangeRates } from "../currency/ExchangeRateService";
import { scopedCounterEvaluator } from "../gateway/zantroAssetQuery";
import { collectionFloorLookup } from "../market/collectionFloor";
import { syncStateChangedEvent } from "../market/syncScheduler";
import type { ProjectState } from "../projectDocument";
import { CounterFormulaForm } from "./CounterFormulaForm";
import { readCounterSettings, writeCounterSettings, type CounterFormula, type CounterSettings } from "./counterData";
import { counterFloorValue } from "./counterFloorValue";
import {
  counterRecordEvents,
  counterStoreNames,
  counterStoreOpeners,
  currentCounterRecords,
  type CounterStoreName,
} from "./counterStores";
import { counterTiles, type StoreOutcome } from "./counterTiles";
import "./counter.css";

export interface ZantroCounterProps {
  project: ProjectState;
  /** null for the whole workspace. */
  assetIds: string[] | null;
  scopeLabel: string;
  docked: boolean;
}

const pendingOutcomes = (): Record<CounterStoreName, StoreOutcome> =>
  Object.fromEntries(counterStoreNames.map((name) => [name, "pending"])) as Record<CounterStoreName, StoreOutcome>;

function useCounterStores(): { outcomes: Record<CounterStoreName, StoreOutcome>; revision: number; retry(): void } {
  const [outcomes, setOutcomes] = useState(pendingOutcomes);
  const [revision, setRevision] = useState(0);
  const [attempt, setAttempt] = useState(0);
  useEffect(() => {
    let live = true;
    const bump = () => setRevision((value) => value + 1);
    for (const name of [...counterRecordEvents, "storage"]) window.addEventListener(name, bump);
    setOutcomes(pendingOutcomes());
    for (const name of counterStoreNames) {
      counterStoreOpeners[name]().then(
        () => live && setOutcomes((before) => ({ ...before, [name]: "open" })),
        (error: unknown) =>
          live && setOutcomes((before) => ({ ...before, [name]: { error: error instanceof Error ? error.message : String(error) } })),
      );
    }
    return () => {
      live = false;
      for (const name of [...counterRecordEvents, "storage"]) window.removeEventListener(name, bump);
    };
  }, [attempt]);
  return { outcomes, revision, retry: () => setAttempt((value) => value + 1) };
}

function useMarketRevision(): number {
  const [revision, setRevision] = useState(0);
  useEffect(() => {
    const bump = () => setRevision((value) => value + 1);
    window.addEventListener(syncStateChangedEvent, bump);
    return () => window.removeEventListener(syncStateChangedEvent, bump);
  }, []);
  return revision;
}

export function ZantroCounter({ project, assetIds, scopeLabel, docked }: ZantroCounterProps) {
  const [settings, setSettings] = useState<CounterSettings>(readCounterSettings);
  const [storageError, setStorageError] = useState<string | null>(null);
  const [editing, setEditing] = useState<CounterFormula | null>(null);
  const [formKey, setFormKey] = useState(0);
  const { outcomes, revision, retry } = useCounterStores();
  const marketRevision = useMarketRevision();
  const rates = useExchangeRates().rates;

  const floor = useMemo(
    () => counterFloorValue(project, assetIds, collectionFloorLookup(project), rates),
    // The market copy changes in place of a new document: its revision counts.
    [project, assetIds, rates, marketRevision],
  );
  const tiles = useMemo(() => {
    const evaluate = scopedCounterEvaluator(project, assetIds, currentCounterRecords());
    return counterTiles({ state: project, wholeWorkspace: assetIds === null, floor, formulas: settings.formulas, outcomes, evaluate });
  }, [project, assetIds, floor, settings.formulas, outcomes, revision]);

  const store = useCallback(
    (next: CounterSettings) => {
      try {
        writeCounterSettings(next);
        setSettings(next);
        setStorageError(null);
        return true;
      } catch (error) {
        setStorageError(error instanceof Error ? error.message : String(error));
        return false;
      }
    },
    [],
  );

  const active = tiles.filter((tile) => settings.active.includes(tile.id));
  const floorActive = settings.active.includes("floor-value");
  const failed = counterStoreNames.filter((name) => typeof outcomes[name] === "object");
  const resetForm = () => {
    setEditing(null);
    setFormKey((value) => value + 1);
  };

  return (
    <section className="zantro-counter" aria-label="Counter">
      <h4>Active counters</h4>
      {active.length === 0 ? (
        <p>No active counters</p>
      ) : (
        <div className="zantro-counter-grid">
          {active.map((tile) => (
            <div key={tile.id} className="zantro-counter-tile" title={[tile.label, tile.value, tile.detail].filter(Boolean).join(" · ")}>
              <span>{tile.label}</span> <b>{tile.value}</b>
            </div>
          ))}
        </div>
      )}
      {floorActive && <p className="zantro-counter-hint">{tiles[0].detail}</p>}
      {failed.length > 0 && (
        <div className="zantro-counter-failures">
          {failed.map((name) => (
            <p key={name} title={(outcomes[name] as { error: string }).error}>
              {name} unavailable
            </p>
          ))}
          <button type="button" onClick={retry}>
            Retry
          </button>
        </div>
      )}
      <p className="zantro-counter-scope" title="Change scope in Tools → Data Gateway">
        {scopeLabel}
      </p>
      {!docked && (
        <>
          <h4>Choose Counters</h4>
          <p>
            {assetIds === null
              ? "Trades and revenue use SOLD transactions recorded in Asset Info."
              : "A transaction is included when all linked assets are selected."}
          </p>
          <ul className="zantro-counter-choices">
            {tiles.map((tile) => (
              <li key={tile.id}>
                <label>
                  <input
                    type="checkbox"
                    checked={settings.active.includes(tile.id)}
                    onChange={(event) =>
                      store({
                        ...settings,
                        active: event.target.checked
                          ? [...settings.active, tile.id]
                          : settings.active.filter((id) => id !== tile.id),
                      })
                    }
                  />
                  {tile.label}
                </label>{" "}
                <span title={tile.detail}>{tile.value}</span>
                {tile.formula && tile.formula.id.startsWith("formula:") && (
                  <button
                    type="button"
                    onClick={() => {
                      setEditing(tile.formula!);
                      setFormKey((value) => value + 1);
                    }}
                  >
                    Edit
                  </button>
                )}
              </li>
            ))}
          </ul>
          <CounterFormulaForm
            key={formKey}
            editing={editing}
            onCancel={resetForm}
            onSave={(formula) => {
              const saved = editing
                ? store({ ...settings, formulas: settings.formulas.map((f) => (f.id === formula.id ? formula : f)) })
                : (() => {
                    const created = { ...formula, id: `formula:${crypto.randomUUID()}` };
                    return store({ active: [...settings.active, created.id], formulas: [...settings.formulas, created] });
                  })();
              if (saved) resetForm();
            }}
            onDelete={(id) => {
              const deleted = store({
                active: settings.active.filter((entry) => entry !== id),
                formulas: settings.formulas.filter((f) => f.id !== id),
              });
              if (deleted) resetForm();
            }}
          />
          {storageError && <p role="alert">{storageError}</p>}
        </>
      )}
    </section>
  );
}
