// Tessuro's scenario calculation: from past observations, today's value and a
// target, project the metric over a horizon and say whether the target is
// met. The per-day formula is the forecast module's (WebAssembly in the page);
// everything around it is plain checking and arithmetic, shared by the page
// and by anything that runs the engine on supplied inputs.

export type ForecastModel = "mean" | "linear" | "growth";
export type TargetDirection = "atleast" | "atmost" | "exact";

export interface Observation {
  date: string;
  value: number;
}

export interface GapInputs {
  history: Observation[];
  startDate: string;
  horizonDays: number;
  current: number;
  target: number;
  futureActual: number | null;
  scenarioDailyPercent: number;
  model: ForecastModel;
  direction: TargetDirection;
  metric: string;
  unit: string;
}

export interface GapResult {
  history: Observation[];
  historicalAverage: number;
  growth: number;
  slope: number;
  forecast: number;
  forecastEndDate: string;
  forecastSeries: number[];
  forecastVsTarget: number;
  targetMet: boolean;
  actualVsForecast: number | null;
}

/** The forecast module's export: mode 0 mean, 1 growth, 2 linear. */
export type ForecastDay = (mode: number, current: number, mean: number, slope: number, growth: number, scenario: number, day: number) => number;

export const invalidInputsText =
  "Invalid Tessuro inputs. Use valid dates, finite values, 1–365 horizon days and a daily adjustment above -100% and at most 1,000%.";
export const invalidHistoryText = "Historical observations must have valid dates at or before startDate and finite values.";
export const duplicateDatesText = "Historical dates must be unique.";
export const inputRangeText = "Forecast inputs exceed the numeric range.";
export const forecastRangeText = "Forecast exceeds the numeric range.";

const modelModes: Record<ForecastModel, number> = { mean: 0, growth: 1, linear: 2 };
const dayMs = 86_400_000;
const datePattern = /^(\d{4})-(\d{2})-(\d{2})$/;

/** Milliseconds of a real calendar date written YYYY-MM-DD, or null. */
export function parseIsoDate(text: unknown): number | null {
  if (typeof text !== "string") return null;
  const match = datePattern.exec(text);
  if (!match) return null;
  const [year, month, day] = [Number(match[1]), Number(match[2]), Number(match[3])];
  const time = Date.UTC(year, month - 1, day);
  const date = new Date(time);
  if (date.getUTCFullYear() !== year || date.getUTCMonth() !== month - 1 || date.getUTCDate() !== day) return null;
  return time;
}

export function isoDate(time: number): string {
  return new Date(time).toISOString().slice(0, 10);
}

export function addDays(date: string, days: number): string {
  return isoDate((parseIsoDate(date) ?? 0) + days * dayMs);
}

const finite = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);

function roundTo8(value: number): number {
  // Beyond 1e12 a double has no eighth decimal to round.
  return Math.abs(value) < 1e12 ? Math.round(value * 1e8) / 1e8 : value;
}

export function targetMet(direction: TargetDirection, gap: number): boolean {
  if (direction === "atleast") return gap >= 0;
  if (direction === "atmost") return gap <= 0;
  return Math.abs(gap) < 0.00000001;
}

export function calculateGap(inputs: GapInputs, forecastDay: ForecastDay): GapResult {
  const { history, startDate, horizonDays, current, target, futureActual, scenarioDailyPercent, model, direction, metric, unit } = inputs;
  const start = parseIsoDate(startDate);
  if (
    start === null ||
    !Number.isInteger(horizonDays) ||
    horizonDays < 1 ||
    horizonDays > 365 ||
    !finite(current) ||
    !finite(target) ||
    !finite(scenarioDailyPercent) ||
    scenarioDailyPercent <= -100 ||
    scenarioDailyPercent > 1000 ||
    !(futureActual === null || finite(futureActual)) ||
    !Object.hasOwn(modelModes, model) ||
    !["atleast", "atmost", "exact"].includes(direction) ||
    typeof metric !== "string" ||
    metric.length > 120 ||
    typeof unit !== "string" ||
    unit.length > 40 ||
    !Array.isArray(history) ||
    history.length > 3650
  ) {
    throw new Error(invalidInputsText);
  }
  const seen = new Set<string>();
  for (const row of history) {
    const time = parseIsoDate(row?.date);
    if (time === null || time > start || !finite(row?.value)) throw new Error(invalidHistoryText);
    if (seen.has(row.date)) throw new Error(duplicateDatesText);
    seen.add(row.date);
  }
  const rows = history.map((row) => ({ date: row.date, value: row.value })).sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));
  const mean = rows.length > 0 ? rows.reduce((sum, row) => sum + row.value, 0) / rows.length : current;

  const rates: number[] = [];
  for (let index = 1; index < rows.length; index += 1) {
    const earlier = rows[index - 1];
    const later = rows[index];
    if (earlier.value > 0 && later.value > 0) {
      const days = ((parseIsoDate(later.date) as number) - (parseIsoDate(earlier.date) as number)) / dayMs;
      rates.push(Math.log(later.value / earlier.value) / days);
    }
  }
  const growth = rates.length > 0 ? Math.exp(rates.reduce((sum, rate) => sum + rate, 0) / rates.length) - 1 : 0;

  let slope = 0;
  if (rows.length >= 2) {
    const first = parseIsoDate(rows[0].date) as number;
    const xs = rows.map((row) => ((parseIsoDate(row.date) as number) - first) / dayMs);
    const meanX = xs.reduce((sum, x) => sum + x, 0) / xs.length;
    let covariance = 0;
    let variance = 0;
    rows.forEach((row, index) => {
      covariance += (xs[index] - meanX) * (row.value - mean);
      variance += (xs[index] - meanX) ** 2;
    });
    slope = variance > 0 ? covariance / variance : 0;
  }
  if (!Number.isFinite(mean) || !Number.isFinite(growth) || !Number.isFinite(slope)) throw new Error(inputRangeText);

  const scenario = scenarioDailyPercent / 100;
  const mode = modelModes[model];
  const forecastSeries: number[] = [];
  for (let day = 0; day <= horizonDays; day += 1) {
    const value = forecastDay(mode, current, mean, slope, growth, scenario, day);
    if (!Number.isFinite(value)) throw new Error(forecastRangeText);
    forecastSeries.push(roundTo8(value));
  }
  const forecast = forecastSeries[horizonDays];
  const gap = forecast - target;
  return {
    history: rows,
    historicalAverage: mean,
    growth,
    slope,
    forecast,
    forecastEndDate: isoDate(start + horizonDays * dayMs),
    forecastSeries,
    forecastVsTarget: gap,
    targetMet: targetMet(direction, gap),
    actualVsForecast: futureActual === null ? null : futureActual - forecast,
  };
}

/** Instantiates the forecast module; its only import is the page's power function. */
export async function loadForecastEngine(bytes: BufferSource): Promise<ForecastDay> {
  const { instance } = await WebAssembly.instantiate(bytes, { math: { pow: Math.pow } });
  const forecast = instance.exports.forecast;
  if (typeof forecast !== "function") throw new Error("The forecast module has no forecast function.");
  return forecast as ForecastDay;
}
