// The AI Analysis panel: what the assistant spent, from the usage log, with
// a cost estimate from prices the user enters per model.
import { useState } from "react";
import { useAiUsage, useAiUsageStatus } from "../../assistant/zantroAiUsage";
import {
  analysisPeriods,
  estimateCost,
  filterRecords,
  modelOptions,
  readPrices,
  seconds,
  taskOptions,
  tokensPerDay,
  toolActivity,
  totals,
  updatePrice,
  type AnalysisFilter,
  type AnalysisPeriod,
  type ModelPrice,
} from "./aiAnalysis";
import { aiAnalysisPanelTitle } from "./aiAnalysisPanel";
import "./ZantroAiAnalysis.css";

const number = (value: number) => value.toLocaleString();
const priceFields: ReadonlyArray<[keyof ModelPrice, string]> = [
  ["input", "Input"],
  ["cached", "Cached input"],
  ["output", "Output"],
];

export function ZantroAiAnalysis() {
  const records = useAiUsage();
  const status = useAiUsageStatus();
  const [filter, setFilter] = useState<AnalysisFilter>({ period: "7", model: "", task: "" });
  const [prices, setPrices] = useState(readPrices);
  const [priceError, setPriceError] = useState("");
  const filtered = filterRecords(records, filter, Date.now());
  const sum = totals(filtered);
  const { cost, unpriced } = estimateCost(filtered, prices);
  const days = tokensPerDay(filtered);
  const tools = toolActivity(filtered);
  const recent = filtered.slice(-30).reverse();
  const price = filter.model ? (prices[filter.model] ?? { input: 0, cached: 0, output: 0 }) : null;

  const changePrice = (field: keyof ModelPrice, text: string) => {
    const value = Number(text);
    if (text === "" || !Number.isFinite(value) || value < 0) return;
    const result = updatePrice(prices, filter.model, field, value);
    setPrices(result.prices);
    setPriceError(result.stored ? "" : "Prices could not be saved. They apply to this session only.");
  };

  return (
    <section className="zantro-ai-analysis" aria-label={aiAnalysisPanelTitle}>
      <div className="zantro-ai-analysis-filters">
        <label>
          Period
          <select value={filter.period} onChange={(event) => setFilter({ ...filter, period: event.target.value as AnalysisPeriod })}>
            {analysisPeriods.map((period) => (
              <option key={period.value} value={period.value}>
                {period.label}
              </option>
            ))}
          </select>
        </label>
        <label>
          Model
          <select value={filter.model} onChange={(event) => setFilter({ ...filter, model: event.target.value })}>
            <option value="">All models</option>
            {modelOptions(records).map((option) => (
              <option key={option.key} value={option.key}>
                {option.label}
              </option>
            ))}
          </select>
        </label>
        <label>
          Task
          <select value={filter.task} onChange={(event) => setFilter({ ...filter, task: event.target.value })}>
            <option value="">All tasks</option>
            {taskOptions(records).map((task) => (
              <option key={task} value={task}>
                {task}
              </option>
            ))}
          </select>
        </label>
      </div>

      {records.length === 0 ? (
        <p>No activity recorded yet. Send a Zantro AI request or run a scheduled task to start collecting usage.</p>
      ) : (
        <>
          <dl className="zantro-ai-analysis-figures">
            {(
              [
                ["Reported tokens", sum.reportedTokens],
                ["Model calls", sum.modelCalls],
                ["Tool calls", sum.toolCalls],
                ["Failed operations", sum.failed],
              ] as const
            ).map(([label, value]) => (
              <div key={label}>
                <dt>{label}</dt>
                <dd>{number(value)}</dd>
              </div>
            ))}
          </dl>
          <p className="zantro-ai-analysis-split">
            {`Input ${number(sum.input)} · Output ${number(sum.output)} · Cached input ${number(sum.cached)} · Reasoning ${number(sum.reasoning)}`}
          </p>
          <p className="zantro-ai-analysis-note">Cached tokens are included in input. Reasoning tokens are included in output.</p>
          <p className="zantro-ai-analysis-cost">
            {`Estimated cost for priced responses $${cost.toFixed(4)} · ${unpriced} model calls without a cost estimate`}
          </p>
        </>
      )}

      <h4>Model pricing · USD per million tokens</h4>
      <p>Select a model above and enter its rates. Estimates use these rates for all matching retained responses.</p>
      {price && (
        <div className="zantro-ai-analysis-prices">
          {priceFields.map(([field, label]) => (
            <label key={field}>
              {label}
              <input type="number" min={0} step="any" defaultValue={price[field]} key={`${filter.model}:${field}`} onChange={(event) => changePrice(field, event.target.value)} />
            </label>
          ))}
        </div>
      )}
      {priceError && <p role="alert">{priceError}</p>}

      {records.length > 0 && (
        <>
          <h4>Reported tokens per day</h4>
          <ol className="zantro-ai-analysis-chart">
            {days.map((day) => (
              <li key={day.date}>
                <span>{day.date}</span>
                <span className="zantro-ai-analysis-bar" style={{ width: `${day.share * 100}%` }} />
                <span>{number(day.tokens)}</span>
              </li>
            ))}
          </ol>

          <h4>Tool activity</h4>
          <table className="zantro-ai-analysis-tools">
            <thead>
              <tr>
                <th>Tool</th>
                <th>Calls</th>
                <th>Failures</th>
                <th>Total time</th>
              </tr>
            </thead>
            <tbody>
              {tools.map((row) => (
                <tr key={row.name}>
                  <td>{row.name}</td>
                  <td>{number(row.calls)}</td>
                  <td>{number(row.failures)}</td>
                  <td>{seconds(row.totalMs)}</td>
                </tr>
              ))}
            </tbody>
          </table>

          <h4>Recent operations · latest 30</h4>
          <table className="zantro-ai-analysis-recent">
            <thead>
              <tr>
                <th>Time / Model</th>
                <th>Operation / Task</th>
                <th>Tokens</th>
                <th>Time / Result</th>
              </tr>
            </thead>
            <tbody>
              {recent.map((record) => (
                <tr key={record.id}>
                  <td>
                    <div>{new Date(record.time).toLocaleString()}</div>
                    <div>{`${record.provider} · ${record.model}`}</div>
                  </td>
                  <td>
                    <div>{record.name}</div>
                    <div>{record.task}</div>
                  </td>
                  <td>{record.kind === "tool" ? "—" : record.usage ? number(record.usage.totalTokens) : "Unreported"}</td>
                  <td>
                    <div>{seconds(record.durationMs)}</div>
                    <div>{record.success ? "Completed" : "Failed"}</div>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </>
      )}

      <p className="zantro-ai-analysis-retention">
        Local history retains the latest 5,000 operations from this update onward. Prompts, answers, API keys and tool
        arguments are excluded. Plain assistant responses currently report call counts and duration only. Usage from
        failed API responses may be unavailable.
      </p>
      {status && <p className="zantro-ai-analysis-status">{status}</p>}
    </section>
  );
}
