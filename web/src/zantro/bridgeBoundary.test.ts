// The shell's global object is reached only through the invoke module; this
// holds that line for every page source (tests and their fakes aside).
import { readdirSync, readFileSync } from "node:fs";
import { join, relative } from "node:path";
import { expect, it } from "vitest";

const sourceRoot = join(__dirname, "..");

function sources(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return sources(path);
    return /\.tsx?$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name) ? [path] : [];
  });
}

it("only the invoke module touches the shell object", () => {
  const touching = sources(sourceRoot)
    .filter((path) => readFileSync(path, "utf8").includes("__ZANTRO_SHELL__"))
    .map((path) => relative(sourceRoot, path));
  expect(touching.sort()).toEqual(["zantro/invoke.ts", "zantro/testing/fakeShell.ts"]);
});
