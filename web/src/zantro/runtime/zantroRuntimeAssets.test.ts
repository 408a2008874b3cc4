import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeMediaStore, type FakeMediaStore } from "../testing/fakeMediaStore";
import { removeFakeShell } from "../testing/fakeShell";
import { loadCaseSurface, resolveRuntimeSpec } from "./zantroRuntimeAssets";

let media: FakeMediaStore;

beforeEach(() => {
  media = installFakeMediaStore();
});

afterEach(() => {
  removeFakeShell();
  vi.restoreAllMocks();
});

describe("resolveRuntimeSpec", () => {
  it("replaces every text under assets, through lists and objects, reading each picture once", async () => {
    for (const name of ["storage", "lid", "page"]) media.put(`runtime:${name}`, name);
    const spec = {
      kind: "suitcase",
      runtime: { component: "suitcase", label: "storage" },
      assets: { storage: "storage", lid: { open: "lid", closed: "lid" }, pages: ["page", ["storage"]], count: 3 },
    };
    const resolved = await resolveRuntimeSpec(spec);
    const address = (name: string) => media.created[["storage", "lid", "page"].indexOf(name)];
    expect(resolved.spec).toEqual({
      ...spec,
      assets: {
        storage: address("storage"),
        lid: { open: address("lid"), closed: address("lid") },
        pages: [address("page"), [address("storage")]],
        count: 3,
      },
    });
    // Texts outside assets are left alone, and the caller's spec is not touched.
    expect(spec.assets.storage).toBe("storage");
    expect(["runtime:storage", "runtime:lid", "runtime:page"].map(media.reads)).toEqual([1, 1, 1]);
    resolved.release();
    resolved.release();
    expect(media.revoked.sort()).toEqual([...media.created].sort());
  });

  it("refuses a spec that is not an object", async () => {
    for (const spec of [null, undefined, "suitcase", [1]]) {
      await expect(resolveRuntimeSpec(spec)).rejects.toThrow("Zantro runtime spec is missing.");
    }
    await expect(resolveRuntimeSpec({ runtime: {} })).resolves.toMatchObject({ spec: { runtime: {} } });
  });

  it("names the missing picture's key and releases the pictures already made", async () => {
    media.put("runtime:cover", "cover");
    media.put("runtime:empty", "");
    await expect(resolveRuntimeSpec({ assets: { cover: "cover", backplate: "gone" } })).rejects.toThrow(
      "Zantro runtime asset is missing: runtime:gone",
    );
    await expect(resolveRuntimeSpec({ assets: { cover: "empty" } })).rejects.toThrow(
      "Zantro runtime asset is missing: runtime:empty",
    );
    expect(media.created).toHaveLength(1);
    expect(media.live()).toEqual([]);
  });

  it("passes a failing read on unchanged", async () => {
    media.shell.on("zantro_media_get", () => {
      throw "database is locked";
    });
    await expect(resolveRuntimeSpec({ assets: { cover: "cover" } })).rejects.toBe("database is locked");
  });
});

describe("loadCaseSurface", () => {
  const descriptor = (value: unknown) => JSON.stringify(value);

  it("loads its layers as addresses with footer and serial", async () => {
    media.put("runtime:face", "face");
    media.put("runtime:gloss", "gloss");
    media.put(
      "case-surface:front-1",
      descriptor({ id: "front-1", layers: ["face", "gloss", "face"], footer: "SERIES", serial: null }),
      "application/json",
    );
    const surface = await loadCaseSurface("front-1");
    expect(surface).toMatchObject({ id: "front-1", footer: "SERIES", serial: null });
    expect(surface.layers).toEqual([media.created[0], media.created[1], media.created[0]]);
    surface.release();
    expect(media.live()).toEqual([]);
  });

  it.each([
    ["missing", null, "Zantro case surface is missing: s"],
    ["not JSON", "{layers:", "Invalid Zantro case surface descriptor: s"],
    ["an array", descriptor([]), "Unsupported Zantro case surface descriptor: s"],
    [
      "without an id",
      descriptor({ layers: [], footer: null, serial: null }),
      "Unsupported Zantro case surface descriptor: s",
    ],
    [
      "with an empty layer",
      descriptor({ id: "s", layers: [""], footer: null, serial: null }),
      "Unsupported Zantro case surface descriptor: s",
    ],
    [
      "with a numeric serial",
      descriptor({ id: "s", layers: [], footer: null, serial: 7 }),
      "Unsupported Zantro case surface descriptor: s",
    ],
    [
      "with a missing layer picture",
      descriptor({ id: "s", layers: ["nowhere"], footer: null, serial: null }),
      "Zantro runtime asset is missing: runtime:nowhere",
    ],
  ])("fails when the descriptor is %s", async (_name, content, message) => {
    if (content !== null) media.put("case-surface:s", content, "application/json");
    await expect(loadCaseSurface("s")).rejects.toThrow(message);
  });
});
