// The bare side of ai_package_bench: the same chromium through playwright-core
// alone, opening and screenshotting one page per round (the browser launched
// once, as the worker keeps it). Prints {"rounds", "ms"} as JSON.
import { createRequire } from "node:module";

const [runtimeFolder, url, roundsText] = process.argv.slice(2);
const { chromium } = createRequire(runtimeFolder + "/")("playwright-core");
const rounds = Number(roundsText);
const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", headless: true, chromiumSandbox: true });
const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
const once = async () => {
  const page = await context.newPage();
  await page.goto(url, { waitUntil: "load" });
  await page.screenshot({ type: "png" });
  await page.close();
};
await once();
const start = performance.now();
for (let i = 0; i < rounds; i++) await once();
const ms = performance.now() - start;
await browser.close();
process.stdout.write(JSON.stringify({ rounds, ms }));
