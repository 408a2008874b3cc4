// The gateway layout's panel styles in a real browser engine (Debian's
// chromium): summary rows only in a docked frame, detail rows only in a
// floating one, both decided differently inside the tabbed AI settings view,
// and the frame title hidden for a gateway-layout section unless the frame
// holds the tabbed view.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { launchBrowser } from "./bridges.js";

const css = readFileSync(resolve(import.meta.dirname, "..", "..", "web", "src", "zantro", "assistant", "ZantroToolGatewayPanel.css"), "utf8");

const section = `<fieldset class="zantro-tool-gateway">
  <div class="zantro-tool-gateway-row zantro-tool-gateway-summary">Model</div>
  <div class="zantro-tool-gateway-row zantro-tool-gateway-detail">Policy</div>
</fieldset>`;
const frame = (id, presentation, body) =>
  `<section id="${id}" class="zantro-tool-frame" data-zantro-presentation="${presentation}">
     <div class="zantro-tool-frame-heading"><b class="zantro-tool-frame-title">Title</b></div>${body}</section>`;

test("gateway-layout rows and frame titles follow the frame's presentation", async () => {
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage();
    await page.setContent(
      `<style>${css}</style>` +
        frame("docked", "docked", section) +
        frame("floating", "floating", section) +
        frame("tabs", "floating", `<div class="zantro-ai-settings-tabs">${section}</div>`) +
        frame("plain", "floating", "<p>Counter</p>"),
    );
    const shown = await page.evaluate(() =>
      Object.fromEntries(
        ["docked", "floating", "tabs", "plain"].map((id) => {
          const visible = (selector) => {
            const element = document.querySelector(`#${id} ${selector}`);
            return element ? getComputedStyle(element).display !== "none" : null;
          };
          return [id, { title: visible(".zantro-tool-frame-title"), summary: visible(".zantro-tool-gateway-summary"), detail: visible(".zantro-tool-gateway-detail") }];
        }),
      ),
    );
    assert.deepEqual(shown, {
      docked: { title: false, summary: true, detail: false },
      floating: { title: false, summary: false, detail: true },
      tabs: { title: true, summary: false, detail: true },
      plain: { title: true, summary: null, detail: null },
    });
  } finally {
    await browser.close();
  }
});
