// Writes the current project and every stored media record into one zip.
// The save queue is drained first, so the archive holds what the store holds.
import { strToU8, zipSync, type Zippable } from "fflate";
import { listAllMedia } from "../localAssetDb";
import { flushProjectSaves, getProjectState } from "../zantroState";
import {
  assetMemberPath,
  bundleStatePath,
  manifestPath,
  sha256Hex,
  syncSchema,
  syncVersion,
  type AssetEntry,
  type SyncManifest,
} from "./bundleFormat";
import { bundleTooLarge, maxBundleBytes } from "./zipReader";

export const deflateLevel = 6;

export async function writeProjectArchive(): Promise<Uint8Array<ArrayBuffer>> {
  await flushProjectSaves();
  const state = getProjectState();
  const records = await listAllMedia();

  const members: Zippable = {};
  let total = 0;
  const add = (path: string, bytes: Uint8Array) => {
    total += bytes.length;
    // Refused here rather than written as a file that Open would refuse.
    if (total > maxBundleBytes) throw new Error(bundleTooLarge);
    members[path] = bytes;
  };

  add(bundleStatePath, strToU8(JSON.stringify(state, null, 2)));
  // A null prototype keeps a media key such as "__proto__" an ordinary entry.
  const assets = Object.create(null) as Record<string, AssetEntry>;
  for (const [index, record] of records.entries()) {
    const bytes = new Uint8Array(await record.blob.arrayBuffer());
    const path = assetMemberPath(index);
    add(path, bytes);
    assets[record.key] = {
      key: record.key,
      path,
      mime: record.mime,
      version: record.version,
      size: bytes.length,
      sha256: await sha256Hex(bytes),
    };
  }
  const manifest: SyncManifest = {
    schema: syncSchema,
    version: syncVersion,
    exportedAt: Date.now(),
    statePath: bundleStatePath,
    assets,
  };
  add(manifestPath, strToU8(JSON.stringify(manifest, null, 2)));

  const archive = zipSync(members, { level: deflateLevel });
  if (archive.length > maxBundleBytes) throw new Error(bundleTooLarge);
  return archive;
}
