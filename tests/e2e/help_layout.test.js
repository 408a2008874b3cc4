// Layout that the program's window cannot show (it has a minimum width),
// in Debian's chromium: the welcome's columns stack at 700 px and below, and
// the context-help guide page follows the light or dark preference.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { launchBrowser } from "./bridges.js";

const WEB = resolve(import.meta.dirname, "..", "..", "web");
const welcomeCss = readFileSync(join(WEB, "src", "zantro", "welcome", "ZantroWelcome.css"), "utf8");

test("welcome columns stack at 700 px; the context help page follows the colour preference", async (t) => {
  const browser = await launchBrowser();
  t.after(() => browser.close());
  const page = await browser.newPage();
  await page.setContent(
    `<style>${welcomeCss}</style>
     <dialog class="zantro-welcome" open><div class="zantro-welcome-body">
       <div class="zantro-welcome-media"><img class="zantro-welcome-poster" alt=""></div>
       <div class="zantro-welcome-content">text</div></div></dialog>`,
  );
  const layout = () =>
    page.evaluate(() => {
      const body = document.querySelector(".zantro-welcome-body");
      return [
        getComputedStyle(body).gridTemplateColumns.split(" ").length,
        getComputedStyle(document.querySelector(".zantro-welcome-poster")).maxHeight,
      ];
    });
  for (const [width, expected] of [
    [1200, [2, "650px"]],
    [701, [2, "650px"]],
    [700, [1, "260px"]],
    [480, [1, "260px"]],
  ]) {
    await page.setViewportSize({ width, height: 800 });
    assert.deepEqual(await layout(), expected, `${width} px`);
  }

  await page.goto(pathToFileURL(join(WEB, "public", "zantro-guide", "context-help.html")).href);
  const background = () => page.evaluate(() => getComputedStyle(document.body).backgroundColor);
  await page.emulateMedia({ colorScheme: "dark" });
  assert.equal(await background(), "rgb(16, 20, 29)");
  await page.emulateMedia({ colorScheme: "light" });
  assert.equal(await background(), "rgb(255, 255, 255)");
});
