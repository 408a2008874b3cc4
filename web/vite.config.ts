import { mkdirSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { defineConfig, type Plugin, type Rollup } from "vite";

type OutputChunk = Rollup.OutputChunk;

// The end-to-end hooks are loaded by the page only under WebDriver, as a
// chunk of their own. That chunk, and any chunk only it reaches, leaves the
// page's output here and goes to a folder of its own
// (ZANTRO_WEB_AUTOMATION_OUT_DIR), which the program embeds apart and serves
// only when started with --automation: the shipped page holds no test hook.
// The chunks the page itself loads later (panels and the libraries only they
// use) stay. Runs first, so the build profile lists only what the page ships.
function automationChunks(): Plugin {
  return {
    name: "zantro-automation-chunks",
    apply: "build",
    generateBundle(_options, bundle) {
      const outDir = resolve(__dirname, process.env.ZANTRO_WEB_AUTOMATION_OUT_DIR ?? "dist-automation");
      rmSync(outDir, { recursive: true, force: true });
      const chunks = new Map<string, OutputChunk>();
      for (const [fileName, output] of Object.entries(bundle)) if (output.type === "chunk") chunks.set(fileName, output);
      const isHooks = (chunk: OutputChunk) => chunk.facadeModuleId === resolve(__dirname, "src/automation.ts");
      // What the page reaches from its entry without passing through the hooks.
      const shipped = new Set<string>();
      const visit = (fileName: string) => {
        const chunk = chunks.get(fileName);
        if (!chunk || shipped.has(fileName) || isHooks(chunk)) return;
        shipped.add(fileName);
        for (const next of [...chunk.imports, ...chunk.dynamicImports]) visit(next);
      };
      for (const [fileName, chunk] of chunks) if (chunk.isEntry) visit(fileName);
      for (const [fileName, chunk] of chunks) {
        if (shipped.has(fileName)) continue;
        const target = join(outDir, fileName);
        mkdirSync(dirname(target), { recursive: true });
        writeFileSync(target, chunk.code);
        delete bundle[fileName];
      }
    },
  };
}

// Emits /zantro-build-profile.json: the page's own source modules that went
// into the bundle, as paths relative to web/, sorted.
function buildProfile(): Plugin {
  return {
    name: "zantro-build-profile",
    apply: "build",
    generateBundle(_options, bundle) {
      const modules = new Set<string>();
      for (const output of Object.values(bundle)) {
        if (output.type !== "chunk") continue;
        for (const id of Object.keys(output.modules)) {
          const path = relative(__dirname, id.split("?")[0]);
          if (!path.startsWith("..") && !path.includes("node_modules") && !path.startsWith("\0")) modules.add(path);
        }
      }
      this.emitFile({
        type: "asset",
        fileName: "zantro-build-profile.json",
        source: JSON.stringify({ modules: [...modules].sort() }, null, 2) + "\n",
      });
    },
  };
}

// Emits the embedded plug-in packages under /assets/ as
// <id>-<version>-<hash>.zantroplugin, packed the same way as the digests in
// the trusted-release list were computed.
function embeddedPlugins(): Plugin {
  return {
    name: "zantro-embedded-plugins",
    apply: "build",
    async generateBundle() {
      const { packAllPlugins } = await import("./scripts/zantroPluginPack.mjs");
      for (const pack of packAllPlugins()) {
        this.emitFile({ type: "asset", name: pack.fileName, source: pack.bytes });
      }
    },
  };
}

// The build output is embedded into the program at build time; the output
// folder is chosen by the CMake build (ZANTRO_WEB_OUT_DIR).
export default defineConfig({
  base: "/",
  plugins: [automationChunks(), buildProfile(), embeddedPlugins()],
  // The scripts keep to ASCII (other characters as escapes): one character
  // above U+00FF anywhere makes the engine hold the whole source text at two
  // bytes a character.
  esbuild: { jsx: "automatic", charset: "ascii" },
  build: {
    outDir: process.env.ZANTRO_WEB_OUT_DIR ?? "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    // Chunks loaded later come from the program's own embedded files, so
    // fetching a chunk's imports after it costs little; no preload helper.
    modulePreload: false,
    // One style sheet with the first script: a panel whose code loads later
    // is styled from its first frame, and the styles are small.
    cssCodeSplit: false,
    chunkSizeWarningLimit: 8192,
    rollupOptions: {
      output: {
        // The first script and one style sheet, named index-<hash>; the
        // chunks the page loads later (and the automation chunk) beside them.
        entryFileNames: "assets/index-[hash].js",
        chunkFileNames: "assets/[name]-[hash].js",
        assetFileNames: (info) =>
          (info.names?.[0] ?? info.name ?? "").endsWith(".css")
            ? "assets/index-[hash][extname]"
            : "assets/[name]-[hash][extname]",
      },
    },
  },
  test: {
    environment: "happy-dom",
    include: ["src/**/*.test.{ts,tsx}"],
    setupFiles: ["src/zantro/testing/vitestSetup.ts"],
    // Component tests render the whole workspace; on a busy or two-core
    // machine that can take far longer than the default five seconds. The
    // limit only ends a test that is stuck, so it is generous.
    testTimeout: 300_000,
    hookTimeout: 300_000,
  },
});
