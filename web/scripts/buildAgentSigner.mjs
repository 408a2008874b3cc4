// Bundles the AI Wallet inscription signer (its two modules and the bitcoin
// libraries) into one CommonJS file that runs with Node.js alone, for the
// program to embed:
//   node scripts/buildAgentSigner.mjs <source folder> <output file>
import { resolve } from "node:path";
import { build } from "esbuild";

const [source, outfile] = process.argv.slice(2);
const root = resolve(import.meta.dirname, "..");

await build({
  entryPoints: [resolve(source, "runner.mjs")],
  outfile: resolve(outfile),
  bundle: true,
  platform: "node",
  format: "cjs",
  target: "node22",
  nodePaths: [resolve(root, "node_modules")],
  legalComments: "inline",
  logLevel: "warning",
});
