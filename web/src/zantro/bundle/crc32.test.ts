import { crc32 as zlibCrc32 } from "node:zlib";
import { describe, expect, it } from "vitest";
import { crc32 } from "./crc32";

describe("crc32", () => {
  // Lengths around the eight-byte steps, and a record-sized buffer.
  it.each([0, 1, 7, 8, 9, 15, 16, 17, 1000, 102_400])("matches zlib over %i random bytes", (length) => {
    const bytes = new Uint8Array(length);
    for (let at = 0; at < length; at += 65_536) crypto.getRandomValues(bytes.subarray(at, Math.min(at + 65_536, length)));
    expect(crc32(bytes)).toBe(zlibCrc32(bytes));
  });

  it("reads a view at its own offset", () => {
    const backing = new Uint8Array([9, 9, 9, ...new TextEncoder().encode("123456789"), 9]);
    expect(crc32(backing.subarray(3, 12))).toBe(0xcbf43926);
  });
});
