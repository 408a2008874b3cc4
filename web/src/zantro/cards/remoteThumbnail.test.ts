import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { installFakeProjectBackEnd, type FakeProjectBackEnd } from "../testing/fakeProjectBackEnd";
import { reuseOrSaveThumbnail, saveRemoteThumbnail } from "./remoteThumbnail";

// Downloads themselves are tested in the real engine (tests/e2e/explorer.test.js):
// this DOM decodes no pictures. Here: which addresses are ever asked for.
let backEnd: FakeProjectBackEnd;
beforeAll(() => {
  backEnd = installFakeProjectBackEnd();
});
afterEach(() => vi.restoreAllMocks());

describe("reuseOrSaveThumbnail", () => {
  it("keeps a reference whose key the store holds and downloads nothing", async () => {
    backEnd.media.set("k", { key: "k", mime: "image/png", version: "5", updatedAt: 5, base64: "AAAA" });
    const fetch = vi.spyOn(globalThis, "fetch");
    const existing = { key: "k", mime: "image/png", version: "5" };
    expect(await reuseOrSaveThumbnail(existing, "k", ["https://images.example/a.png"])).toBe(existing);
    expect(fetch).not.toHaveBeenCalled();
  });

  it("downloads again when the store lost the key, trying only web and data addresses on public hosts", async () => {
    const fetch = vi.spyOn(globalThis, "fetch").mockResolvedValue(new Response("<html></html>", { headers: { "content-type": "text/html" } }));
    const result = await reuseOrSaveThumbnail({ key: "gone", mime: "image/png", version: "1" }, "gone", [
      "ftp://images.example/a.png",
      "http://192.168.0.10/a.png",
      "https://images.example/a.png",
      "not an address",
    ]);
    expect(result).toBeNull();
    expect(fetch.mock.calls.map(([url]) => String(url))).toEqual(["https://images.example/a.png"]);
    const init = fetch.mock.calls[0][1]!;
    expect([init.credentials, init.referrerPolicy]).toEqual(["omit", "no-referrer"]);
  });

  it("skips an answer announcing more than 10 MiB without reading it", async () => {
    const body = new ReadableStream({ pull: () => undefined });
    const cancel = vi.spyOn(body, "cancel");
    vi.spyOn(globalThis, "fetch").mockResolvedValue(
      new Response(body, { headers: { "content-type": "image/png", "content-length": String(10 * 1024 * 1024 + 1) } }),
    );
    expect(await saveRemoteThumbnail("k2", ["https://images.example/big.png"])).toBeNull();
    expect(cancel).toHaveBeenCalled();
  });
});
