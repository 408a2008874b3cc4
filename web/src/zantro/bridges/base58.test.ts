import { describe, expect, it } from "vitest";
import { base58Encode } from "./base58";

describe("base58Encode", () => {
  it("encodes big-endian with one 1 per leading zero byte", () => {
    expect(base58Encode(new Uint8Array([]))).toBe("");
    expect(base58Encode(new Uint8Array([0, 0, 1]))).toBe("112");
    expect(base58Encode(new TextEncoder().encode("hello world"))).toBe("StV1DL6CwTryKyV");
    expect(base58Encode(new Uint8Array(32))).toBe("1".repeat(32));
    expect(base58Encode(new Uint8Array(32).fill(255))).toBe("JEKNVnkbo3jma5nREBBJCDoXFVeKkD56V3xKrvRmWxFG");
  });
});
