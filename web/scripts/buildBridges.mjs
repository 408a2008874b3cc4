// Builds each bridge page's script into one self-contained file (its modules
// and libraries inlined, no imports left), for the program to embed:
//   node scripts/buildBridges.mjs <output folder>
import { resolve } from "node:path";
import { build } from "vite";

const entries = {
  "xverse-bridge": "src/zantro/bridges/xverseBridge.ts",
  "evm-bridge": "src/zantro/bridges/metamaskBridge.ts",
  "solana-bridge": "src/zantro/bridges/phantomBridge.ts",
  "trust-bitcoin-bridge": "src/zantro/bridges/trustBitcoinBridge.ts",
  "tron-bridge": "src/zantro/bridges/tronBridge.ts",
  "inscribe-bridge": "src/zantro/bridges/inscribeBridge.ts",
};

const outDir = resolve(process.argv[2] ?? "bridge-dist");
const root = resolve(import.meta.dirname, "..");

for (const [name, entry] of Object.entries(entries)) {
  await build({
    root,
    configFile: false,
    logLevel: "warn",
    publicDir: false,
    define: { "process.env.NODE_ENV": JSON.stringify("production") },
    build: {
      outDir,
      emptyOutDir: false,
      target: "es2020",
      minify: true,
      sourcemap: false,
      lib: { entry: resolve(root, entry), formats: ["iife"], name: "zantroBridge", fileName: () => `${name}.js` },
      rollupOptions: { output: { inlineDynamicImports: true } },
    },
  });
}
