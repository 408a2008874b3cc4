// Packs a project bundle: the project document, one member per media record
// and the manifest last, every member deflated at level 6. Runs in the
// archive worker, so a bundle of many megabytes never stalls the page; each
// record's SHA-256 is computed by the engine beside its compression, so its
// bytes are not walked once for the hash and again for the zip. Records are
// added one at a time as the page reads them from the store, so packing runs
// while the next record is still being read.
import { strToU8, Zip, ZipDeflate } from "fflate";
import { base64ToBytes } from "../base64";
import { assetMemberPath, bundleStatePath, manifestPath, syncSchema, syncVersion, type AssetEntry, type SyncManifest } from "./bundleFormat";
import { bundleTooLarge, maxBundleBytes } from "./zipReader";

export const deflateLevel = 6;

/** One stored record as the store answers it: its content as base64. */
export interface ArchiveRecord {
  key: string;
  mime: string;
  version: string;
  base64: string;
}

function hex(digest: ArrayBuffer): string {
  return Array.from(new Uint8Array(digest), (byte) => byte.toString(16).padStart(2, "0")).join("");
}

/** A bundle being written: the document first, then each record in the store's key order. */
export class ProjectArchivePacker {
  private readonly chunks: Uint8Array[] = [];
  private archiveBytes = 0;
  private total = 0;
  private failure: Error | null = null;
  private readonly zip: Zip;
  // A null prototype keeps a media key such as "__proto__" an ordinary entry.
  private readonly assets = Object.create(null) as Record<string, AssetEntry>;
  private count = 0;
  private readonly digests: Promise<void>[] = [];

  constructor(stateText: string) {
    this.zip = new Zip((error, chunk) => {
      if (error) this.failure = error;
      else {
        this.chunks.push(chunk);
        this.archiveBytes += chunk.length;
      }
    });
    this.add(bundleStatePath, strToU8(stateText));
  }

  private add(path: string, bytes: Uint8Array): void {
    this.total += bytes.length;
    // Refused here rather than written as a file that Open would refuse.
    if (this.total > maxBundleBytes) throw new Error(bundleTooLarge);
    const member = new ZipDeflate(path, { level: deflateLevel });
    this.zip.add(member);
    member.push(bytes, true);
    if (this.failure) throw this.failure;
  }

  /** Adds the next record at once; its digest is filled in before finish() answers. */
  addRecord(record: ArchiveRecord): void {
    // The store only ever answers well-formed base64.
    const bytes = base64ToBytes(record.base64);
    const path = assetMemberPath(this.count);
    this.count += 1;
    // The digest runs in the engine while this thread compresses.
    const digest = crypto.subtle.digest("SHA-256", bytes);
    this.add(path, bytes);
    // Entered now, so the manifest lists the records in the order they came.
    const entry: AssetEntry = { key: record.key, path, mime: record.mime, version: record.version, size: bytes.length, sha256: "" };
    this.assets[record.key] = entry;
    this.digests.push(digest.then((value) => void (entry.sha256 = hex(value))));
  }

  async finish(exportedAt: number): Promise<Uint8Array<ArrayBuffer>> {
    await Promise.all(this.digests);
    const manifest: SyncManifest = {
      schema: syncSchema,
      version: syncVersion,
      exportedAt,
      statePath: bundleStatePath,
      assets: this.assets,
    };
    this.add(manifestPath, strToU8(JSON.stringify(manifest, null, 2)));
    this.zip.end();
    if (this.failure) throw this.failure;
    if (this.archiveBytes > maxBundleBytes) throw new Error(bundleTooLarge);

    const archive = new Uint8Array(this.archiveBytes);
    let offset = 0;
    for (const chunk of this.chunks) {
      archive.set(chunk, offset);
      offset += chunk.length;
    }
    return archive;
  }
}
