// Exchange rates through the real program against a fake CoinGecko on
// loopback: the page learns the base from the back end, "Refresh Now"
// fetches and caches the rates that the calculator's tiles then show, and a
// custom http:// endpoint is refused with the cache kept as it was.
import { test } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { makeDataHome, removeDataHome, startProgram } from "./webdriver.js";
import { startCoinGeckoFake } from "../fakes/coingecko_fake.js";

const CACHE_KEY = "vorlix:currency:cache:v1";
const button = (name) => `//button[normalize-space()='${name}']`;
const textShown = (text) => `return document.body.innerText.includes(${JSON.stringify(text)})`;

test("rates refresh from the fake, show in the calculator, and a custom http endpoint is refused", async () => {
  const dataHome = makeDataHome();
  const fake = await startCoinGeckoFake();
  const endpoints = join(dataHome, "endpoints.json");
  writeFileSync(endpoints, JSON.stringify({ coingecko: fake.base }));
  const env = { ZANTRO_ENDPOINTS_FILE: endpoints, XDG_CONFIG_HOME: join(dataHome, "config"), XDG_CACHE_HOME: join(dataHome, "cache") };
  let session;
  try {
    session = await startProgram({ dataHome, env });
    await session.waitFor("return document.querySelector('.zantro-shell') !== null && document.querySelector('.zantro-startup') === null");
    await session.click("//div[@role='menubar']/button[normalize-space()='Settings']");
    await session.click("//*[@role='menuitem' and normalize-space()='Exchange Rates / APIs']");
    await session.waitFor("return document.querySelector('[role=dialog][aria-label=\"Exchange Rates / APIs\"]') !== null");
    await session.waitFor(textShown("Last update: Never updated"));

    await session.click(button("Refresh Now"));
    await session.waitFor(`return (localStorage.getItem(${JSON.stringify(CACHE_KEY)}) || "").includes("100000")`);
    const asked = fake.requests.filter((request) => request.path === "/api/v3/simple/price");
    assert.equal(asked.length, 1);
    assert.deepEqual(asked[0].query, { ids: "bitcoin,ethereum,solana", vs_currencies: "eur,usd" });
    const cache = await session.execute(`return localStorage.getItem(${JSON.stringify(CACHE_KEY)})`);

    // The docked calculator's tiles read the cached rates.
    await session.execute("window.dispatchEvent(new CustomEvent('zantro:open-workspace-panel', { detail: 'currency' }))");
    await session.waitFor("return [...document.querySelectorAll('.zantro-currency-tile')].some((tile) => tile.title.startsWith('bitcoin · €90,000.00'))");

    await session.execute(
      "const select = [...document.querySelectorAll('label')].find((l) => l.textContent.startsWith('Rate provider')).querySelector('select');" +
        "const set = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set; set.call(select, 'custom');" +
        "select.dispatchEvent(new Event('change', { bubbles: true }));",
    );
    await session.type("//label[contains(., 'Custom API URL')]//input", `${fake.base}/rates`);
    await session.click(button("Refresh Now"));
    await session.waitFor(textShown("Custom provider must use HTTPS. Cached rates, if available, remain unchanged."));
    assert.equal(await session.execute(`return localStorage.getItem(${JSON.stringify(CACHE_KEY)})`), cache);
    assert.equal(fake.requests.length, 1);
  } finally {
    await session?.close();
    await fake.close();
    removeDataHome(dataHome);
  }
});
