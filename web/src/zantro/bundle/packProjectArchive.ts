// Packs a project bundle: the project document, one member per media record
// and the manifest last, every member deflated at level 6. Runs in the
// archive worker, so a bundle of many megabytes never stalls the page; each
// record's SHA-256 is computed by the engine beside its compression, so its
// bytes are not walked once for the hash and again for the zip.
import { strToU8, Zip, ZipDeflate } from "fflate";
import { assetMemberPath, bundleStatePath, manifestPath, syncSchema, syncVersion, type AssetEntry, type SyncManifest } from "./bundleFormat";
import { bundleTooLarge, maxBundleBytes } from "./zipReader";

export const deflateLevel = 6;

export interface ArchiveRecord {
  key: string;
  mime: string;
  version: string;
  blob: Blob;
}

/** What the page hands over: the document's text, the records in key order, the export time. */
export interface ArchiveInput {
  stateText: string;
  records: ArchiveRecord[];
  exportedAt: number;
}

function hex(digest: ArrayBuffer): string {
  return Array.from(new Uint8Array(digest), (byte) => byte.toString(16).padStart(2, "0")).join("");
}

export async function packProjectArchive(input: ArchiveInput): Promise<Uint8Array<ArrayBuffer>> {
  const chunks: Uint8Array[] = [];
  let archiveBytes = 0;
  let failure = null as Error | null;
  const zip = new Zip((error, chunk) => {
    if (error) failure = error;
    else {
      chunks.push(chunk);
      archiveBytes += chunk.length;
    }
  });

  let total = 0;
  const add = (path: string, bytes: Uint8Array) => {
    total += bytes.length;
    // Refused here rather than written as a file that Open would refuse.
    if (total > maxBundleBytes) throw new Error(bundleTooLarge);
    const member = new ZipDeflate(path, { level: deflateLevel });
    zip.add(member);
    member.push(bytes, true);
  };

  add(bundleStatePath, strToU8(input.stateText));
  // A null prototype keeps a media key such as "__proto__" an ordinary entry.
  const assets = Object.create(null) as Record<string, AssetEntry>;
  for (const [index, record] of input.records.entries()) {
    const bytes = new Uint8Array(await record.blob.arrayBuffer());
    const path = assetMemberPath(index);
    // The digest runs in the engine while this thread compresses.
    const digest = crypto.subtle.digest("SHA-256", bytes);
    add(path, bytes);
    assets[record.key] = {
      key: record.key,
      path,
      mime: record.mime,
      version: record.version,
      size: bytes.length,
      sha256: hex(await digest),
    };
  }
  const manifest: SyncManifest = {
    schema: syncSchema,
    version: syncVersion,
    exportedAt: input.exportedAt,
    statePath: bundleStatePath,
    assets,
  };
  add(manifestPath, strToU8(JSON.stringify(manifest, null, 2)));
  zip.end();
  if (failure) throw failure;
  if (archiveBytes > maxBundleBytes) throw new Error(bundleTooLarge);

  const archive = new Uint8Array(archiveBytes);
  let offset = 0;
  for (const chunk of chunks) {
    archive.set(chunk, offset);
    offset += chunk.length;
  }
  return archive;
}
