// Reads a zip archive that came from outside without trusting it: the
// central directory is read first, the declared sizes are added up and
// checked before anything is inflated, and a member is inflated only when
// asked for, stopping at its declared size and checked against its CRC-32.
// A bomb therefore costs at most one inflation chunk beyond its declared
// size, and members nobody asks for are never inflated. The engine's own
// inflater (DecompressionStream) does the work where it exists, fflate's
// where it does not.
import { Inflate } from "fflate";
import { crc32 } from "./crc32";

export const invalidBundle = "The selected file is not a valid Vorlix Zantro bundle.";

// The most the shell hands over in one file read; a bundle that declares
// more could never have been written by us and is refused unread.
export const maxBundleBytes = 1024 * 1024 * 1024;
export const bundleTooLarge = "Vorlix Zantro bundles are limited to 1 GiB; this one is larger.";

// Compressed bytes handed to the inflater at a time: each push can expand
// about a thousandfold, so this bounds the overshoot past a declared size.
const inflateChunkBytes = 16 * 1024;

const endOfDirectorySignature = 0x06054b50;
const zip64LocatorSignature = 0x07064b50;
const zip64EndSignature = 0x06064b50;
const directoryEntrySignature = 0x02014b50;
const localHeaderSignature = 0x04034b50;
const endOfDirectoryBytes = 22;
const maxCommentBytes = 0xffff;

export interface ZipMember {
  name: string;
  method: number;
  crc32: number;
  compressedSize: number;
  size: number;
  localHeaderOffset: number;
}

export interface ZipDirectory {
  bytes: Uint8Array;
  members: Map<string, ZipMember>;
}

function fail(): never {
  throw new Error(invalidBundle);
}

function findEndOfDirectory(view: DataView): number {
  const last = view.byteLength - endOfDirectoryBytes;
  const first = Math.max(0, last - maxCommentBytes);
  for (let offset = last; offset >= first; offset -= 1) {
    if (view.getUint32(offset, true) === endOfDirectorySignature) return offset;
  }
  return fail();
}

const nameDecoder = new TextDecoder("utf-8", { fatal: true });

interface DirectoryPlace {
  entries: number;
  offset: number;
  size: number;
}

// Archives of more than 65,535 members (a project with that many media
// records) keep their member count and directory place in the Zip64 end
// record; the members themselves stay far below 4 GiB.
function zip64DirectoryPlace(view: DataView, end: number): DirectoryPlace | null {
  const locator = end - 20;
  if (locator < 0 || view.getUint32(locator, true) !== zip64LocatorSignature) return null;
  const record = Number(view.getBigUint64(locator + 8, true));
  if (record + 56 > locator || view.getUint32(record, true) !== zip64EndSignature) fail();
  const entriesHere = view.getBigUint64(record + 24, true);
  const entries = view.getBigUint64(record + 32, true);
  if (view.getUint32(record + 16, true) !== 0 || view.getUint32(record + 20, true) !== 0 || entriesHere !== entries) fail();
  return {
    entries: Number(entries),
    size: Number(view.getBigUint64(record + 40, true)),
    offset: Number(view.getBigUint64(record + 48, true)),
  };
}

/**
 * Reads the central directory. Throws `invalidBundle` for anything that is
 * not a plain zip (spanned, encrypted, Zip64 member sizes, duplicate names, entries
 * outside the file) and `bundleTooLarge` when the declared sizes add up to
 * more than `maxBundleBytes`.
 */
export function readZipDirectory(bytes: Uint8Array): ZipDirectory {
  if (bytes.byteLength < endOfDirectoryBytes) fail();
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const end = findEndOfDirectory(view);
  const disk = view.getUint16(end + 4, true);
  const directoryDisk = view.getUint16(end + 6, true);
  if (disk !== 0 || directoryDisk !== 0 || view.getUint16(end + 8, true) !== view.getUint16(end + 10, true)) fail();
  let place: DirectoryPlace = {
    entries: view.getUint16(end + 10, true),
    size: view.getUint32(end + 12, true),
    offset: view.getUint32(end + 16, true),
  };
  if (place.entries === 0xffff || place.offset === 0xffffffff) place = zip64DirectoryPlace(view, end) ?? place;
  const { entries, size: directorySize, offset: directoryOffset } = place;
  if (directoryOffset + directorySize > end) fail();

  const members = new Map<string, ZipMember>();
  let declared = 0;
  let offset = directoryOffset;
  for (let index = 0; index < entries; index += 1) {
    if (offset + 46 > end || view.getUint32(offset, true) !== directoryEntrySignature) fail();
    const flags = view.getUint16(offset + 8, true);
    const method = view.getUint16(offset + 10, true);
    const crc32 = view.getUint32(offset + 16, true);
    const compressedSize = view.getUint32(offset + 20, true);
    const size = view.getUint32(offset + 24, true);
    const nameLength = view.getUint16(offset + 28, true);
    const extraLength = view.getUint16(offset + 30, true);
    const commentLength = view.getUint16(offset + 32, true);
    const localHeaderOffset = view.getUint32(offset + 42, true);
    const next = offset + 46 + nameLength + extraLength + commentLength;
    if (next > end) fail();
    // Encrypted members, and Zip64 member sizes, which no bundle within the
    // size limit needs.
    if (flags & 0x1 || compressedSize === 0xffffffff || size === 0xffffffff || localHeaderOffset === 0xffffffff) fail();
    if (method !== 0 && method !== 8) fail();
    let name: string;
    try {
      name = nameDecoder.decode(bytes.subarray(offset + 46, offset + 46 + nameLength));
    } catch {
      return fail();
    }
    // Two members of one name would let the manifest and the checks see
    // different bytes than the install.
    if (members.has(name)) fail();
    members.set(name, { name, method, crc32, compressedSize, size, localHeaderOffset });
    declared += size;
    if (declared > maxBundleBytes) throw new Error(bundleTooLarge);
    offset = next;
  }
  return { bytes, members };
}

function memberData(directory: ZipDirectory, member: ZipMember): Uint8Array {
  const { bytes } = directory;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const at = member.localHeaderOffset;
  if (at + 30 > bytes.byteLength || view.getUint32(at, true) !== localHeaderSignature) fail();
  const start = at + 30 + view.getUint16(at + 26, true) + view.getUint16(at + 28, true);
  const stop = start + member.compressedSize;
  if (stop > bytes.byteLength) fail();
  return bytes.subarray(start, stop);
}

function inflateInScript(data: Uint8Array, size: number): Uint8Array {
  const output = new Uint8Array(size);
  let written = 0;
  // The last push is marked final, so a stream cut short throws here.
  const inflater = new Inflate((chunk) => {
    if (written + chunk.length > size) fail();
    output.set(chunk, written);
    written += chunk.length;
  });
  try {
    for (let offset = 0; offset < data.length; offset += inflateChunkBytes) {
      const stop = Math.min(offset + inflateChunkBytes, data.length);
      inflater.push(data.subarray(offset, stop), stop === data.length);
    }
    if (data.length === 0) inflater.push(new Uint8Array(0), true);
  } catch {
    return fail();
  }
  if (written !== size) fail();
  return output;
}

async function inflateNatively(data: Uint8Array, size: number): Promise<Uint8Array> {
  const stream = new DecompressionStream("deflate-raw");
  const writer = stream.writable.getWriter();
  const reader = stream.readable.getReader();
  const output = new Uint8Array(size);
  let written = 0;
  // Fed a chunk at a time while the output is read, so a stream that runs
  // past its declared size is stopped within one chunk's expansion. Closing
  // fails for a stream cut short.
  const feeding = (async () => {
    for (let offset = 0; offset < data.length; offset += inflateChunkBytes) {
      await writer.write(data.subarray(offset, offset + inflateChunkBytes) as Uint8Array<ArrayBuffer>);
    }
    await writer.close();
  })();
  feeding.catch(() => {});
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      if (written + value.length > size) throw new Error(invalidBundle);
      output.set(value, written);
      written += value.length;
    }
    await feeding;
  } catch {
    reader.cancel().catch(() => {});
    writer.abort().catch(() => {});
    return fail();
  }
  if (written !== size) fail();
  return output;
}

function inflateBounded(data: Uint8Array, size: number): Promise<Uint8Array> | Uint8Array {
  return typeof DecompressionStream === "function" ? inflateNatively(data, size) : inflateInScript(data, size);
}

/**
 * The member's bytes: inflated no further than its declared size, which the
 * stream must reach exactly, and matching its CRC-32. Rejects with
 * `invalidBundle` otherwise.
 */
export async function readZipMember(directory: ZipDirectory, member: ZipMember): Promise<Uint8Array> {
  const data = memberData(directory, member);
  let content: Uint8Array;
  if (member.method === 0) {
    if (data.length !== member.size) fail();
    content = data.slice();
  } else {
    content = await inflateBounded(data, member.size);
  }
  if (crc32(content) !== member.crc32) fail();
  return content;
}
