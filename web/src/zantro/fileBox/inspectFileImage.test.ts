// Image inspection: which files it takes, the preview's limits, the scaled
// size with the source size kept, and each refusal. The page-test DOM does
// not decode images or draw, so the image element and canvas are stand-ins
// that report a chosen natural size.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, removeFakeShell } from "../testing/fakeShell";
import { inspectFileImage, preparedSize } from "./inspectFileImage";

let natural = { width: 4000, height: 3000 };
let decodes = true;
const sources: string[] = [];

class StandInImage {
  onload: (() => void) | null = null;
  onerror: (() => void) | null = null;
  naturalWidth = 0;
  naturalHeight = 0;
  set src(value: string) {
    sources.push(value);
    if (!value) return;
    queueMicrotask(() => {
      this.naturalWidth = natural.width;
      this.naturalHeight = natural.height;
      (decodes ? this.onload : this.onerror)?.();
    });
  }
}

const drawn: number[][] = [];
beforeEach(() => {
  natural = { width: 4000, height: 3000 };
  decodes = true;
  sources.length = 0;
  drawn.length = 0;
  vi.stubGlobal("Image", StandInImage);
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue({
    drawImage: (_image: unknown, x: number, y: number, w: number, h: number) => drawn.push([x, y, w, h]),
  } as unknown as CanvasRenderingContext2D);
  vi.spyOn(HTMLCanvasElement.prototype, "toDataURL").mockReturnValue("data:image/png;base64,AAAA");
  installFakeShell({ zantro_files_box_preview: () => "data:image/jpeg;base64,/9j/" });
});

afterEach(() => {
  removeFakeShell();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const active = () => {};

describe("inspectFileImage", () => {
  it("scales 4000 × 3000 to 1024 × 768 and keeps the source size; clears the image afterwards", async () => {
    expect(await inspectFileImage("Art/Big.JPG", active)).toEqual({
      imageUrl: "data:image/png;base64,AAAA",
      width: 1024,
      height: 768,
      sourceWidth: 4000,
      sourceHeight: 3000,
      staticFrame: false,
    });
    expect(drawn).toEqual([[0, 0, 1024, 768]]);
    expect(sources).toEqual(["data:image/jpeg;base64,/9j/", ""]);
    expect((await inspectFileImage("a.gif", active)).staticFrame).toBe(true);
  });

  it("keeps small images and gives each side at least one pixel", () => {
    expect(preparedSize(300, 200)).toEqual({ width: 300, height: 200 });
    expect(preparedSize(5000, 2)).toEqual({ width: 1024, height: 1 });
  });

  it.each([
    ["notes.txt", undefined, "Inspect supports PNG, JPG, WebP, SVG and GIF images."],
    ["a.png", null, "This image cannot be read or exceeds the 16 MiB preview limit."],
    ["a.png", "data:text/html,<b>", "This image cannot be read or exceeds the 16 MiB preview limit."],
  ])("refuses %s with preview %s", async (path, preview, text) => {
    const shell = installFakeShell({ zantro_files_box_preview: () => preview });
    await expect(inspectFileImage(path, active)).rejects.toThrow(text);
    if (path.endsWith(".txt")) expect(shell.calls).toEqual([]);
  });

  it("refuses undecodable images, unsupported dimensions and oversized results", async () => {
    decodes = false;
    await expect(inspectFileImage("a.png", active)).rejects.toThrow("The image could not be decoded.");
    decodes = true;
    natural = { width: 10_001, height: 10_000 };
    await expect(inspectFileImage("a.png", active)).rejects.toThrow("Image dimensions are unsupported.");
    natural = { width: 0, height: 10 };
    await expect(inspectFileImage("a.png", active)).rejects.toThrow("Image dimensions are unsupported.");
    natural = { width: 10, height: 10 };
    vi.spyOn(HTMLCanvasElement.prototype, "toDataURL").mockReturnValue(`data:image/png;base64,${"A".repeat(8_388_608)}`);
    await expect(inspectFileImage("a.png", active)).rejects.toThrow("Prepared image exceeds the transfer limit.");
    vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(null);
    await expect(inspectFileImage("a.png", active)).rejects.toThrow("Image processing is unavailable.");
  });

  it("stops when the caller's work was stopped", async () => {
    let calls = 0;
    const stopAfterPreview = () => {
      calls += 1;
      if (calls === 2) throw new Error("Stopped.");
    };
    await expect(inspectFileImage("a.png", stopAfterPreview)).rejects.toThrow("Stopped.");
    expect(sources).toEqual([]);
  });

  it("gives up on an image that never decodes after 15 seconds", async () => {
    vi.useFakeTimers();
    vi.stubGlobal("Image", class extends StandInImage {
      set src(_value: string) {}
    });
    const pending = expect(inspectFileImage("a.png", active)).rejects.toThrow("Image decoding timed out.");
    await vi.advanceTimersByTimeAsync(15_000);
    await pending;
    vi.useRealTimers();
  });
});
