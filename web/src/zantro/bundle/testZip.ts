// Builds zip archives byte by byte for page tests, so that a test can give a
// member any declared size, checksum or content, however hostile.
import { deflateRawSync, crc32 } from "node:zlib";

export interface RawMember {
  name: string;
  data?: Uint8Array;
  /** Stored (0) or deflated (8, the default). */
  method?: 0 | 8;
  /** Compressed bytes to write instead of compressing `data`. */
  compressed?: Uint8Array;
  size?: number;
  crc?: number;
}

const text = (value: string) => new TextEncoder().encode(value);

export function rawZip(members: readonly RawMember[]): Uint8Array<ArrayBuffer> {
  const locals: Buffer[] = [];
  const centrals: Buffer[] = [];
  let offset = 0;
  for (const member of members) {
    const data = member.data ?? new Uint8Array(0);
    const method = member.method ?? 8;
    const content = member.compressed ?? (method === 8 ? deflateRawSync(data) : data);
    const name = Buffer.from(text(member.name));
    const crc = member.crc ?? crc32(data);
    const size = member.size ?? data.length;
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt16LE(0x800, 6);
    local.writeUInt16LE(method, 8);
    local.writeUInt32LE(crc >>> 0, 14);
    local.writeUInt32LE(content.length, 18);
    local.writeUInt32LE(size, 22);
    local.writeUInt16LE(name.length, 26);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE(20, 4);
    central.writeUInt16LE(20, 6);
    central.writeUInt16LE(0x800, 8);
    central.writeUInt16LE(method, 10);
    central.writeUInt32LE(crc >>> 0, 16);
    central.writeUInt32LE(content.length, 20);
    central.writeUInt32LE(size, 24);
    central.writeUInt16LE(name.length, 28);
    central.writeUInt32LE(offset, 42);
    locals.push(local, name, Buffer.from(content));
    centrals.push(central, name);
    offset += 30 + name.length + content.length;
  }
  const directory = Buffer.concat(centrals);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(members.length, 8);
  end.writeUInt16LE(members.length, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  return Uint8Array.from(Buffer.concat([...locals, directory, end]));
}

/**
 * A raw deflate stream that inflates to about `bytes` zero bytes while
 * staying about a thousand times smaller: one flushed block of zeros,
 * repeated, then an empty final block.
 */
export function zeroBomb(bytes: number): Uint8Array {
  const blockBytes = 16 * 1024 * 1024;
  const block = deflateRawSync(Buffer.alloc(blockBytes), { level: 9, finishFlush: 2 /* Z_SYNC_FLUSH */ });
  const count = Math.ceil(bytes / blockBytes);
  return new Uint8Array(Buffer.concat([...Array(count).fill(block), Buffer.from([0x03, 0x00])]));
}
