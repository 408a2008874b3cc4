// The zip format's CRC-32 (the reflected 0xEDB88320 polynomial), shared by
// the bundle writer, which needs it for members it deflates natively, and
// the reader, which checks every member against it. Eight bytes are folded
// per step through eight tables ("slicing by 8"): every member of a bundle is
// walked once on each side, and a byte-at-a-time loop cost more than the
// engine's own deflate of the same bytes.

let tables: Uint32Array[] | null = null;

function crcTables(): Uint32Array[] {
  if (!tables) {
    const first = new Uint32Array(256);
    for (let n = 0; n < 256; n += 1) {
      let c = n;
      for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
      first[n] = c >>> 0;
    }
    tables = [first];
    for (let table = 1; table < 8; table += 1) {
      const previous = tables[table - 1];
      const next = new Uint32Array(256);
      for (let n = 0; n < 256; n += 1) next[n] = (previous[n] >>> 8) ^ first[previous[n] & 0xff];
      tables.push(next);
    }
  }
  return tables;
}

export function crc32(data: Uint8Array): number {
  const [t0, t1, t2, t3, t4, t5, t6, t7] = crcTables();
  let crc = 0xffffffff;
  let index = 0;
  const whole = data.length - (data.length % 8);
  for (; index < whole; index += 8) {
    const low = (crc ^ (data[index] | (data[index + 1] << 8) | (data[index + 2] << 16) | (data[index + 3] << 24))) >>> 0;
    crc =
      t7[low & 0xff] ^
      t6[(low >>> 8) & 0xff] ^
      t5[(low >>> 16) & 0xff] ^
      t4[low >>> 24] ^
      t3[data[index + 4]] ^
      t2[data[index + 5]] ^
      t1[data[index + 6]] ^
      t0[data[index + 7]];
  }
  for (; index < data.length; index += 1) crc = t0[(crc ^ data[index]) & 0xff] ^ (crc >>> 8);
  return (crc ^ 0xffffffff) >>> 0;
}
