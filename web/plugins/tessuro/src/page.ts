// The Tessuro page: inputs on five pages, the analysis on a sixth, exports
// as downloads. It runs in the plug-in host's sandboxed frame, talks to no
// one (it only listens for the host's presentation message) and keeps nothing.
import {
  addDays,
  calculateGap,
  isoDate,
  loadForecastEngine,
  parseIsoDate,
  type ForecastDay,
  type ForecastModel,
  type GapInputs,
  type GapResult,
  type Observation,
  type TargetDirection,
} from "./tessuroEngine";
import { cardIndex, chartRange, formatCsv, parseHistoryCsv, readAnalysisExport, type AnalysisExport } from "./tessuroFiles";

declare const FORECAST_WASM_BASE64: string;

const element = <T extends HTMLElement>(id: string) => document.getElementById(id) as T;
const input = (id: string) => element<HTMLInputElement>(id);
const select = (id: string) => element<HTMLSelectElement>(id);

const cardLabels = ["History & Scenario", "Historical / Current / Forecast / Gap", "Forecast Accuracy"];
const modelNames: Record<ForecastModel, string> = { mean: "historical mean", linear: "linear regression", growth: "geometric mean daily growth" };
const exampleValues = [5, 6, 5, 7, 6, 8, 7, 8, 9, 7, 8, 9, 8, 10];

let engine: ForecastDay | null = null;
let docked = false;
let lastResult: GapResult | null = null;
let lastInputs: GapInputs | null = null;

function today(): string {
  return isoDate(Date.now());
}

function setText(id: string, text: string): void {
  element(id).textContent = text;
}

function showError(text: string): void {
  const box = element("error");
  box.textContent = text;
  box.hidden = text === "";
}

function setStatus(text: string): void {
  setText("status", text);
}

// ---- Inputs -----------------------------------------------------------------

function addRow(date = "", value = ""): void {
  const row = document.createElement("tr");
  const dateCell = document.createElement("input");
  dateCell.type = "date";
  dateCell.value = date;
  dateCell.setAttribute("aria-label", "Date");
  const valueCell = document.createElement("input");
  valueCell.type = "number";
  valueCell.step = "any";
  valueCell.value = value;
  valueCell.setAttribute("aria-label", "Value");
  const remove = document.createElement("button");
  remove.type = "button";
  remove.textContent = "×";
  remove.setAttribute("aria-label", "Remove row");
  remove.addEventListener("click", () => {
    row.remove();
    recalculate();
  });
  for (const part of [dateCell, valueCell, remove]) {
    const cell = document.createElement("td");
    cell.appendChild(part);
    row.appendChild(cell);
  }
  element("rows").appendChild(row);
}

function setRows(rows: Observation[]): void {
  element("rows").replaceChildren();
  for (const row of rows) addRow(row.date, String(row.value));
}

function numberOf(id: string, blank: number | null): number | null {
  const text = input(id).value.trim();
  if (text === "") return blank;
  const value = Number(text);
  return Number.isFinite(value) ? value : Number.NaN;
}

/** The table's rows: incomplete ones left out, the last of a repeated date kept. */
function tableRows(): Observation[] {
  const byDate = new Map<string, number>();
  for (const row of element("rows").querySelectorAll("tr")) {
    const [date, value] = [...row.querySelectorAll("input")].map((cell) => cell.value.trim());
    const number = Number(value);
    if (!date || value === "" || !Number.isFinite(number)) continue;
    byDate.delete(date);
    byDate.set(date, number);
  }
  return [...byDate].map(([date, value]) => ({ date, value }));
}

function horizon(): number {
  const value = Number(input("horizon").value);
  if (input("horizon").value.trim() === "" || !Number.isFinite(value) || Math.round(value) === 0) return 14;
  return Math.min(365, Math.max(1, Math.round(value)));
}

function readInputs(): GapInputs {
  return {
    history: tableRows(),
    startDate: input("start").value,
    horizonDays: horizon(),
    current: numberOf("current", 0) as number,
    target: numberOf("target", 0) as number,
    futureActual: numberOf("actual", null),
    scenarioDailyPercent: numberOf("scenario", 0) as number,
    model: select("model").value as ForecastModel,
    direction: select("direction").value as TargetDirection,
    metric: input("metric").value,
    unit: input("unit").value,
  };
}

function fillInputs(record: AnalysisExport): void {
  const { inputs } = record;
  input("metric").value = inputs.metric;
  input("unit").value = inputs.unit;
  input("start").value = inputs.startDate;
  input("horizon").value = String(inputs.horizonDays);
  input("current").value = String(inputs.current);
  input("target").value = String(inputs.target);
  select("direction").value = inputs.direction;
  select("model").value = inputs.model;
  input("scenario").value = String(inputs.scenarioDailyPercent);
  input("actual").value = inputs.futureActual === null ? "" : String(inputs.futureActual);
  setRows(record.history);
}

// ---- Results ------------------------------------------------------------------

function amount(value: number, unit = lastInputs?.unit ?? ""): string {
  const text = value.toLocaleString("en-US", { maximumFractionDigits: 2 });
  return unit ? `${text} ${unit}` : text;
}

function signed(value: number): string {
  return `${value > 0 ? "+" : ""}${amount(value)}`;
}

function figure(label: string, value: string, note: string, noteClass = ""): string {
  const box = document.createElement("div");
  box.className = "figure";
  const caption = document.createElement("small");
  caption.textContent = label;
  const strong = document.createElement("strong");
  strong.textContent = value;
  const detail = document.createElement("small");
  detail.textContent = note;
  if (noteClass) detail.className = noteClass;
  box.append(caption, strong, detail);
  return box.outerHTML;
}

function paragraphs(target: string, lines: string[]): void {
  element(target).replaceChildren(
    ...lines.map((line) => {
      const paragraph = document.createElement("p");
      paragraph.textContent = line;
      return paragraph;
    }),
  );
}

function renderChart(inputs: GapInputs, result: GapResult): void {
  const width = 720;
  const height = 300;
  const left = 52;
  const right = 16;
  const top = 14;
  const bottom = 28;
  const start = parseIsoDate(inputs.startDate) as number;
  const first = result.history.length > 0 ? (parseIsoDate(result.history[0].date) as number) : start;
  const end = start + inputs.horizonDays * 86_400_000;
  const values = [...result.history.map((row) => row.value), ...result.forecastSeries, inputs.target];
  if (inputs.futureActual !== null) values.push(inputs.futureActual);
  const { low, high } = chartRange(values);
  const x = (time: number) => left + ((time - first) / Math.max(1, end - first)) * (width - left - right);
  const y = (value: number) => top + (1 - (value - low) / (high - low)) * (height - top - bottom);
  const line = (points: [number, number][]) => points.map(([px, py], index) => `${index ? "L" : "M"}${px.toFixed(1)} ${py.toFixed(1)}`).join(" ");
  const parts: string[] = [];
  for (let index = 0; index < 5; index += 1) {
    const value = low + ((high - low) * index) / 4;
    parts.push(`<line x1="${left}" x2="${width - right}" y1="${y(value).toFixed(1)}" y2="${y(value).toFixed(1)}" stroke="var(--border-soft)"/>`);
    parts.push(`<text x="${left - 6}" y="${(y(value) + 4).toFixed(1)}" text-anchor="end" fill="var(--muted)" font-size="10">${value.toLocaleString("en-US", { maximumFractionDigits: 2 })}</text>`);
  }
  parts.push(`<line x1="${left}" x2="${width - right}" y1="${y(inputs.target).toFixed(1)}" y2="${y(inputs.target).toFixed(1)}" stroke="#ffb36b" stroke-dasharray="6 4" data-series="target"/>`);
  if (result.history.length > 0) {
    const points = result.history.map((row): [number, number] => [x(parseIsoDate(row.date) as number), y(row.value)]);
    parts.push(`<path d="${line(points)}" fill="none" stroke="var(--muted)" stroke-width="2" data-series="history"/>`);
  }
  const forecast = result.forecastSeries.map((value, day): [number, number] => [x(start + day * 86_400_000), y(value)]);
  parts.push(`<path d="${line(forecast)}" fill="none" stroke="var(--accent)" stroke-width="2" data-series="forecast"/>`);
  if (inputs.futureActual !== null) {
    parts.push(`<circle cx="${x(end).toFixed(1)}" cy="${y(inputs.futureActual).toFixed(1)}" r="5" fill="#7cb7ff" data-series="actual"/>`);
  }
  parts.push(`<text x="${left}" y="${height - 8}" fill="var(--muted)" font-size="11">Past</text>`);
  parts.push(`<text x="${x(start).toFixed(1)}" y="${height - 8}" text-anchor="middle" fill="var(--muted)" font-size="11">Today</text>`);
  parts.push(`<text x="${width - right}" y="${height - 8}" text-anchor="end" fill="var(--muted)" font-size="11">+${inputs.horizonDays} days</text>`);
  element("chart").innerHTML = `<svg viewBox="0 0 ${width} ${height}" role="img" aria-label="History and forecast">${parts.join("")}</svg>`;
}

function renderResults(inputs: GapInputs, result: GapResult): void {
  const count = result.history.length;
  const met = result.targetMet;
  element("figures").innerHTML = [
    figure("PAST · Average", amount(result.historicalAverage), `${count} historical observations`),
    figure("PRESENT · Actual", amount(inputs.current), inputs.startDate),
    figure("FORECAST · End value", amount(result.forecast), result.forecastEndDate),
    figure("TARGET · Goal", amount(inputs.target), met ? "Target met in forecast" : "Target missed in forecast", met ? "met" : "missed"),
  ].join("");
  renderChart(inputs, result);
  const trend =
    count >= 2
      ? `${count} observations, mean ${amount(result.historicalAverage)}, geometric daily trend ${(result.growth * 100).toLocaleString("en-US", { maximumFractionDigits: 2 })}%.`
      : "At least two observations are needed to estimate a trend.";
  paragraphs("perspectives", [
    `01 — What happened? ${trend}`,
    `02 — Where are we now? Current value ${amount(inputs.current)}, ${signed(inputs.current - result.historicalAverage)} against the mean.`,
    `03 — What is expected? Forecast ${amount(result.forecast)} on ${result.forecastEndDate} with a daily adjustment of ${inputs.scenarioDailyPercent.toLocaleString("en-US", { maximumFractionDigits: 2 })}%.`,
    `04 — What is the target? Goal ${amount(inputs.target)}, gap ${signed(result.forecastVsTarget)}; the condition is ${met ? "satisfied" : "not satisfied"} by the model.`,
  ]);
  paragraphs(
    "accuracy",
    result.actualVsForecast === null
      ? ["Not yet measured"]
      : ["Actual recorded", `Error (actual − forecast): ${signed(result.actualVsForecast)}; absolute ${amount(Math.abs(result.actualVsForecast))}.`],
  );
  setText(
    "assumptions",
    `Method: ${modelNames[inputs.model]}; ${count} observations; baseline ${amount(inputs.model === "mean" ? result.historicalAverage : inputs.current)}; daily adjustment ${inputs.scenarioDailyPercent.toLocaleString("en-US", { maximumFractionDigits: 2 })}%. No confidence intervals or causal assumptions are included.`,
  );
}

function recalculate(): void {
  if (!engine) return;
  const inputs = readInputs();
  try {
    const result = calculateGap(inputs, engine);
    lastInputs = inputs;
    lastResult = result;
    showError("");
    renderResults(inputs, result);
  } catch (error) {
    lastResult = null;
    showError(`Calculation error: ${error instanceof Error ? error.message : String(error)}`);
  }
}

// ---- Pages and cards ------------------------------------------------------------

function showPage(): void {
  const page = docked ? "analysis" : select("page").value;
  for (const section of document.querySelectorAll<HTMLElement>("section[data-page]")) section.hidden = section.dataset.page !== page;
  (document.querySelector(".page-choice") as HTMLElement).hidden = docked;
  if (docked) goToCard(0, "auto");
}

function cardStep(): number {
  return element("cards").clientWidth + 12;
}

function updateCardPosition(): void {
  const index = cardIndex(element("cards").scrollLeft, cardStep());
  setText("card-position", `${index + 1} / 3 · ${cardLabels[index]}`);
}

function goToCard(index: number, behavior: ScrollBehavior = "smooth"): void {
  const clamped = Math.min(2, Math.max(0, index));
  element("cards").scrollTo({ left: clamped * cardStep(), behavior });
  setText("card-position", `${clamped + 1} / 3 · ${cardLabels[clamped]}`);
}

// ---- Files ----------------------------------------------------------------------

function download(name: string, type: string, text: string): void {
  const url = URL.createObjectURL(new Blob([text], { type }));
  const link = document.createElement("a");
  link.href = url;
  link.download = name;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 0);
}

function exportRecord(): AnalysisExport | null {
  if (!lastInputs || !lastResult) return null;
  const inputs = lastInputs;
  const result = lastResult;
  return {
    format: "vorlix-scenario-gap/0.1",
    exportedAt: new Date().toISOString(),
    inputs: {
      metric: inputs.metric,
      unit: inputs.unit,
      startDate: inputs.startDate,
      horizonDays: inputs.horizonDays,
      current: inputs.current,
      target: inputs.target,
      direction: inputs.direction,
      model: inputs.model,
      scenarioDailyPercent: inputs.scenarioDailyPercent,
      futureActual: inputs.futureActual,
    },
    history: result.history,
    results: {
      historicalAverage: result.historicalAverage,
      forecast: result.forecast,
      forecastEndDate: result.forecastEndDate,
      forecastSeries: result.forecastSeries,
      forecastVsTarget: result.forecastVsTarget,
      actualVsForecast: result.actualVsForecast,
    },
    disclaimer: "Scenario projection, not a validated statistical prediction.",
  };
}

function summary(): string {
  const inputs = lastInputs as GapInputs;
  const result = lastResult as GapResult;
  const measured =
    result.actualVsForecast === null
      ? "Future actual not yet observed."
      : `Measured ${amount(inputs.futureActual as number)}, forecast error ${signed(result.actualVsForecast)}.`;
  return `${inputs.metric}: mean ${amount(result.historicalAverage)}, current ${amount(inputs.current)}, forecast ${amount(result.forecast)} on ${result.forecastEndDate}, target ${amount(inputs.target)}, gap ${signed(result.forecastVsTarget)}. ${measured}`;
}

function readFile(field: HTMLInputElement, onText: (text: string) => void, failurePrefix: string): void {
  const file = field.files?.[0];
  field.value = "";
  if (!file) return;
  file.text().then(
    (text) => {
      try {
        onText(text);
      } catch (error) {
        setStatus(`${failurePrefix}${error instanceof Error ? error.message : String(error)}`);
      }
    },
    (error: unknown) => setStatus(`${failurePrefix}${error instanceof Error ? error.message : String(error)}`),
  );
}

// ---- Wiring ---------------------------------------------------------------------

function wire(): void {
  input("start").value = today();
  for (const control of document.querySelectorAll("input:not([type=file]), select:not(#page)")) {
    control.addEventListener("input", recalculate);
    control.addEventListener("change", recalculate);
  }
  element("rows").addEventListener("input", recalculate);
  select("page").addEventListener("change", showPage);
  element("add-row").addEventListener("click", () => {
    addRow(addDays(input("start").value || today(), -1));
    recalculate();
  });
  element("card-previous").addEventListener("click", () => goToCard(cardIndex(element("cards").scrollLeft, cardStep()) - 1));
  element("card-next").addEventListener("click", () => goToCard(cardIndex(element("cards").scrollLeft, cardStep()) + 1));
  element("cards").addEventListener("scroll", updateCardPosition);
  element("cards").addEventListener("keydown", (event) => {
    const index = cardIndex(element("cards").scrollLeft, cardStep());
    if (event.key === "ArrowLeft") goToCard(index - 1);
    if (event.key === "ArrowRight") goToCard(index + 1);
  });
  element("export-json").addEventListener("click", () => {
    const record = exportRecord();
    if (record) download(`tessuro-${today()}.json`, "application/json", JSON.stringify(record, null, 2));
  });
  element("export-csv").addEventListener("click", () => {
    if (lastInputs && lastResult) download(`tessuro-${lastResult.forecastEndDate}.csv`, "text/csv;charset=utf-8", formatCsv(lastInputs, lastResult));
  });
  element("copy-summary").addEventListener("click", () => {
    if (!lastResult) return;
    const clipboard = navigator.clipboard;
    if (!clipboard) {
      setStatus("Clipboard unavailable; export JSON instead.");
      return;
    }
    clipboard.writeText(summary()).then(
      () => setStatus("Summary copied."),
      () => setStatus("Clipboard unavailable; export JSON instead."),
    );
  });
  input("import-json").addEventListener("change", () =>
    readFile(
      input("import-json"),
      (text) => {
        fillInputs(readAnalysisExport(text));
        setStatus("");
        recalculate();
      },
      "Import failed: ",
    ),
  );
  input("import-csv").addEventListener("change", () =>
    readFile(
      input("import-csv"),
      (text) => {
        setRows(parseHistoryCsv(text));
        setStatus("");
        recalculate();
      },
      "CSV import failed: ",
    ),
  );
  window.addEventListener("message", (event) => {
    if (event.source !== window.parent) return;
    const data = event.data as { type?: unknown; docked?: unknown; theme?: unknown; fontFamily?: unknown } | null;
    if (!data || data.type !== "zantro-tool-presentation") return;
    if (data.theme && typeof data.theme === "object") {
      for (const [name, value] of Object.entries(data.theme as Record<string, unknown>)) {
        if (/^--[a-z0-9-]+$/.test(name) && typeof value === "string") document.documentElement.style.setProperty(name, value);
      }
    }
    if (typeof data.fontFamily === "string" && data.fontFamily) document.body.style.fontFamily = data.fontFamily;
    docked = data.docked === true;
    showPage();
  });
  showPage();
}

function fillExample(): void {
  const start = input("start").value || today();
  setRows(exampleValues.map((value, index) => ({ date: addDays(start, index - exampleValues.length), value })));
}

function decodeBase64(text: string): Uint8Array {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let index = 0; index < binary.length; index += 1) bytes[index] = binary.charCodeAt(index);
  return bytes;
}

wire();
loadForecastEngine(decodeBase64(FORECAST_WASM_BASE64) as BufferSource).then(
  (forecast) => {
    engine = forecast;
    element("engine").hidden = true;
    fillExample();
    recalculate();
  },
  (error: unknown) => setText("engine", `Could not load forecast engine: ${error instanceof Error ? error.message : String(error)}`),
);
