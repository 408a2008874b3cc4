// Packs a project bundle: the project document, one member per media record
// and the manifest last, every member deflated at level 6. Runs in the
// archive worker, so a bundle of many megabytes never stalls the page; each
// record's SHA-256 is computed by the engine beside its compression, so its
// bytes are not walked once for the hash and again for the zip. Records are
// added one at a time as the page reads them from the store, so packing runs
// while the next record is still being read.
//
// The engine's own deflate (CompressionStream, zlib at its default level,
// which is level 6) does the compression where it exists: in script a
// 100 KB record cost tens of milliseconds. Where it does not, fflate's
// deflate at the same level produces an equally valid member.
import { deflateSync, strToU8, Zip, type ZipInputFile } from "fflate";
import { base64ToBytes, bytesToBase64 } from "../base64";
import { assetMemberPath, bundleStatePath, manifestPath, syncSchema, syncVersion, type AssetEntry, type SyncManifest } from "./bundleFormat";
import { crc32 } from "./crc32";
import { bundleTooLarge, maxBundleBytes } from "./zipReader";

export const deflateLevel = 6;

/** One stored record as the store answers it: its content as base64. */
export interface ArchiveRecord {
  key: string;
  mime: string;
  version: string;
  base64: string;
}

/** Raw deflate of a member's bytes, in the chunks it came out in. */
export type Deflater = (bytes: Uint8Array) => Promise<Uint8Array<ArrayBuffer>[]>;

async function deflateNatively(bytes: Uint8Array): Promise<Uint8Array<ArrayBuffer>[]> {
  const stream = new CompressionStream("deflate-raw");
  const writer = stream.writable.getWriter();
  // A failure of either shows on the readable side, where it is awaited.
  writer.write(bytes as Uint8Array<ArrayBuffer>).catch(() => {});
  writer.close().catch(() => {});
  const chunks: Uint8Array<ArrayBuffer>[] = [];
  const reader = stream.readable.getReader();
  for (;;) {
    const { done, value } = await reader.read();
    if (done) return chunks;
    chunks.push(value);
  }
}

async function deflateInScript(bytes: Uint8Array): Promise<Uint8Array<ArrayBuffer>[]> {
  return [deflateSync(bytes, { level: deflateLevel }) as Uint8Array<ArrayBuffer>];
}

/** The engine's deflate where it has one, else fflate's. */
export function defaultDeflater(): Deflater {
  return typeof CompressionStream === "function" ? deflateNatively : deflateInScript;
}

function hex(digest: ArrayBuffer): string {
  return Array.from(new Uint8Array(digest), (byte) => byte.toString(16).padStart(2, "0")).join("");
}

// Archive bytes per base64 piece handed on while packing: a multiple of
// three, so the pieces' texts join into the text of the whole archive.
const pieceBytes = 3 * 128 * 1024;

/**
 * A bundle being written: the document first, then each record in the
 * store's key order. Given `onPiece`, the archive is handed on as it is made,
 * as consecutive pieces of its base64 text, instead of kept whole.
 */
export class ProjectArchivePacker {
  private readonly chunks: Uint8Array[] = [];
  private chunksBytes = 0;
  private archiveBytes = 0;
  private total = 0;
  private failure: Error | null = null;
  private readonly zip: Zip;
  // A null prototype keeps a media key such as "__proto__" an ordinary entry.
  private readonly assets = Object.create(null) as Record<string, AssetEntry>;
  private count = 0;
  private readonly digests: Promise<void>[] = [];
  // Members are deflated one after another and enter the zip in the order
  // they were added; each waits for the one before.
  private members: Promise<void> = Promise.resolve();

  constructor(
    stateText: string,
    private readonly deflate: Deflater = defaultDeflater(),
    private readonly onPiece: ((base64: string) => void) | null = null,
  ) {
    this.zip = new Zip((error, chunk) => {
      if (error) this.failure = error;
      else {
        this.chunks.push(chunk);
        this.chunksBytes += chunk.length;
        this.archiveBytes += chunk.length;
        // Nothing past the limit is handed on.
        if (this.archiveBytes > maxBundleBytes) this.failure ??= new Error(bundleTooLarge);
        else if (this.onPiece && this.chunksBytes >= pieceBytes) this.handOn(false);
      }
    });
    void this.add(bundleStatePath, strToU8(stateText)).catch(() => {});
  }

  /**
   * Queues one member. The size limit is checked at once and throws here;
   * a failure to deflate rejects the answer (and, later, finish()).
   */
  private add(path: string, bytes: Uint8Array): Promise<void> {
    this.total += bytes.length;
    // Refused here rather than written as a file that Open would refuse.
    if (this.total > maxBundleBytes) throw new Error(bundleTooLarge);
    const crc = crc32(bytes);
    this.members = this.members.then(async () => {
      const deflated = await this.deflate(bytes);
      const member: ZipInputFile = { filename: path, size: bytes.length, crc, compression: 8 };
      this.zip.add(member);
      if (deflated.length === 0) member.ondata!(null, new Uint8Array(0), true);
      deflated.forEach((chunk, index) => member.ondata!(null, chunk, index === deflated.length - 1));
      if (this.failure) throw this.failure;
    });
    return this.members;
  }

  /**
   * Adds the next record; its digest and member are done before finish()
   * answers. Throws at once when the bundle would grow past its limit; the
   * answer rejects when its member could not be written.
   */
  addRecord(record: ArchiveRecord): Promise<void> {
    // The store only ever answers well-formed base64.
    const bytes = base64ToBytes(record.base64);
    const path = assetMemberPath(this.count);
    this.count += 1;
    // The digest runs in the engine while this thread compresses.
    const digest = crypto.subtle.digest("SHA-256", bytes);
    const added = this.add(path, bytes);
    // Entered now, so the manifest lists the records in the order they came.
    const entry: AssetEntry = { key: record.key, path, mime: record.mime, version: record.version, size: bytes.length, sha256: "" };
    this.assets[record.key] = entry;
    this.digests.push(digest.then((value) => void (entry.sha256 = hex(value))));
    return added;
  }

  /** The archive's bytes held so far (all of them with `last`, else a multiple of three) as base64, to `onPiece`. */
  private handOn(last: boolean): void {
    const whole = this.joinChunks();
    const cut = last ? whole.length : whole.length - (whole.length % 3);
    this.onPiece!(bytesToBase64(whole.subarray(0, cut)));
    this.chunks.length = 0;
    this.chunksBytes = 0;
    if (cut < whole.length) {
      this.chunks.push(whole.slice(cut));
      this.chunksBytes = whole.length - cut;
    }
  }

  private joinChunks(): Uint8Array<ArrayBuffer> {
    const joined = new Uint8Array(this.chunksBytes);
    let offset = 0;
    for (const chunk of this.chunks) {
      joined.set(chunk, offset);
      offset += chunk.length;
    }
    return joined;
  }

  /** The whole archive; with `onPiece`, its last piece handed on and an empty array answered. */
  async finish(exportedAt: number): Promise<Uint8Array<ArrayBuffer>> {
    await Promise.all(this.digests);
    await this.members;
    const manifest: SyncManifest = {
      schema: syncSchema,
      version: syncVersion,
      exportedAt,
      statePath: bundleStatePath,
      assets: this.assets,
    };
    await this.add(manifestPath, strToU8(JSON.stringify(manifest, null, 2)));
    this.zip.end();
    // Past the limit, the zip's own callback has already failed the archive.
    if (this.failure) throw this.failure;
    if (!this.onPiece) return this.joinChunks();
    this.handOn(true);
    return new Uint8Array(0);
  }
}
