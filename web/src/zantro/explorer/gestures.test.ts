import { describe, expect, it } from "vitest";
import { clampCardMenu } from "../cards/cardMenuGeometry";
import { isLocalHost } from "../cards/remoteThumbnail";
import { canvasCollectionLine } from "../cards/CanvasCardFace";
import type { ZantroItem } from "../projectDocument";
import { touchDragDecision } from "./touchDrag";
import { centreSquare, walletPictureAcceptable } from "./walletPicture";

describe("touch drag", () => {
  it.each([
    [5, 12, "abandon"],
    [0, -10, "abandon"],
    [9, 0, "wait"],
    [10, 10, "wait"],
    [12, 5, "start"],
    [-11, 3, "start"],
  ])("a move of %i, %i gives %s", (dx, dy, expected) => {
    expect(touchDragDecision(dx, dy)).toBe(expected);
  });
});

describe("item menu placement", () => {
  it("stays 8 px from the top left and leaves 230 × 380 px room at the bottom right", () => {
    expect(clampCardMenu(1900, 1070, 1920, 1080)).toEqual({ x: 1690, y: 700 });
    expect(clampCardMenu(2, -5, 1920, 1080)).toEqual({ x: 8, y: 8 });
    expect(clampCardMenu(400, 300, 1920, 1080)).toEqual({ x: 400, y: 300 });
  });
});

describe("wallet pictures", () => {
  it.each([
    ["image/png", 5_242_880, true],
    ["image/webp", 100, true],
    ["image/jpeg", 6_000_000, false],
    ["image/gif", 4_000_000, false],
    ["image/svg+xml", 100, false],
  ])("%s of %i bytes accepted: %s", (type, size, expected) => {
    expect(walletPictureAcceptable({ type, size })).toBe(expected);
  });

  it("cuts the centred square", () => {
    expect(centreSquare(300, 100)).toEqual({ x: 100, y: 0, side: 100 });
    expect(centreSquare(80, 200)).toEqual({ x: 0, y: 60, side: 80 });
  });
});

describe("thumbnail hosts", () => {
  it.each([
    ["http://localhost:8080/a.png", true],
    ["http://api.localhost/a.png", true],
    ["http://127.0.0.1/a.png", true],
    ["http://127.1.2.3/a.png", true],
    ["http://0.0.0.0/a.png", true],
    ["http://10.1.2.3/a.png", true],
    ["http://172.20.0.1/a.png", true],
    ["http://192.168.1.1/a.png", true],
    ["http://169.254.169.254/latest", true],
    ["http://[::1]/a.png", true],
    ["http://[::]/a.png", true],
    ["http://[fe80::1]/a.png", true],
    ["http://[fd00::1]/a.png", true],
    ["http://[::ffff:127.0.0.1]/a.png", true],
    ["http://2130706433/a.png", true],
    ["https://172.32.0.1/a.png", false],
    ["https://images.example/a.png", false],
    ["https://[2001:db8::1]/a.png", false],
  ])("%s is local: %s", (address, expected) => {
    expect(isLocalHost(new URL(address))).toBe(expected);
  });
});

describe("canvas card collection line", () => {
  const item = (fields: Partial<ZantroItem>) => ({ id: "i", sourceId: "s", ...fields }) as ZantroItem;
  it.each([
    [{ collection: "Ordinal" }, null],
    [{ collection: "NFT", chain: "base" }, null],
    [{ collection: "A".repeat(32), chain: "solana" }, null],
    [{ collection: "A".repeat(32) }, "A".repeat(32)],
    [{ collection: "Punks", chain: "base" }, "Punks"],
  ])("%o shows %s", (fields, expected) => {
    expect(canvasCollectionLine(item(fields))).toBe(expected);
  });
});
