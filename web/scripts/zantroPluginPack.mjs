// Packs a plug-in source folder (web/plugins/<id>/) into a .zantroplugin
// file that is the same, byte for byte, on every build: members in a fixed
// order, each deflated at one level and dated 1 January 2020 00:00, so the
// digest that the front end trusts stays valid until the sources change.
import { createHash } from "node:crypto";
import { existsSync, readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { zipSync } from "fflate";

export const pluginSourcesFolder = resolve(import.meta.dirname, "..", "plugins");

// The order of the members inside every package; the wallet page and script
// exist only for the package with the Wallet Bridge.
const memberOrder = ["manifest.json", "panel.html", "icon.png", "wallet.html", "wallet.js"];

// A local-time date: the ZIP format stores the wall-clock fields, so this
// gives 2020-01-01 00:00 in the archive whatever the build machine's zone.
const memberDate = () => new Date(2020, 0, 1, 0, 0, 0);

/** The package file of one plug-in source folder. */
export function packPluginFolder(folder) {
  const members = {};
  for (const name of memberOrder) {
    const path = join(folder, name);
    if (!existsSync(path)) continue;
    members[name] = [new Uint8Array(readFileSync(path)), { level: 9, mtime: memberDate() }];
  }
  return zipSync(members);
}

export function sha256Hex(bytes) {
  return createHash("sha256").update(bytes).digest("hex");
}

/** Every packed plug-in: id, version, file name (id and version; the build adds its hash), bytes and digest. */
export function packAllPlugins(root = pluginSourcesFolder) {
  const ids = ["zantro-ai", "tessuro", "calvane"];
  return ids.map((folderName) => {
    const folder = join(root, folderName);
    const manifest = JSON.parse(readFileSync(join(folder, "manifest.json"), "utf8"));
    const bytes = packPluginFolder(folder);
    return { id: manifest.id, version: manifest.version, license: manifest.license, fileName: `${manifest.id}-${manifest.version}.zantroplugin`, bytes, sha256: sha256Hex(bytes) };
  });
}
