// Packs the embedded plug-ins and records their digests in the front end's
// trusted-release list (src/zantro/plugins/officialPluginDigests.ts):
//   node scripts/packPlugins.mjs [<output folder for the package files>]
// A digest already listed for the same id, version and licence is kept, so
// earlier builds of a release stay trusted; a new version or licence starts a
// new list, since an earlier build carries the old manifest and would fail
// the check anyway.
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { packAllPlugins } from "./zantroPluginPack.mjs";

const digestsFile = resolve(import.meta.dirname, "..", "src", "zantro", "plugins", "officialPluginDigests.ts");
const outDir = process.argv[2] ? resolve(process.argv[2]) : null;

const header =
  "// Written by web/scripts/packPlugins.mjs from the embedded packages; edit the\n" +
  "// packages and run it again rather than editing this list.\n";
const text = readFileSync(digestsFile, "utf8");
const listed = JSON.parse(text.slice(text.indexOf("{"), text.lastIndexOf("}") + 1));
for (const pack of packAllPlugins()) {
  const entry = listed.releases.find((release) => release.id === pack.id);
  if (entry && entry.version === pack.version && entry.license === pack.license) {
    if (!entry.sha256.includes(pack.sha256)) entry.sha256.push(pack.sha256);
  } else if (entry) {
    Object.assign(entry, { version: pack.version, license: pack.license, sha256: [pack.sha256] });
  } else {
    listed.releases.push({ id: pack.id, version: pack.version, license: pack.license, sha256: [pack.sha256] });
  }
  if (outDir) {
    mkdirSync(outDir, { recursive: true });
    writeFileSync(join(outDir, pack.fileName), pack.bytes);
  }
  console.log(`${pack.fileName} ${pack.sha256}`);
}
writeFileSync(digestsFile, `${header}export const officialPluginDigests = ${JSON.stringify(listed, null, 2)};\n`);
