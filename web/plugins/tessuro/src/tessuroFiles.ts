// Tessuro's files: the JSON export record, the CSV export and the two
// imports, plus the small layout rules of its chart and result cards. Pure
// functions, so the page and its tests share them.
import { addDays, parseIsoDate, type ForecastModel, type GapInputs, type GapResult, type Observation, type TargetDirection } from "./tessuroEngine";

export const analysisFormat = "vorlix-scenario-gap/0.1";
const maxImportRows = 5_000;

export interface AnalysisExport {
  format: typeof analysisFormat;
  exportedAt: string;
  inputs: {
    metric: string;
    unit: string;
    startDate: string;
    horizonDays: number;
    current: number;
    target: number;
    direction: TargetDirection;
    model: ForecastModel;
    scenarioDailyPercent: number;
    futureActual: number | null;
  };
  history: Observation[];
  results?: unknown;
  disclaimer?: string;
}

const isoDatePattern = /^\d{4}-\d{2}-\d{2}$/;
const validRow = (date: unknown, value: unknown): boolean =>
  typeof date === "string" && isoDatePattern.test(date) && parseIsoDate(date) !== null && typeof value === "number" && Number.isFinite(value);

function csvText(value: string): string {
  return `"${value.replace(/"/g, '""')}"`;
}

/** The CSV export: a byte-order mark, CR LF line ends and ";" between cells. */
export function formatCsv(inputs: GapInputs, result: GapResult): string {
  const metric = csvText(inputs.metric);
  const lines = ["phase;date;value;metric"];
  for (const row of result.history) lines.push(`history;${row.date};${row.value};${metric}`);
  result.forecastSeries.forEach((value, day) => lines.push(`forecast;${addDays(inputs.startDate, day)};${value};${metric}`));
  lines.push(`target;${result.forecastEndDate};${inputs.target};${metric}`);
  if (inputs.futureActual !== null) lines.push(`actual;${result.forecastEndDate};${inputs.futureActual};${metric}`);
  return `\uFEFF${lines.join("\r\n")}`;
}

function unquote(cell: string): string {
  const trimmed = cell.trim();
  return trimmed.length >= 2 && trimmed.startsWith('"') && trimmed.endsWith('"') ? trimmed.slice(1, -1) : trimmed;
}

/** `date,value` (or `;`-separated) lines; rows without a date or a number are skipped. */
export function parseHistoryCsv(text: string): Observation[] {
  const body = text.replace(/^\uFEFF/, "").replace(/\r?\n$/, "");
  const lines = body.split(/\r?\n/);
  if (lines.length > maxImportRows + 1) throw new Error("Maximum 5,000 observations per import");
  const separator = lines[0]?.includes(";") ? ";" : ",";
  const rows: Observation[] = [];
  for (const line of lines) {
    const [date = "", raw = ""] = line.split(separator).map(unquote);
    const value = raw === "" ? Number.NaN : Number(raw.replace(",", "."));
    if (validRow(date, value)) rows.push({ date, value });
  }
  if (rows.length === 0) throw new Error("No valid rows (date,value)");
  return rows;
}

const text = (value: unknown, fallback: string) => (typeof value === "string" ? value : fallback);
const number = (value: unknown, fallback: number) => (typeof value === "number" && Number.isFinite(value) ? value : fallback);

/** Reads a JSON export back into inputs and the first 5,000 usable history rows. */
export function readAnalysisExport(source: string): AnalysisExport {
  const value: unknown = JSON.parse(source);
  const record = value as Record<string, unknown> | null;
  if (!record || typeof record !== "object" || record.format !== analysisFormat || !record.inputs || typeof record.inputs !== "object" || !Array.isArray(record.history)) {
    throw new Error("Unrecognized analysis format");
  }
  const inputs = record.inputs as Record<string, unknown>;
  const history = (record.history as unknown[])
    .filter((row): row is Observation => !!row && typeof row === "object" && validRow((row as Observation).date, (row as Observation).value))
    .slice(0, maxImportRows)
    .map((row) => ({ date: row.date, value: row.value }));
  return {
    format: analysisFormat,
    exportedAt: text(record.exportedAt, ""),
    inputs: {
      metric: text(inputs.metric, ""),
      unit: text(inputs.unit, ""),
      startDate: text(inputs.startDate, ""),
      horizonDays: number(inputs.horizonDays, 14),
      current: number(inputs.current, 0),
      target: number(inputs.target, 0),
      direction: (["atleast", "atmost", "exact"].includes(inputs.direction as string) ? inputs.direction : "atleast") as TargetDirection,
      model: (["mean", "linear", "growth"].includes(inputs.model as string) ? inputs.model : "linear") as ForecastModel,
      scenarioDailyPercent: number(inputs.scenarioDailyPercent, 0),
      futureActual: typeof inputs.futureActual === "number" && Number.isFinite(inputs.futureActual) ? inputs.futureActual : null,
    },
    history,
  };
}

/** The chart's value range: widened by 1 each side when flat, then by 13% of its span each side. */
export function chartRange(values: number[]): { low: number; high: number } {
  let low = Math.min(...values);
  let high = Math.max(...values);
  if (low === high) {
    low -= 1;
    high += 1;
  }
  const pad = (high - low) * 0.13;
  return { low: low - pad, high: high + pad };
}

/** Which of the three result cards a scroll position shows. */
export function cardIndex(scrollLeft: number, step: number): number {
  return Math.min(2, Math.max(0, Math.round(scrollLeft / Math.max(1, step))));
}
