import { IDBFactory } from "fake-indexeddb";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { defaultProjectState, type ProjectState, type ZantroItem } from "../projectDocument";
import { installFakeShell, removeFakeShell, type FakeShell } from "../testing/fakeShell";

type CacheModule = typeof import("./inscriptionContentCache");
type StateModule = typeof import("../zantroState");

interface StoredRecord {
  key: string;
  mime: string;
  version: string;
  updatedAt: number;
  base64: string;
}

const html = "a".repeat(64) + "i0";
const png = "b".repeat(64) + "i1";
const json = "c".repeat(64) + "i2";
const text = "d".repeat(64) + "i3";

const pngBytes = "\x89PNG\r\n\x1a\nraw-image";
const previewBytes = "\x89PNG\r\n\x1a\nrendered";

let shell: FakeShell;
let cache: CacheModule;
let state: StateModule;
let media: Map<string, StoredRecord>;
let contents: Map<string, string>;
// Puts of these keys are acknowledged but not kept.
let droppedKeys: Set<string>;

function item(id: string, fields: Partial<ZantroItem> = {}): ZantroItem {
  return { id, sourceId: "xverse", label: id, mime: null, rawThumbnail: null, ...fields } as ZantroItem;
}

function base64(binary: string): string {
  return btoa(binary);
}

async function freshModules(items: ZantroItem[]): Promise<void> {
  vi.resetModules();
  globalThis.indexedDB = new IDBFactory();
  media = new Map();
  droppedKeys = new Set();
  contents = new Map([
    [html, "<script>alert(1)</script>"],
    [png, pngBytes],
    [json, JSON.stringify({ p: "brc-20", op: "deploy" })],
    [text, "hello"],
  ]);
  const document: ProjectState = {
    ...defaultProjectState(),
    items: Object.fromEntries(items.map((entry) => [entry.id, entry])),
  };
  shell = installFakeShell({
    zantro_project_store_open: () => JSON.stringify(document),
    zantro_project_store_save: () => null,
    zantro_media_migrated: () => true,
    zantro_media_put: (args) => {
      const record = args.record as StoredRecord;
      if (!droppedKeys.has(record.key)) media.set(record.key, record);
      return null;
    },
    zantro_media_get: (args) => media.get(args.key as string) ?? null,
    fetch_ordinal_content: (args) => {
      const found = contents.get(args.inscriptionId as string);
      if (found === undefined) throw "HTTP 404 Not Found";
      return base64(found);
    },
    render_ordinal_preview: () => base64(previewBytes),
  });
  state = await import("../zantroState");
  await state.loadProjectState();
  cache = await import("./inscriptionContentCache");
}

const noCheck = () => {};

function stored(key: string): { mime: string; text: string } | undefined {
  const record = media.get(key);
  return record && { mime: record.mime, text: atob(record.base64) };
}

function thumbnailOf(id: string) {
  return state.getProjectState().items[id].rawThumbnail;
}

beforeEach(async () => {
  await freshModules([item(html), item(png), item(json), item(text)]);
});

afterEach(() => {
  removeFakeShell();
  vi.restoreAllMocks();
});

describe("cacheInscriptionContent", () => {
  it("stores an image under its normalised type and uses it as its own thumbnail", async () => {
    await expect(cache.cacheInscriptionContent({ id: png, mime: " Image/PNG ; charset=binary" }, noCheck)).resolves.toBe(
      "image",
    );
    expect(stored("wallet:bitcoin:content:" + png)).toEqual({ mime: "image/png", text: pngBytes });
    expect(media.get("wallet:bitcoin:content:" + png)?.version).toBe("1");
    expect(shell.callsOf("render_ordinal_preview")).toHaveLength(0);
    expect(media.has("wallet:bitcoin:preview:v2:" + png)).toBe(false);
    expect(thumbnailOf(png)).toEqual({ key: "wallet:bitcoin:content:" + png, mime: "image/png", version: "1" });
  });

  it("keeps HTML as raw content with a rendered PNG, and never fetches or renders it again", async () => {
    await expect(cache.cacheInscriptionContent({ id: html, mime: "text/html;charset=utf-8" }, noCheck)).resolves.toBe(
      "other",
    );
    expect(stored("wallet:bitcoin:content:" + html)).toEqual({ mime: "text/html", text: "<script>alert(1)</script>" });
    expect(stored("wallet:bitcoin:preview:v2:" + html)).toEqual({ mime: "image/png", text: previewBytes });
    expect(thumbnailOf(html)).toEqual({ key: "wallet:bitcoin:preview:v2:" + html, mime: "image/png", version: "1" });
    expect(shell.callsOf("render_ordinal_preview")[0].args).toEqual({ inscriptionId: html });

    const undoBefore = state.canUndoProjectChange();
    const before = shell.calls.length;
    await cache.cacheInscriptionContent({ id: html, mime: "text/html" }, noCheck);
    const names = shell.calls.slice(before).map((call) => call.name);
    expect(names.filter((name) => name !== "zantro_media_get")).toEqual([]);
    expect(state.canUndoProjectChange()).toBe(undoBefore);
  });

  it("draws JSON and text as escaped cards of at most 11 lines of 38", async () => {
    const long = JSON.stringify({ data: "x".repeat(1000) });
    contents.set(json, long);
    contents.set(text, "line\u0001one\ttab\n<script>&\"quoted\"'s</script>");
    await cache.cacheInscriptionContent({ id: json, mime: "application/json" }, noCheck);
    await cache.cacheInscriptionContent({ id: text, mime: "text/plain; charset=utf-8" }, noCheck);

    const card = stored("wallet:bitcoin:preview:v2:" + json)!;
    expect(card.mime).toBe("image/svg+xml");
    const svg = new DOMParser().parseFromString(card.text, "image/svg+xml");
    const texts = [...svg.querySelectorAll("text")];
    expect(texts[0].textContent).toBe("JSON");
    expect([texts[0].getAttribute("x"), texts[0].getAttribute("y"), texts[0].getAttribute("fill")]).toEqual([
      "24",
      "43",
      "#f7931a",
    ]);
    const lines = texts.slice(1).map((node) => node.textContent ?? "");
    expect(lines).toHaveLength(11);
    expect(lines.every((line) => line.length <= 38)).toBe(true);
    expect(lines.join("")).toBe(long.slice(0, 400));
    expect(texts.slice(1).map((node) => node.getAttribute("y"))).toEqual(
      Array.from({ length: 11 }, (_, index) => String(82 + 30 * index)),
    );
    expect(svg.querySelector("rect")?.getAttribute("fill")).toBe("#1a1f27");

    const textCard = stored("wallet:bitcoin:preview:v2:" + text)!.text;
    expect(textCard).toContain(">TEXT</text>");
    expect(textCard).toContain(
      ">line one tab &lt;script&gt;&amp;&quot;quoted&quot;&apos;s&lt;/scri</text>" +
        '<text x="24" y="112" fill="#e8edf3" font-family="monospace" font-size="16">pt&gt;</text></svg>',
    );
    expect(textCard).not.toContain("<script>");
    expect(thumbnailOf(text)).toEqual({ key: "wallet:bitcoin:preview:v2:" + text, mime: "image/svg+xml", version: "1" });
  });

  it("keeps a thumbnail of another origin and replaces one of its own", async () => {
    const other = { key: "collection:art:cat", mime: "image/webp", version: "3" };
    const older = { key: "wallet:bitcoin:preview:v1:" + html, mime: "image/png", version: "1" };
    await freshModules([item(png, { rawThumbnail: other }), item(html, { rawThumbnail: older })]);
    await cache.cacheInscriptionContent({ id: png, mime: "image/png" }, noCheck);
    await cache.cacheInscriptionContent({ id: html, mime: "text/html" }, noCheck);
    expect(media.has("wallet:bitcoin:content:" + png)).toBe(true);
    expect(thumbnailOf(png)).toEqual(other);
    expect(thumbnailOf(html)?.key).toBe("wallet:bitcoin:preview:v2:" + html);
  });

  it("fetches nothing for unsupported types and refuses empty content", async () => {
    await expect(cache.cacheInscriptionContent({ id: png, mime: "video/mp4" }, noCheck)).resolves.toBe("unsupported");
    await expect(cache.cacheInscriptionContent({ id: png, mime: "image/svg" }, noCheck)).resolves.toBe("unsupported");
    expect(shell.callsOf("fetch_ordinal_content")).toHaveLength(0);

    contents.set(text, "");
    await expect(cache.cacheInscriptionContent({ id: text, mime: "text/plain" }, noCheck)).rejects.toThrow(
      "Invalid content size",
    );
    expect(media.size).toBe(0);
  });

  it("fails when a written record cannot be read back, keeping what was written", async () => {
    droppedKeys.add("wallet:bitcoin:content:" + json);
    await expect(cache.cacheInscriptionContent({ id: json, mime: "application/json" }, noCheck)).rejects.toThrow(
      "Local RAW cache write failed",
    );
    droppedKeys = new Set(["wallet:bitcoin:preview:v2:" + html]);
    await expect(cache.cacheInscriptionContent({ id: html, mime: "text/html" }, noCheck)).rejects.toThrow(
      "Local thumbnail cache write failed",
    );
    expect(media.has("wallet:bitcoin:content:" + html)).toBe(true);
    expect(thumbnailOf(html)).toBeNull();

    // The next run goes on from the stored raw content.
    droppedKeys.clear();
    await cache.cacheInscriptionContent({ id: html, mime: "text/html" }, noCheck);
    expect(shell.callsOf("fetch_ordinal_content").filter((call) => call.args.inscriptionId === html)).toHaveLength(1);
    expect(thumbnailOf(html)?.mime).toBe("image/png");
  });
});

describe("cacheInscriptionContents", () => {
  it("sums up a batch with the most frequent failures first", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const missing = (n: number) => String(n).repeat(64) + "i9";
    shell.on("render_ordinal_preview", () => {
      throw "Browser preview timed out";
    });
    const progress: number[][] = [];
    const summary = await cache.cacheInscriptionContents(
      [
        { id: html, mime: "text/html" },
        { id: missing(1), mime: "image/png" },
        { id: png, mime: "image/png" },
        { id: missing(2), mime: "text/plain" },
        { id: json, mime: "model/gltf-binary" },
        { id: missing(3), mime: "image/gif" },
        { id: text, mime: "text/plain" },
      ],
      (done, total, failed) => progress.push([done, total, failed]),
      noCheck,
    );
    expect(summary).toEqual({
      saved: 2,
      failed: 4,
      skipped: 1,
      images: 1,
      other: 1,
      errors: ["3× HTTP 404 Not Found", "1× Browser preview timed out"],
    });
    expect(progress).toEqual([
      [1, 7, 1],
      [2, 7, 2],
      [3, 7, 2],
      [4, 7, 3],
      [5, 7, 3],
      [6, 7, 4],
      [7, 7, 4],
    ]);
    expect(warn).toHaveBeenCalledWith("[Vorlix RAW content]", missing(1), "HTTP 404 Not Found");
  });

  it("names at most four failures, equal counts in the order first seen", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const ids = ["1", "2", "3", "4", "5", "6"].map((digit) => digit.repeat(64) + "i0");
    shell.on("fetch_ordinal_content", (args) => {
      throw `failure ${ids.indexOf(args.inscriptionId as string) % 5}`;
    });
    const summary = await cache.cacheInscriptionContents(
      ids.map((id) => ({ id, mime: "image/png" })),
      () => {},
      noCheck,
    );
    expect(summary.errors).toEqual(["2× failure 0", "1× failure 1", "1× failure 2", "1× failure 3"]);
  });

  it("ends the batch when the check throws", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    let aborted = false;
    shell.on("fetch_ordinal_content", (args) => {
      if (args.inscriptionId === json) aborted = true;
      return base64(contents.get(args.inscriptionId as string)!);
    });
    const check = () => {
      if (aborted) throw new Error("Import cancelled.");
    };
    const progress: number[][] = [];
    await expect(
      cache.cacheInscriptionContents(
        [
          { id: png, mime: "image/png" },
          { id: json, mime: "application/json" },
          { id: text, mime: "text/plain" },
        ],
        (done, total, failed) => progress.push([done, total, failed]),
        check,
      ),
    ).rejects.toThrow("Import cancelled.");
    expect(progress).toEqual([[1, 3, 0]]);
    expect(media.has("wallet:bitcoin:content:" + json)).toBe(false);
    expect(shell.callsOf("fetch_ordinal_content").map((call) => call.args.inscriptionId)).toEqual([png, json]);
  });
});
