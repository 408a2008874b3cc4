// The embedded plug-in packages as the build hands them to the program:
// under assets/ of the page's build output, each named by its id, version
// and content hash (<id>-<version>-<hash>.zantroplugin). Tests read the same
// bytes the program serves instead of packing their own.
import { readFileSync, readdirSync } from "node:fs";
import { join, resolve } from "node:path";
import { PROGRAM } from "./webdriver.js";

const ROOT = resolve(import.meta.dirname, "..", "..");
export const webAssets = resolve(PROGRAM, "..", "web-dist", "assets");

/** The version the build packs for a plug-in, from its source manifest. */
export function releasedVersion(id) {
  return JSON.parse(readFileSync(join(ROOT, "web", "plugins", id, "manifest.json"), "utf8")).version;
}

/** The file name of one embedded package; exactly one must exist. */
export function releasedPackageName(id) {
  const prefix = `${id}-${releasedVersion(id)}-`;
  const names = readdirSync(webAssets).filter(
    (name) => name.startsWith(prefix) && /^[\w-]{8}\.zantroplugin$/.test(name.slice(prefix.length)),
  );
  if (names.length !== 1) throw new Error(`expected one ${prefix}<hash>.zantroplugin in ${webAssets}, found ${names.length}`);
  return names[0];
}

export function releasedPackage(id) {
  return readFileSync(join(webAssets, releasedPackageName(id)));
}
