// Screenshot preparation of the AI terminal where a canvas really decodes and
// encodes PNG: Debian's chromium. The module is bundled from the page source
// as it is, and driven with files the page builds itself.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { join, resolve } from "node:path";
import { launchBrowser } from "./bridges.js";

const WEB = resolve(import.meta.dirname, "..", "..", "web");
const esbuild = createRequire(join(WEB, "package.json"))("esbuild");

async function bundle() {
  const result = await esbuild.build({
    entryPoints: [join(WEB, "src", "zantro", "assistant", "terminalImages.ts")],
    bundle: true,
    format: "iife",
    globalName: "terminalImages",
    write: false,
  });
  return result.outputFiles[0].text;
}

test("prepareScreenshot checks signatures, scales to 1600 pixels and steps down by 0.75 until the PNG fits", async (t) => {
  const browser = await launchBrowser();
  t.after(() => browser.close());
  const page = await browser.newPage();
  const script = await bundle();
  // A localhost address is a secure context, which random UUIDs need.
  await page.route("http://localhost/terminal", (route) =>
    route.fulfill({ contentType: "text/html", body: `<!doctype html><script>${script.replaceAll("</script", "<\\/script")}</script>` }),
  );
  await page.goto("http://localhost/terminal");

  const outcome = await page.evaluate(async () => {
    const { prepareScreenshot } = window.terminalImages;
    const pngFile = async (width, height, noisy, name = "shot.png") => {
      const canvas = document.createElement("canvas");
      canvas.width = width;
      canvas.height = height;
      const context = canvas.getContext("2d");
      if (noisy) {
        const data = context.createImageData(width, height);
        for (let index = 0; index < data.data.length; index += 1) data.data[index] = (Math.random() * 256) | 0;
        for (let index = 3; index < data.data.length; index += 4) data.data[index] = 255;
        context.putImageData(data, 0, 0);
      } else {
        context.fillStyle = "#3a6";
        context.fillRect(0, 0, width, height);
      }
      const blob = await new Promise((done) => canvas.toBlob(done, "image/png"));
      return new File([blob], name, { type: "image/png" });
    };
    const attempt = async (file, cancel = () => {}) => {
      try {
        const shot = await prepareScreenshot(file, cancel);
        return { width: shot.width, height: shot.height, name: shot.name, length: shot.imageUrl.length, png: shot.imageUrl.startsWith("data:image/png;base64,") };
      } catch (error) {
        return { error: error.message };
      }
    };
    const gif = new Uint8Array([71, 73, 70, 56, 57, 97, 1, 0, 1, 0, 0, 0]);
    let checks = 0;
    return {
      flat: await attempt(await pngFile(4000, 3000, false, "a\u0001b.png")),
      noisy: await attempt(await pngFile(2000, 1500, true)),
      small: await attempt(await pngFile(30, 20, false)),
      gifType: await attempt(new File([gif], "x.gif", { type: "image/gif" })),
      gifBytesAsPng: await attempt(new File([gif], "x.png", { type: "image/png" })),
      empty: await attempt(new File([], "x.png", { type: "image/png" })),
      cancelled: await attempt(await pngFile(40, 30, false), () => {
        checks += 1;
        if (checks > 2) throw new Error("Screenshot loading cancelled.");
      }),
    };
  });

  assert.deepEqual(outcome.flat, { width: 1600, height: 1200, name: "ab.png", length: outcome.flat.length, png: true });
  assert.deepEqual(outcome.small, { width: 30, height: 20, name: "shot.png", length: outcome.small.length, png: true });
  // Noise barely compresses (a 2000 x 1500 source keeps the file under
  // 16 MB): the first size is too large, and each next
  // size is the previous one times 0.75 until the text fits.
  const ladder = [[1200, 900], [900, 675], [675, 506], [506, 380]];
  assert.ok(ladder.some(([width, height]) => outcome.noisy.width === width && outcome.noisy.height === height), JSON.stringify(outcome.noisy));
  assert.ok(outcome.noisy.length <= 2_400_000);
  assert.deepEqual(outcome.gifType, { error: "Attach PNG, JPG or WebP screenshots." });
  assert.deepEqual(outcome.gifBytesAsPng, { error: "This file is not a supported PNG, JPG or WebP image." });
  assert.deepEqual(outcome.empty, { error: "Each screenshot must be between 1 byte and 16 MB." });
  assert.deepEqual(outcome.cancelled, { error: "Screenshot loading cancelled." });
});
