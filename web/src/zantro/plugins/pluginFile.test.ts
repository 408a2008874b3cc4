import { unzipSync, strFromU8 } from "fflate";
import { describe, expect, it } from "vitest";
// @ts-expect-error the packing step is a plain build script
import { packAllPlugins } from "../../../scripts/zantroPluginPack.mjs";
import { trustedReleases } from "./officialPluginCatalog";
import { readPluginPackage, untrustedPluginMessage } from "./pluginFile";
import { fixturePackage, trustedReleaseOf } from "./pluginFixtures";

async function check(bytes: Uint8Array, id = "fixture", version?: string) {
  return readPluginPackage(bytes, [await trustedReleaseOf(bytes, id, version)]);
}

describe("readPluginPackage", () => {
  it("refuses an untrusted file before reading it as an archive", async () => {
    // Not a ZIP at all: the archive reader would throw its own error.
    await expect(readPluginPackage(new Uint8Array([1, 2, 3]), [])).rejects.toThrow(untrustedPluginMessage);
    const listedGarbage = new Uint8Array([1, 2, 3]);
    await expect(check(listedGarbage)).rejects.not.toThrow(untrustedPluginMessage);

    const good = fixturePackage("fixture");
    const release = await trustedReleaseOf(good, "fixture");
    await expect(readPluginPackage(good, [release])).resolves.toMatchObject({ manifest: { id: "fixture" } });
    for (const index of [0, good.length >> 1, good.length - 1]) {
      const changed = new Uint8Array(good);
      changed[index] ^= 1;
      await expect(readPluginPackage(changed, [release])).rejects.toThrow(untrustedPluginMessage);
    }
  });

  it("checks size first", async () => {
    await expect(readPluginPackage(new Uint8Array(0), [])).rejects.toThrow("Plugin files must be between 1 byte and 4 MB.");
    await expect(readPluginPackage(new Uint8Array(4 * 1024 * 1024 + 1), [])).rejects.toThrow("Plugin files must be between 1 byte and 4 MB.");
  });

  it.each([
    ["a directory entry", { members: { "assets/": new Uint8Array(0) } }, "Unexpected plugin archive contents."],
    ["a missing icon", { members: { "icon.png": null } }, "Unexpected plugin archive contents."],
    ["wallet files outside calvane", { members: { "wallet.js": "x" } }, "Unexpected plugin archive contents."],
    ["an eleventh manifest key", { manifest: { extra: 1 } }, "Unsupported plugin manifest."],
    ["a name of 101 characters", { manifest: { name: "n".repeat(101) } }, "Unsupported plugin manifest."],
    ["a blank name", { manifest: { name: "  " } }, "Unsupported plugin manifest."],
    ["another version", { manifest: { version: "0.2.0" } }, "Unsupported plugin manifest."],
    ["another license", { manifest: { license: "MIT" } }, "Unsupported plugin manifest."],
    ["another website", { manifest: { website: "https://example.com" } }, "Unsupported plugin manifest."],
    ["an upper-case panel id", { manifest: { panelId: "plugin:Fixture" } }, "Unsupported plugin manifest."],
    ["roziApi as text", { manifest: { roziApi: "1" } }, "Unsupported plugin manifest."],
    ["a page without its policy", { members: { "panel.html": "<p>no policy</p>" } }, "Invalid plugin assets."],
    ["a page over 1,048,576 characters", { members: { "panel.html": "Content-Security-Policy" + "x".repeat(1_048_554) } }, "Invalid plugin assets."],
    ["an icon over 2 MB", { members: { "icon.png": new Uint8Array(2_097_153) } }, "Invalid plugin assets."],
  ])("refuses a listed file with %s", async (_label, options, message) => {
    await expect(check(fixturePackage("fixture", options))).rejects.toThrow(message);
  });

  it("accepts a page of exactly 1,048,576 characters and passes manifest parse errors through", async () => {
    const page = "Content-Security-Policy" + "é".repeat(1_048_553);
    await expect(check(fixturePackage("fixture", { members: { "panel.html": page } }))).resolves.toBeTruthy();
    await expect(check(fixturePackage("fixture", { members: { "manifest.json": "{" } }))).rejects.toThrow(SyntaxError);
  });

  it("reads calvane's wallet page and script and bounds them", async () => {
    const calvane = await check(fixturePackage("calvane"), "calvane");
    expect(calvane.wallet).toEqual({ html: "<p>wallet</p>", script: "void 0;" });
    await expect(check(fixturePackage("calvane", { members: { "wallet.js": "x".repeat(524_289) } }), "calvane")).rejects.toThrow(
      "Invalid plugin Wallet Bridge assets.",
    );
    await expect(check(fixturePackage("calvane", { members: { "wallet.js": null } }), "calvane")).rejects.toThrow(
      "Unexpected plugin archive contents.",
    );
    const plain = await check(fixturePackage("fixture"));
    expect(plain.wallet).toBeUndefined();
  });
});

describe("the embedded Zantro AI package", () => {
  it("packs byte for byte the same, and its digest is trusted", async () => {
    const [first] = packAllPlugins();
    const [second] = packAllPlugins();
    expect(Buffer.compare(Buffer.from(first.bytes), Buffer.from(second.bytes))).toBe(0);
    expect(trustedReleases.filter((release) => release.id === "zantro-ai").map((r) => r.sha256)).toContain(first.sha256);
    const verified = await readPluginPackage(first.bytes);
    expect(verified.manifest.name).toBe("Zantro AI");
  });

  it("gives the two 0.1.0-dev packages one shared licence and Zantro AI its own", () => {
    const licences = Object.fromEntries(
      packAllPlugins().map((pack: { id: string; bytes: Uint8Array }) => [
        pack.id,
        JSON.parse(strFromU8(unzipSync(pack.bytes)["manifest.json"])).license,
      ]),
    );
    expect(licences.tessuro).toBe(licences.calvane);
    expect(licences["zantro-ai"]).not.toBe(licences.tessuro);
    for (const release of trustedReleases) expect(release.license).toBe(licences[release.id]);
  });

  it("carries the ten manifest keys in order, a scriptless page with its policy and a PNG icon", () => {
    const [pack] = packAllPlugins();
    const members = unzipSync(pack.bytes);
    const manifest = JSON.parse(strFromU8(members["manifest.json"]));
    expect(Object.keys(manifest)).toEqual(["schema", "id", "name", "version", "roziApi", "panelId", "entry", "icon", "license", "website"]);
    expect(manifest).toMatchObject({ id: "zantro-ai", name: "Zantro AI", version: "1.0.0", panelId: "plugin:zantro-ai" });
    const page = strFromU8(members["panel.html"]);
    expect(page).toContain(`content="default-src 'none'; style-src 'unsafe-inline'"`);
    expect(page).not.toMatch(/<script/i);
    expect(page).toContain("<title>Zantro AI 1.0</title>");
    expect(page).toContain("A new workspace. Not just for you. For your AI.");
    expect(Array.from(members["icon.png"].subarray(0, 4))).toEqual([0x89, 0x50, 0x4e, 0x47]);
  });
});
