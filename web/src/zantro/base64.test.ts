import { describe, expect, it } from "vitest";
import { base64ToBytes, bytesToBase64 } from "./base64";

describe("file contents as base64", () => {
  it.each([0, 1, 2, 3, 30 * 1024 + 1, 100_000, 250_001])("round-trips %i bytes as one canonical text", (length) => {
    const bytes = Uint8Array.from({ length }, (_, index) => (index * 7919) & 0xff);
    const text = bytesToBase64(bytes);
    expect(text).toBe(Buffer.from(bytes).toString("base64"));
    expect(base64ToBytes(text)).toEqual(bytes);
  });
});
