#!/usr/bin/env node
// Welcome and context help in the real window.
//   xvfb-run -a -s "-screen 0 1920x1080x24" node bench/welcome_help_bench.mjs [rounds]
//
// - start: from the WebDriver session request (which launches the program)
//   to the welcome dialog being open, against the same start with
//   "Don’t show again" set, measured to the end of the start-up overlay
//   (the moment the welcome would open). Both are timed on this process's
//   clock by polling every 10 ms. Each run also reports whether the video
//   was fetched before anyone pressed play (it must not be).
// - pointer: 1,000 pointer moves dispatched in the page at the menu bar
//   buttons, with help mode on (each move goes through the capture listener
//   and moves the highlight) against help mode off. (Trusted moves through
//   WebDriver cost some 50 ms each on a loaded machine, which would drown
//   the difference.)
import { makeDataHome, removeDataHome, startProgram, WELCOME_HIDDEN_KEY } from "../tests/e2e/webdriver.js";

const rounds = Number(process.argv[2] ?? 5);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const now = () => Number(process.hrtime.bigint()) / 1e6;

async function waitFast(session, script) {
  for (;;) {
    if (await session.execute(script)) return now();
    await new Promise((r) => setTimeout(r, 10));
  }
}

const OVERLAY_GONE = "return !!document.querySelector('main.zantro-shell') && !document.querySelector('.zantro-startup')";
const WELCOME_OPEN = "const d = document.querySelector('dialog.zantro-welcome'); return !!d && d.open";
const VIDEO_FETCHED = "return performance.getEntriesByType('resource').some((e) => e.name.endsWith('.mp4'))";

async function timeStart(hidden) {
  const dataHome = makeDataHome();
  try {
    if (hidden) {
      // A first run sets the key the way the user's tick does.
      const first = await startProgram({ dataHome, welcome: true });
      await first.execute(`localStorage.setItem("${WELCOME_HIDDEN_KEY}", "1")`);
      await first.close();
    }
    const start = now();
    const session = await startProgram({ dataHome, welcome: true });
    try {
      const end = await waitFast(session, hidden ? OVERLAY_GONE : WELCOME_OPEN);
      return { ms: end - start, fetched: await session.execute(VIDEO_FETCHED) };
    } finally {
      await session.close();
    }
  } finally {
    removeDataHome(dataHome);
  }
}

// In the page: 1,000 pointer moves dispatched at the menu bar buttons, each
// followed by a yield through a message channel (after React's scheduler
// task, so a highlight render is inside the time), timed by the page clock.
const SWEEP = `const done = arguments[arguments.length - 1];
  const buttons = [...document.querySelectorAll('.zantro-menu-button')];
  const channel = new MessageChannel();
  const yieldOnce = () => new Promise((resolve) => { channel.port1.onmessage = resolve; channel.port2.postMessage(0); });
  (async () => {
    const start = performance.now();
    for (let i = 0; i < 1000; i++) {
      const button = buttons[i % buttons.length];
      const r = button.getBoundingClientRect();
      button.dispatchEvent(new PointerEvent('pointermove', { bubbles: true, clientX: r.left + r.width / 2, clientY: r.top + r.height / 2 }));
      await yieldOnce();
    }
    done(performance.now() - start);
  })();`;

async function pointerRounds() {
  const dataHome = makeDataHome();
  const session = await startProgram({ dataHome });
  try {
    await session.waitFor(OVERLAY_GONE);
    const off = [];
    const on = [];
    for (let round = 0; round < rounds; round++) {
      off.push(await session.executeAsync(SWEEP));
      await session.execute("document.querySelector('.zantro-context-help-toggle').click()");
      on.push(await session.executeAsync(SWEEP));
      await session.execute("document.querySelector('.zantro-context-help-toggle').click()");
    }
    return { off: median(off), on: median(on) };
  } finally {
    await session.close();
    removeDataHome(dataHome);
  }
}

const welcome = [];
const hidden = [];
let fetched = false;
for (let round = 0; round < rounds; round++) {
  const shown = await timeStart(false);
  const quiet = await timeStart(true);
  welcome.push(shown.ms);
  hidden.push(quiet.ms);
  fetched ||= shown.fetched || quiet.fetched;
}
const pointer = await pointerRounds();
console.log(`start to welcome open:            ${median(welcome).toFixed(0)} ms (median of ${rounds})`);
console.log(`start to overlay end, key set:    ${median(hidden).toFixed(0)} ms`);
console.log(`ratio welcome / key set:          ${(median(welcome) / median(hidden)).toFixed(3)}`);
console.log(`video fetched before play:        ${fetched ? "yes" : "no"}`);
console.log(`1,000 pointer moves, help off:    ${pointer.off.toFixed(0)} ms`);
console.log(`1,000 pointer moves, help on:     ${pointer.on.toFixed(0)} ms`);
console.log(`ratio help on / off:              ${(pointer.on / pointer.off).toFixed(3)}`);
