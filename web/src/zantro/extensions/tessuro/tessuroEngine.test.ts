import { beforeAll, describe, expect, it } from "vitest";
// @ts-expect-error The build script is plain JavaScript.
import { compileForecastModule } from "../../../../scripts/buildTessuro.mjs";
import {
  calculateGap,
  duplicateDatesText,
  invalidHistoryText,
  invalidInputsText,
  loadForecastEngine,
  type ForecastDay,
  type GapInputs,
} from "../../../../plugins/tessuro/src/tessuroEngine";
import { cardIndex, chartRange, formatCsv, parseHistoryCsv, readAnalysisExport } from "../../../../plugins/tessuro/src/tessuroFiles";

let forecast: ForecastDay;
beforeAll(async () => {
  forecast = await loadForecastEngine(compileForecastModule());
});

const base: GapInputs = {
  history: [],
  startDate: "2026-03-10",
  horizonDays: 10,
  current: 8,
  target: 20,
  futureActual: null,
  scenarioDailyPercent: 0,
  model: "linear",
  direction: "atleast",
  metric: "Ops",
  unit: "",
};
const run = (changes: Partial<GapInputs>) => calculateGap({ ...base, ...changes }, forecast);
const rows = (...values: [string, number][]) => values.map(([date, value]) => ({ date, value }));

describe("calculateGap", () => {
  it.each([
    ["a February 30th", { startDate: "2026-02-30" }, invalidInputsText],
    ["a date with a time", { startDate: "2026-03-10T00:00" }, invalidInputsText],
    ["horizon 0", { horizonDays: 0 }, invalidInputsText],
    ["horizon 366", { horizonDays: 366 }, invalidInputsText],
    ["horizon 1.5", { horizonDays: 1.5 }, invalidInputsText],
    ["adjustment -100", { scenarioDailyPercent: -100 }, invalidInputsText],
    ["adjustment 1,000.1", { scenarioDailyPercent: 1000.1 }, invalidInputsText],
    ["an infinite target", { target: Infinity }, invalidInputsText],
    ["a model outside the three", { model: "arima" as never }, invalidInputsText],
    ["a 121-character metric", { metric: "m".repeat(121) }, invalidInputsText],
    ["3,651 rows", { history: Array.from({ length: 3651 }, (_, i) => ({ date: "2020-01-01", value: i })) }, invalidInputsText],
    ["a row after the reference date", { history: rows(["2026-03-11", 1]) }, invalidHistoryText],
    ["a row with NaN", { history: rows(["2026-03-01", Number.NaN]) }, invalidHistoryText],
    ["two rows on one date", { history: rows(["2026-03-01", 1], ["2026-03-01", 2]) }, duplicateDatesText],
  ])("refuses %s", (_label, changes, message) => {
    expect(() => run(changes)).toThrow(message);
  });

  it("accepts the boundaries: adjustment 1,000, horizon 1 and 365", () => {
    expect(run({ scenarioDailyPercent: 1000, horizonDays: 1 }).forecast).toBe(88);
    expect(run({ horizonDays: 365, model: "mean" }).forecastSeries).toHaveLength(366);
  });

  it("with one row the growth and slope are 0, so growth and linear keep the current value times the adjustment", () => {
    for (const model of ["growth", "linear"] as const) {
      const result = run({ model, history: rows(["2026-03-09", 5]), scenarioDailyPercent: 10, horizonDays: 2 });
      expect([result.growth, result.slope]).toEqual([0, 0]);
      expect(result.forecastSeries).toEqual([8, 8.8, 9.68]);
    }
    expect(run({ model: "mean" }).historicalAverage).toBe(8);
  });

  it("breaks growth rates only at non-positive values, over the days between rows", () => {
    const result = run({ model: "growth", history: rows(["2026-03-01", 1], ["2026-03-03", 4], ["2026-03-04", 0], ["2026-03-05", 2], ["2026-03-06", 4]) });
    // ln(4/1)/2 and ln(4/2)/1 average to ln 2: growth 100% a day.
    expect(result.growth).toBeCloseTo(1, 12);
    expect(result.forecast).toBe(8 * 2 ** 10);
  });

  it("fits the linear trend over days since the first row, sorting the rows first", () => {
    const result = run({ history: rows(["2026-03-05", 9], ["2026-03-01", 1], ["2026-03-03", 5]), horizonDays: 3 });
    expect(result.history.map((row) => row.date)).toEqual(["2026-03-01", "2026-03-03", "2026-03-05"]);
    expect(result.slope).toBe(2);
    expect(result.forecastSeries).toEqual([8, 10, 12, 14]);
    expect(result.forecastEndDate).toBe("2026-03-13");
  });

  it.each([
    ["atleast", 20, true],
    ["atleast", 20.000001, false],
    ["atmost", 20, true],
    ["atmost", 19.99, false],
    ["exact", 20.000000005, true],
    ["exact", 20.00000002, false],
  ] as const)("%s against %d → met %s", (direction, target, met) => {
    expect(run({ model: "mean", history: rows(["2026-03-01", 20]), direction, target }).targetMet).toBe(met);
  });

  it("rounds to 8 decimals, reports the measured error, and refuses a forecast that overflows", () => {
    expect(run({ current: 1 / 3, model: "growth", horizonDays: 1 }).forecast).toBe(0.33333333);
    expect(run({ model: "mean", history: rows(["2026-03-01", 10]), futureActual: 12.5 }).actualVsForecast).toBe(2.5);
    expect(() => run({ current: 1e300, scenarioDailyPercent: 1000, horizonDays: 365 })).toThrow("Forecast exceeds the numeric range.");
  });
});

describe("Tessuro files", () => {
  it("exports CSV with a byte-order mark, CR LF and the metric quoted", () => {
    const inputs = { ...base, metric: 'Ops "per" day', horizonDays: 1, futureActual: 9, history: rows(["2026-03-09", 7]) };
    const csv = formatCsv(inputs, calculateGap(inputs, forecast));
    expect(csv.split("\r\n")).toEqual([
      "\uFEFFphase;date;value;metric",
      'history;2026-03-09;7;"Ops ""per"" day"',
      'forecast;2026-03-10;8;"Ops ""per"" day"',
      'forecast;2026-03-11;8;"Ops ""per"" day"',
      'target;2026-03-11;20;"Ops ""per"" day"',
      'actual;2026-03-11;9;"Ops ""per"" day"',
    ]);
  });

  it("imports history CSV with either separator, quotes, decimal commas and a header", () => {
    expect(parseHistoryCsv('\uFEFFdate;value\r\n"2026-01-02";"1,5"\r\n2026-02-30;4\r\nbad;row\r\n')).toEqual(rows(["2026-01-02", 1.5]));
    expect(parseHistoryCsv("2026-01-02, 3\n2026-01-03,x\n2026-01-04,4")).toEqual(rows(["2026-01-02", 3], ["2026-01-04", 4]));
    expect(() => parseHistoryCsv("date,value\nnope,1")).toThrow("No valid rows (date,value)");
    expect(() => parseHistoryCsv(Array.from({ length: 5002 }, () => "2026-01-01,1").join("\n"))).toThrow("Maximum 5,000 observations per import");
    expect(parseHistoryCsv(["date,value", ...Array.from({ length: 5000 }, () => "2026-01-01,1")].join("\n"))).toHaveLength(5000);
  });

  it("reads a JSON export back, keeping only usable rows, and refuses other formats", () => {
    const record = readAnalysisExport(
      JSON.stringify({ format: "vorlix-scenario-gap/0.1", inputs: { ...base, futureActual: null }, history: [...rows(["2026-03-01", 2]), { date: "03/01/2026", value: 1 }, { date: "2026-03-02", value: "3" }] }),
    );
    expect(record.history).toEqual(rows(["2026-03-01", 2]));
    expect(record.inputs).toMatchObject({ startDate: "2026-03-10", model: "linear", futureActual: null });
    expect(() => readAnalysisExport(JSON.stringify({ format: "other", inputs: {}, history: [] }))).toThrow("Unrecognized analysis format");
    expect(() => readAnalysisExport(JSON.stringify({ format: "vorlix-scenario-gap/0.1", inputs: {}, history: {} }))).toThrow("Unrecognized analysis format");
  });

  it("widens a flat chart range, and clamps the card position", () => {
    expect(chartRange([5, 5])).toEqual({ low: 3.74, high: 6.26 });
    expect(chartRange([0, 100])).toEqual({ low: -13, high: 113 });
    expect([cardIndex(-40, 312), cardIndex(150, 312), cardIndex(170, 312), cardIndex(5000, 312)]).toEqual([0, 0, 1, 2]);
  });
});

describe("the embedded Tessuro package", () => {
  it("is built from its sources, packs to a trusted digest and declares its own policy", async () => {
    // @ts-expect-error The build scripts are plain JavaScript.
    const { buildTessuroPanel } = await import("../../../../scripts/buildTessuro.mjs");
    // @ts-expect-error The build scripts are plain JavaScript.
    const { packAllPlugins } = await import("../../../../scripts/zantroPluginPack.mjs");
    const { readFileSync } = await import("node:fs");
    const { join } = await import("node:path");
    const committed = readFileSync(join(__dirname, "..", "..", "..", "..", "plugins", "tessuro", "panel.html"), "utf8");
    expect(await buildTessuroPanel()).toBe(committed);
    expect(committed).toContain(`content="default-src 'none'; script-src 'unsafe-inline' 'wasm-unsafe-eval'; style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'"`);
    const { trustedReleases } = await import("../../plugins/officialPluginCatalog");
    const { readPluginPackage } = await import("../../plugins/pluginFile");
    const pack = (packAllPlugins() as { id: string; bytes: Uint8Array; sha256: string }[]).find((entry) => entry.id === "tessuro")!;
    expect(trustedReleases.filter((release) => release.id === "tessuro").map((release) => release.sha256)).toEqual([pack.sha256]);
    const verified = await readPluginPackage(pack.bytes);
    expect(verified.manifest).toMatchObject({ id: "tessuro", name: "Tessuro", version: "0.1.0-dev", panelId: "plugin:scenario-analyzer" });
  });
});
