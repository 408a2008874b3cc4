// Builds Tessuro's panel.html from its sources: the forecast module compiled
// from WebAssembly text with wabt's wat2wasm, and the page script bundled by
// esbuild with the module's bytes inlined. The output is the same, byte for
// byte, on every build, so the package digest stays trusted.
//   node scripts/buildTessuro.mjs [--check]
// With --check nothing is written; the run fails when panel.html is stale.
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { build } from "esbuild";

const folder = resolve(import.meta.dirname, "..", "plugins", "tessuro");
const source = join(folder, "src");

export function compileForecastModule() {
  const work = mkdtempSync(join(tmpdir(), "tessuro-"));
  try {
    const output = join(work, "forecast.wasm");
    const run = spawnSync("wat2wasm", [join(source, "forecast.wat"), "-o", output], { encoding: "utf8" });
    if (run.error) throw new Error(`wat2wasm could not run (install wabt): ${run.error.message}`);
    if (run.status !== 0) throw new Error(`wat2wasm failed: ${run.stderr}`);
    return readFileSync(output);
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}

export async function buildTessuroPanel() {
  const wasm = compileForecastModule();
  const bundle = await build({
    entryPoints: [join(source, "page.ts")],
    bundle: true,
    write: false,
    format: "iife",
    target: "es2020",
    minify: true,
    legalComments: "none",
    define: { FORECAST_WASM_BASE64: JSON.stringify(wasm.toString("base64")) },
    logLevel: "silent",
  });
  // The script sits inside a script element: nothing in it may close that.
  const script = bundle.outputFiles[0].text.replace(/<\/(script)/gi, "<\\/$1").trimEnd();
  const template = readFileSync(join(source, "template.html"), "utf8");
  return template.replace("/*__SCRIPT__*/", () => script);
}

if (process.argv[1] && resolve(process.argv[1]) === resolve(import.meta.filename)) {
  const html = await buildTessuroPanel();
  const target = join(folder, "panel.html");
  if (process.argv.includes("--check")) {
    if (readFileSync(target, "utf8") !== html) {
      console.error("plugins/tessuro/panel.html is stale: run node scripts/buildTessuro.mjs");
      process.exit(1);
    }
  } else {
    writeFileSync(target, html);
    console.log(`panel.html ${Buffer.byteLength(html)} bytes`);
  }
}
