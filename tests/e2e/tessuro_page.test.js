// Tessuro's packaged page in Debian's chromium, framed the way the plug-in
// host frames it: the forecast module must load under the page's own policy,
// and the presentation message switches between inputs and results.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { launchBrowser } from "./bridges.js";
import { DEADLINE_MS } from "./webdriver.js";

const panel = readFileSync(join(import.meta.dirname, "..", "..", "web", "plugins", "tessuro", "panel.html"), "utf8");
let browser;

before(async () => {
  browser = await launchBrowser();
});
after(async () => browser?.close());

async function framed() {
  const page = await browser.newPage();
  await page.route("http://127.0.0.1:9/**", (route) => route.fulfill({ contentType: "text/html", body: "<!doctype html><body></body>" }));
  await page.goto("http://127.0.0.1:9/host.html");
  await page.evaluate((html) => {
    const frame = document.createElement("iframe");
    frame.setAttribute("sandbox", "allow-scripts allow-downloads");
    frame.style.cssText = "width:760px;height:700px";
    frame.srcdoc = html;
    document.body.appendChild(frame);
  }, panel);
  await page.waitForFunction(() => document.querySelector("iframe")?.contentWindow && window.frames.length === 1);
  const frame = page.frames().find((candidate) => candidate !== page.mainFrame());
  await frame.waitForSelector("#engine[hidden]", { state: "attached", timeout: DEADLINE_MS });
  const present = (docked) =>
    page.evaluate((d) => document.querySelector("iframe").contentWindow.postMessage({ type: "zantro-tool-presentation", docked: d, theme: { "--accent": "#ff0000" }, fontFamily: "serif" }, "*"), docked);
  return { page, frame, present };
}

const visiblePage = (frame) => frame.evaluate(() => [...document.querySelectorAll("section[data-page]")].filter((s) => !s.hidden).map((s) => s.dataset.page));

test("the forecast module loads under the page's policy and the example is analysed", async () => {
  const { page, frame } = await framed();
  assert.equal(await frame.locator("#rows tr").count(), 14);
  await frame.selectOption("#page", "analysis");
  const figures = await frame.locator("#figures").innerText();
  assert.match(figures, /PAST · Average\n7\.36 Ops\n14 historical observations/);
  assert.match(figures, /TARGET · Goal\n20 Ops\nTarget missed in forecast/);
  assert.equal(await frame.locator("#chart svg [data-series]").count(), 3);
  assert.match(await frame.locator("#perspectives").innerText(), /^01 — What happened\? 14 observations/);
  assert.equal(await frame.locator("#accuracy").innerText(), "Not yet measured");
  assert.equal(await frame.locator("#card-position").innerText(), "1 / 3 · History & Scenario");
  await frame.click("#card-next");
  await frame.waitForFunction(() => document.querySelector("#card-position").textContent === "2 / 3 · Historical / Current / Forecast / Gap");
  await page.close();
});

test("docking shows the results; floating again shows the chosen input page", async () => {
  const { page, frame, present } = await framed();
  await frame.selectOption("#page", "model");
  assert.deepEqual(await visiblePage(frame), ["model"]);
  await present(true);
  await frame.waitForFunction(() => !document.querySelector('section[data-page="analysis"]').hidden);
  assert.deepEqual(await visiblePage(frame), ["analysis"]);
  assert.equal(await frame.evaluate(() => document.querySelector(".page-choice").hidden), true);
  assert.equal(await frame.evaluate(() => document.documentElement.style.getPropertyValue("--accent")), "#ff0000");
  await present(false);
  await frame.waitForFunction(() => !document.querySelector('section[data-page="model"]').hidden);
  assert.deepEqual(await visiblePage(frame), ["model"]);
  await page.close();
});

test("the table keeps the later of two rows with one date, and inputs recalculate at once", async () => {
  const { page, frame } = await framed();
  await frame.evaluate(() => {
    const rows = document.querySelectorAll("#rows tr");
    const last = rows[rows.length - 1].querySelectorAll("input");
    const before = rows[rows.length - 2].querySelectorAll("input");
    before[0].value = last[0].value;
    before[0].dispatchEvent(new Event("input", { bubbles: true }));
  });
  await frame.selectOption("#page", "analysis");
  assert.match(await frame.locator("#figures").innerText(), /13 historical observations/);
  await frame.selectOption("#page", "data");
  await frame.fill("#horizon", "400");
  await frame.fill("#target", "1");
  await frame.selectOption("#page", "analysis");
  assert.match(await frame.locator("#figures").innerText(), /Target met in forecast/);
  assert.match(await frame.locator("#chart").innerHTML(), /\+365 days/);
  await frame.selectOption("#page", "export");
  await frame.click("#copy-summary");
  await frame.waitForFunction(() => document.querySelector("#status").textContent !== "");
  assert.equal(await frame.locator("#status").innerText(), "Clipboard unavailable; export JSON instead.");
  await page.close();
});

test("importing history CSV replaces the table; a bad file shows its failure", async () => {
  const { page, frame } = await framed();
  await frame.selectOption("#page", "history");
  await frame.setInputFiles("#import-csv", { name: "h.csv", mimeType: "text/csv", buffer: Buffer.from("\uFEFFdate;value\n2020-01-01;\"1,5\"\n2020-01-02;3\n") });
  await frame.waitForFunction(() => document.querySelectorAll("#rows tr").length === 2);
  await frame.setInputFiles("#import-csv", { name: "bad.csv", mimeType: "text/csv", buffer: Buffer.from("nothing,here\n") });
  await frame.waitForFunction(() => document.querySelector("#status").textContent.startsWith("CSV import failed"));
  assert.equal(await frame.locator("#status").innerText(), "CSV import failed: No valid rows (date,value)");
  assert.equal(await frame.locator("#rows tr").count(), 2);
  await page.close();
});
