#!/usr/bin/env node
// Milliseconds per animation frame in the real window while the workspace
// dock works, against the same run's empty frame (no panels placed) under
// the same input:
//   (a) the window resized back and forth with all fourteen built-in panels
//       placed across the zones and the canvas;
//   (b) a scripted drag of a tool window across the zones (the empty frame
//       gets the same pointer moves, pressed on the bare canvas area).
//   xvfb-run -a -s "-screen 0 1920x1080x24" node bench/dock_bench.mjs [rounds]
//
// A frame is the interval between two requestAnimationFrame callbacks in the
// page, recorded from the first input to the last; the figure is the mean
// interval of a round, and the medians over the rounds are compared. Under
// Xvfb frames are paced at about 60 Hz, so a ratio near 1 means the dock's
// work fits inside the frame budget.
import { makeDataHome, removeDataHome, startProgram } from "../tests/e2e/webdriver.js";

const rounds = Number(process.argv[2] ?? 3);
const resizeSteps = 24;
const dragSteps = 60;

// Every built-in panel, spread over the zones and the canvas. The agent
// wallets panel stays hidden: no package contributes it in this build.
const fullLayout = [
  { id: "search", mode: "upper-left", x: 0, y: 0 },
  { id: "counter", mode: "upper-left", x: 0, y: 0, dockX: 330 },
  { id: "currency", mode: "upper-right", x: 0, y: 0 },
  { id: "selection", mode: "strip", x: 0, y: 0, dockX: 40 },
  { id: "tool-gateway", mode: "strip", x: 0, y: 0, dockX: 300 },
  { id: "data-gateway", mode: "canvas-top", x: 0, y: 0, dockX: 0 },
  { id: "calculator", mode: "canvas-top", x: 0, y: 0, dockX: 10 },
  { id: "analytics", mode: "canvas-top", x: 0, y: 0, dockX: 20 },
  { id: "ai-terminal", mode: "lower-left", x: 0, y: 0 },
  { id: "metadata", mode: "float", x: 420, y: 360, canvasPosition: true },
  { id: "gamefi", mode: "float", x: 760, y: 420, canvasPosition: true },
  { id: "reports", mode: "float", x: 560, y: 520, canvasPosition: true },
  { id: "file-box", mode: "float", x: 900, y: 300, canvasPosition: true },
  { id: "agent-wallets", mode: "upper-right", x: 0, y: 0 },
];

async function withLayout(layout, work) {
  const dataHome = makeDataHome();
  const session = await startProgram({ dataHome });
  try {
    await session.waitFor("return !!document.querySelector('.zantro-shell')", { timeout: 20_000 });
    await session.execute("localStorage.setItem('vorlix:dravenko:workspace-panels:v3', arguments[0])", [JSON.stringify(layout)]);
    await session.execute("sessionStorage.setItem('dock-bench-reloaded', '1'); location.reload()");
    // The page unloads under the polling script now and then; poll until the reloaded page answers.
    for (let attempt = 0; ; attempt++) {
      try {
        await session.waitFor(
          "return sessionStorage.getItem('dock-bench-reloaded') === '1' && performance.navigation.type === 1 && !!document.querySelector('.zantro-shell') && !document.querySelector('.zantro-startup')",
          { timeout: 20_000 },
        );
        break;
      } catch (error) {
        if (attempt > 20) throw error;
      }
    }
    await session.setWindowRect({ width: 1440, height: 900 });
    return await work(session);
  } finally {
    await session.close();
    removeDataHome(dataHome);
  }
}

const startFrames = (session) =>
  session.execute(`
    // A loop of its own per round: the previous round's last callback may
    // still be pending (frames come late under load) and must not record
    // into this round, where it would count each frame twice.
    const frames = (window.__benchFrames = []);
    const run = (window.__benchRun = {});
    const loop = (time) => {
      if (window.__benchRun !== run) return;
      frames.push(time);
      requestAnimationFrame(loop);
    };
    requestAnimationFrame(loop);`);

async function stopFrames(session) {
  const times = await session.execute("window.__benchRun = null; return window.__benchFrames");
  if (times.length < 2) return NaN;
  return (times.at(-1) - times[0]) / (times.length - 1);
}

async function resizeRound(session) {
  await startFrames(session);
  for (let step = 0; step < resizeSteps; step++) {
    const wide = step % 2 === 1;
    await session.setWindowRect({ width: wide ? 1440 : 1100, height: wide ? 900 : 700 });
  }
  const perFrame = await stopFrames(session);
  await session.setWindowRect({ width: 1440, height: 900 });
  return perFrame;
}

async function dragRound(session, dragged) {
  const start = await session.execute(
    `const heading = arguments[0] && document.querySelector('[data-zantro-tool="' + arguments[0] + '"] .zantro-tool-frame-heading');
     const area = document.querySelector('.zantro-canvas-viewport').getBoundingClientRect();
     if (!heading) return { x: Math.round(area.left + 400), y: Math.round(area.bottom - 120) };
     const r = heading.getBoundingClientRect();
     return { x: Math.round(r.left + 24), y: Math.round(r.top + r.height / 2) };`,
    [dragged],
  );
  const zones = await session.execute(
    `return ['upper-right', 'upper-left', 'canvas-top', 'lower-left'].map((zone) => {
       const r = document.querySelector('[data-zantro-dock="' + zone + '"]').getBoundingClientRect();
       return { x: Math.round(r.left + Math.min(60, r.width / 2)), y: Math.round(r.height > 0 ? r.top + r.height / 2 : r.bottom - 20) };
     });`,
  );
  const path = [start, ...zones, start];
  const moves = [];
  for (let step = 1; step <= dragSteps; step++) {
    const at = (step / dragSteps) * (path.length - 1);
    const from = path[Math.floor(at)];
    const to = path[Math.min(path.length - 1, Math.floor(at) + 1)];
    const t = at - Math.floor(at);
    moves.push({ x: from.x + (to.x - from.x) * t, y: from.y + (to.y - from.y) * t, duration: 16 });
  }
  await startFrames(session);
  // Released where it was pressed: the panel lands back on the canvas.
  await session.mouse([start, "down", ...moves, "up"]);
  return stopFrames(session);
}

const median = (values) => {
  const sorted = values.filter(Number.isFinite).sort((a, b) => a - b);
  return sorted.length ? sorted[Math.floor(sorted.length / 2)] : NaN;
};

const results = { resize: { full: [], empty: [] }, drag: { full: [], empty: [] } };
for (let round = 0; round < rounds; round++) {
  await withLayout(fullLayout, async (session) => {
    results.resize.full.push(await resizeRound(session));
    results.drag.full.push(await dragRound(session, "reports"));
  });
  await withLayout([], async (session) => {
    results.resize.empty.push(await resizeRound(session));
    results.drag.empty.push(await dragRound(session, null));
  });
}

for (const [name, runs] of Object.entries(results)) {
  const full = median(runs.full);
  const empty = median(runs.empty);
  console.log(
    `${name}: ${full.toFixed(2)} ms/frame with the panels, ${empty.toFixed(2)} ms/frame empty, ratio ${(full / empty).toFixed(3)}` +
      ` (rounds: ${runs.full.map((v) => v.toFixed(2)).join(", ")} | ${runs.empty.map((v) => v.toFixed(2)).join(", ")})`,
  );
}
