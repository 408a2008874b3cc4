#!/usr/bin/env node
// Opening a File Box folder of 10,000 entries (a tenth of them PNG images)
// in the browser panel of the real program: from openFileBox to the footer
// counting every entry, against the bare zantro_files_box_list round trip of
// the same folder from the same page in the same run. The browser puts a
// large folder on screen a slice at a time, so the time until every entry is
// in the page is reported too. Also counts the preview requests the opening
// made (up to the footer, and one second later).
//   xvfb-run -a -s "-screen 0 1920x1080x24" node bench/file_box_browser_bench.mjs [rounds]
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { makeDataHome, removeDataHome, startProgram } from "../tests/e2e/webdriver.js";

const rounds = Number(process.argv[2] ?? 5);
const quick = process.env.BENCH_ENTRIES;
const entries = Number(quick ?? 10_000);
const PNG_1x1 = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==",
  "base64",
);

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const dataHome = makeDataHome();
const folder = join(dataHome, "com.vorlix.zantro", "Files", "Big");
mkdirSync(folder, { recursive: true });
for (let index = 0; index < entries; index++) {
  if (index % 10 === 0) writeFileSync(join(folder, `entry${index}.png`), PNG_1x1);
  else writeFileSync(join(folder, `entry${index}.txt`), `entry ${index}\n`);
}

const session = await startProgram({ dataHome });
try {
  await session.waitFor("return !!document.querySelector('.zantro-shell') && !document.querySelector('.zantro-startup')", {
    timeout: 20_000,
  });
  const opening = [];
  const filled = [];
  const listing = [];
  const previews = [];
  const previewsLater = [];
  for (let round = 0; round < rounds; round++) {
    const bare = await session.executeAsync(
      `const done = arguments[0];
       const start = performance.now();
       window.__ZANTRO_SHELL__.invoke('zantro_files_box_list', { path: 'Big' }).then((list) => done([performance.now() - start, list.length]), (error) => done([0, String(error)]));`,
    );
    listing.push(bare[0]);
    const opened = await session.executeAsync(
      `const done = arguments[arguments.length - 1];
       const wanted = arguments[0] + ' entries · 0 selected';
       const hooks = window.__ZANTRO_AUTOMATION__;
       const before = hooks.previewRequestCount();
       window.__benchPreviewsBefore = before;
       const start = performance.now();
       let footer = null;
       let previews = 0;
       const check = () => {
         if (footer === null && document.querySelector('.zantro-file-box-status')?.textContent === wanted) {
           footer = performance.now() - start;
           previews = hooks.previewRequestCount() - before;
         }
         if (footer !== null && document.querySelectorAll('.zantro-file-box-entry').length === arguments[0]) {
           done([footer, previews, performance.now() - start]);
         } else requestAnimationFrame(check);
       };
       hooks.openFileBox('Big');
       requestAnimationFrame(check);`,
      [entries],
    );
    opening.push(opened[0]);
    filled.push(opened[2]);
    previews.push(opened[1]);
    await new Promise((resolve) => setTimeout(resolve, 1000));
    previewsLater.push(await session.execute("return window.__ZANTRO_AUTOMATION__.previewRequestCount() - window.__benchPreviewsBefore"));
    await session.execute("window.__ZANTRO_AUTOMATION__.closeFileBox()");
    await session.waitFor("return !document.querySelector('[data-zantro-tool=\"file-box\"]')");
    console.log(
      `round ${round + 1}: open ${opened[0].toFixed(1)} ms (all entries on screen ${opened[2].toFixed(1)} ms), bare list ${bare[0].toFixed(1)} ms (${bare[1]} entries), ` +
        `previews ${opened[1]} at the footer, ${previewsLater.at(-1)} after 1 s`,
    );
  }
  const open = median(opening);
  const list = median(listing);
  console.log(`median open-to-footer ${open.toFixed(1)} ms, median bare list ${list.toFixed(1)} ms, ratio ${(open / list).toFixed(2)}`);
  console.log(`median until all ${entries} entries are on screen ${median(filled).toFixed(1)} ms, ratio ${(median(filled) / list).toFixed(2)}`);
  console.log(`preview requests: ${median(previews)} at the footer, ${median(previewsLater)} after one second (of ${entries / 10} images)`);
} finally {
  await session.close();
  removeDataHome(dataHome);
}
