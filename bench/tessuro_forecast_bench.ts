// Tessuro's forecast over 3,650 history rows and a 365-day horizon with the
// day formula in the WebAssembly module, against the same loop with the
// formula in plain JavaScript, alternating in one run. Prints medians and
// the ratio.
//   cd web && npx vite-node ../bench/tessuro_forecast_bench.ts [rounds]
// @ts-expect-error The build script is plain JavaScript.
import { compileForecastModule } from "../web/scripts/buildTessuro.mjs";
import { calculateGap, loadForecastEngine, type ForecastDay, type GapInputs } from "../web/plugins/tessuro/src/tessuroEngine";

const rounds = Number(process.argv[2] ?? 200);
const plain: ForecastDay = (mode, current, mean, slope, growth, scenario, day) =>
  (mode === 0 ? mean : mode === 1 ? current * Math.pow(1 + growth, day) : current + slope * day) * Math.pow(1 + scenario, day);

const start = Date.UTC(2026, 0, 1);
const inputs: GapInputs = {
  history: Array.from({ length: 3650 }, (_, index) => ({
    date: new Date(start - (3650 - index) * 86_400_000).toISOString().slice(0, 10),
    value: 100 + Math.sin(index / 30) * 20 + index * 0.01,
  })),
  startDate: "2026-01-01",
  horizonDays: 365,
  current: 120,
  target: 150,
  futureActual: null,
  scenarioDailyPercent: 0.1,
  model: "growth",
  direction: "atleast",
  metric: "Bench",
  unit: "",
};

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const wasm = await loadForecastEngine(compileForecastModule());
const wasmTimes: number[] = [];
const plainTimes: number[] = [];
for (let warm = 0; warm < 20; warm += 1) {
  calculateGap(inputs, wasm);
  calculateGap(inputs, plain);
}
for (let round = 0; round < rounds; round += 1) {
  let begin = performance.now();
  const a = calculateGap(inputs, wasm);
  wasmTimes.push(performance.now() - begin);
  begin = performance.now();
  const b = calculateGap(inputs, plain);
  plainTimes.push(performance.now() - begin);
  if (a.forecast !== b.forecast) throw new Error("the two formulas disagree");
}
const w = median(wasmTimes);
const p = median(plainTimes);
console.log(`forecast over 3,650 rows, WebAssembly day formula: median ${w.toFixed(3)} ms`);
console.log(`forecast over 3,650 rows, plain JavaScript day formula: median ${p.toFixed(3)} ms`);
console.log(`ratio ${(w / p).toFixed(2)}`);
