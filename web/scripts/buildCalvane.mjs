// Builds the Calvane package folder from its sources: panel.html bundles the
// inscription tool (React, the session and the panel, with their styles) into
// one page under the package's policy; wallet.html and wallet.js are the
// inscription Wallet Bridge page and script, byte for byte as the back end
// serves and digests them.
//   node scripts/buildCalvane.mjs [--check]
// With --check nothing is written; the run fails when a member is stale.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { spawnSync } from "node:child_process";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { build } from "esbuild";

const web = resolve(import.meta.dirname, "..");
const folder = join(web, "plugins", "calvane");
const bridgePage = resolve(web, "..", "src", "inscribe", "pages", "inscribe_bridge.html");

export async function buildCalvanePanel() {
  const result = await build({
    entryPoints: [join(folder, "src", "page.tsx")],
    bundle: true,
    write: false,
    outdir: "out",
    format: "iife",
    target: "es2020",
    jsx: "automatic",
    minify: true,
    legalComments: "none",
    define: { "process.env.NODE_ENV": '"production"' },
    logLevel: "silent",
  });
  const script = result.outputFiles.find((file) => file.path.endsWith(".js")).text.replace(/<\/(script)/gi, "<\\/$1").trimEnd();
  const style = (result.outputFiles.find((file) => file.path.endsWith(".css"))?.text ?? "").replace(/<\/(style)/gi, "<\\/$1").trimEnd();
  const template = readFileSync(join(folder, "src", "template.html"), "utf8");
  return template.replace("/*__STYLE__*/", () => style).replace("/*__SCRIPT__*/", () => script);
}

/** The inscription bridge script as the program's build makes it. */
export function buildWalletScript() {
  const work = mkdtempSync(join(tmpdir(), "calvane-"));
  try {
    // The same environment as the program's build: a test runner's NODE_ENV
    // would change what the bundler emits.
    const env = { ...process.env };
    delete env.NODE_ENV;
    const run = spawnSync(process.execPath, [join(web, "scripts", "buildBridges.mjs"), work], { cwd: web, encoding: "utf8", env });
    if (run.status !== 0) throw new Error(`bridge build failed: ${run.stderr}`);
    return readFileSync(join(work, "inscribe-bridge.js"));
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}

/** The inscription bridge page as the program embeds and serves it (line ends as LF). */
export function walletPage() {
  return Buffer.from(readFileSync(bridgePage, "utf8").replace(/\r\n/g, "\n"));
}

if (process.argv[1] && resolve(process.argv[1]) === resolve(import.meta.filename)) {
  const panel = await buildCalvanePanel();
  const wallet = buildWalletScript();
  const page = walletPage();
  if (process.argv.includes("--check")) {
    const stale = [
      ["panel.html", Buffer.from(panel)],
      ["wallet.js", wallet],
      ["wallet.html", page],
    ].filter(([name, bytes]) => Buffer.compare(readFileSync(join(folder, name)), bytes) !== 0);
    if (stale.length > 0) {
      console.error(`plugins/calvane is stale (${stale.map(([name]) => name).join(", ")}): run node scripts/buildCalvane.mjs`);
      process.exit(1);
    }
  } else {
    writeFileSync(join(folder, "panel.html"), panel);
    writeFileSync(join(folder, "wallet.js"), wallet);
    writeFileSync(join(folder, "wallet.html"), page);
    console.log(`panel.html ${Buffer.byteLength(panel)} bytes, wallet.js ${wallet.length} bytes`);
  }
}
