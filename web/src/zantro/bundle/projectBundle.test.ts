import { deflateSync, strToU8, unzipSync, zipSync } from "fflate";
import { createHash } from "node:crypto";
import { crc32, deflateRawSync } from "node:zlib";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { defaultProjectState, type ProjectState } from "../projectDocument";
import { installFakeProjectBackEnd, type FakeProjectBackEnd } from "../testing/fakeProjectBackEnd";
import { deferred, removeFakeShell } from "../testing/fakeShell";
import { rawZip, zeroBomb, type RawMember } from "./testZip";

let backEnd: FakeProjectBackEnd;

async function modules() {
  return {
    state: await import("../zantroState"),
    write: await import("./writeProjectArchive"),
    read: await import("./zantroBundleImport"),
  };
}

const sha = (bytes: Uint8Array) => createHash("sha256").update(bytes).digest("hex");
const b64 = (bytes: Uint8Array) => Buffer.from(bytes).toString("base64");

function project(): ProjectState {
  const state = defaultProjectState();
  state.items = { a: { id: "a" } as never };
  state.notes = { a: "grail" };
  state.somethingNewer = { kept: true };
  return state;
}

beforeEach(async () => {
  vi.resetModules();
  backEnd = installFakeProjectBackEnd();
  backEnd.document = JSON.stringify(project());
  await (await import("../zantroState")).loadProjectState();
});

afterEach(() => {
  removeFakeShell();
  vi.unstubAllGlobals();
});

function putMedia(key: string, bytes: Uint8Array, mime = "image/png", version = "v1") {
  backEnd.media.set(key, { key, mime, version, updatedAt: 5, base64: b64(bytes) });
}

describe("writing a bundle", () => {
  it("writes the state, the assets in key order and the manifest last", async () => {
    putMedia("b:thumb", new Uint8Array([1, 2, 3]));
    putMedia("B:upper", new Uint8Array(0), "text/plain", "v9");
    putMedia("é:key", strToU8("ünïcode"));
    const { write, state } = await modules();
    const before = Date.now();
    const archive = await write.writeProjectArchive();

    const names = Object.keys(unzipSync(archive));
    expect(names).toEqual(["zantro-state.json", "assets/000001.bin", "assets/000002.bin", "assets/000003.bin", "manifest.json"]);
    const members = unzipSync(archive);
    expect(new TextDecoder().decode(members["zantro-state.json"])).toBe(JSON.stringify(state.getProjectState(), null, 2));
    const manifestText = new TextDecoder().decode(members["manifest.json"]);
    const manifest = JSON.parse(manifestText);
    expect(manifestText).toBe(JSON.stringify(manifest, null, 2));
    expect(manifest.exportedAt).toBeGreaterThanOrEqual(before);
    expect(Object.keys(manifest)).toEqual(["schema", "version", "exportedAt", "statePath", "assets"]);
    expect(manifest.assets).toEqual({
      "B:upper": { key: "B:upper", path: "assets/000001.bin", mime: "text/plain", version: "v9", size: 0, sha256: sha(new Uint8Array(0)) },
      "b:thumb": { key: "b:thumb", path: "assets/000002.bin", mime: "image/png", version: "v1", size: 3, sha256: sha(new Uint8Array([1, 2, 3])) },
      "é:key": { key: "é:key", path: "assets/000003.bin", mime: "image/png", version: "v1", size: 9, sha256: sha(strToU8("ünïcode")) },
    });
    expect(members["assets/000003.bin"]).toEqual(strToU8("ünïcode"));
  });

  // The engine's deflate is zlib's at its default level, 6; without it,
  // fflate's at the same level. Either way every member reads back whole.
  it.each([
    ["the engine's deflate", true, (bytes: Uint8Array) => deflateRawSync(bytes, { level: 6 }).length],
    ["fflate's deflate", false, (bytes: Uint8Array) => deflateSync(bytes, { level: 6 }).length],
  ])("deflates every member at level 6 with %s", async (_name, engine, expectedSize) => {
    if (!engine) vi.stubGlobal("CompressionStream", undefined);
    const text = strToU8("ordinal inscription satoshi ".repeat(400));
    putMedia("a:text", text);
    putMedia("b:empty", new Uint8Array(0));
    const { write } = await modules();
    const archive = await write.writeProjectArchive();
    const { readZipDirectory } = await import("./zipReader");
    const directory = readZipDirectory(archive);
    const members = unzipSync(archive);
    expect(Object.keys(members)).toEqual(["zantro-state.json", "assets/000001.bin", "assets/000002.bin", "manifest.json"]);
    expect(members["assets/000001.bin"]).toEqual(text);
    expect(members["assets/000002.bin"]).toEqual(new Uint8Array(0));
    for (const [name, bytes] of Object.entries(members)) {
      const member = directory.members.get(name)!;
      expect(member.method).toBe(8);
      expect(member.size).toBe(bytes.length);
      expect(member.crc32).toBe(crc32(bytes));
      expect(member.compressedSize).toBe(expectedSize(bytes));
    }
  });

  it("a project without media has no asset members and an empty asset map", async () => {
    const { write } = await modules();
    const members = unzipSync(await write.writeProjectArchive());
    expect(Object.keys(members)).toEqual(["zantro-state.json", "manifest.json"]);
    expect(JSON.parse(new TextDecoder().decode(members["manifest.json"])).assets).toEqual({});
  });

  it("refuses a project above the bundle limit with the sentence Open uses", async () => {
    vi.doMock("./zipReader", async (original) => ({ ...(await original<typeof import("./zipReader")>()), maxBundleBytes: 2048 }));
    putMedia("big", new Uint8Array(2048));
    const { write } = await modules();
    await expect(write.writeProjectArchive()).rejects.toThrow("Vorlix Zantro bundles are limited to 1 GiB; this one is larger.");
    vi.doUnmock("./zipReader");
  });

  it("fails with the export sentence when a record goes while it is written, and reads no further", async () => {
    for (let index = 0; index < 12; index += 1) putMedia(`k${String(index).padStart(2, "0")}`, new Uint8Array([index]));
    backEnd.shell.on("zantro_media_get", (args) => (args.key === "k03" ? null : backEnd.media.get(args.key as string) ?? null));
    const { write } = await modules();
    await expect(write.writeProjectArchive()).rejects.toThrow("Zantro media changed while exporting. Retry the export.");
    const asked = backEnd.shell.callsOf("zantro_media_get").map((call) => call.args.key);
    // The reads ahead of the missing record may already be on their way; none after them.
    expect(asked.slice(0, 4)).toEqual(["k00", "k01", "k02", "k03"]);
    expect(asked.length).toBeLessThanOrEqual(8);
  });

  it("waits for the pending save so the archive holds the newest document", async () => {
    const { write, state } = await modules();
    state.updateProjectState((current) => ({ ...current, notes: { a: "newest" } }));
    const members = unzipSync(await write.writeProjectArchive());
    expect(JSON.parse(new TextDecoder().decode(members["zantro-state.json"])).notes).toEqual({ a: "newest" });
    expect(JSON.parse(backEnd.document!).notes).toEqual({ a: "newest" });
  });
});

describe("opening a bundle", () => {
  it("round-trips the document and every record, and reports its stages", async () => {
    putMedia("wallet:bitcoin:content:x", new Uint8Array([0, 255, 7]), "application/octet-stream", "3");
    putMedia("ordinal:ü", new Uint8Array(0), "text/plain", "v2");
    const { write, read, state } = await modules();
    const archive = await write.writeProjectArchive();
    const exportedAt = JSON.parse(new TextDecoder().decode(unzipSync(archive)["manifest.json"])).exportedAt;
    const original = state.getProjectState();
    const originalMedia = new Map(backEnd.media);

    // Another project is current when the bundle is opened.
    await state.installProjectState(defaultProjectState(), null);
    expect(backEnd.media.size).toBe(0);

    const progress: string[] = [];
    const result = await read.readAndInstallArchive(new Blob([archive]), (p) => progress.push(`${p.stage} ${p.completed}/${p.total}`));
    expect(progress).toEqual([
      "reading 0/1",
      "reading 1/1",
      "validating 0/2",
      "validating 1/2",
      "validating 2/2",
      "installing 0/3",
      "installing 1/3",
      "installing 2/3",
      "installing 3/3",
      "ready 1/1",
    ]);
    expect(result).toMatchObject({ assetCount: 2, itemCount: 1, sourceCount: 0, draftCount: 0, canvasCount: 1 });
    const { updatedAt: _now, ...installed } = state.getProjectState();
    const { updatedAt: _then, ...expected } = original;
    expect(installed).toEqual(expected);
    expect(installed.somethingNewer).toEqual({ kept: true });
    for (const [key, record] of originalMedia) {
      expect(backEnd.media.get(key)).toEqual({ ...record, updatedAt: exportedAt });
    }
    expect(backEnd.stage.size).toBe(0);
  });

  it("accepts an upper-case digest and an entry without one", async () => {
    putMedia("k1", new Uint8Array([1]));
    putMedia("k2", new Uint8Array([2]));
    const { write, read } = await modules();
    const members = unzipSync(await write.writeProjectArchive());
    const manifest = JSON.parse(new TextDecoder().decode(members["manifest.json"]));
    manifest.assets.k1.sha256 = manifest.assets.k1.sha256.toUpperCase();
    delete manifest.assets.k2.sha256;
    const bundle = rawZip(
      Object.entries({ ...members, "manifest.json": strToU8(JSON.stringify(manifest)) }).map(([name, data]) => ({ name, data })),
    );
    await expect(read.readAndInstallArchive(new Blob([bundle]))).resolves.toMatchObject({ assetCount: 2 });
    expect([...backEnd.media.keys()].sort()).toEqual(["k1", "k2"]);
  });

  it("discards the batch when a put fails half-way, and keeps the project", async () => {
    putMedia("k1", new Uint8Array([1]));
    putMedia("k2", new Uint8Array([2]));
    putMedia("k3", new Uint8Array([3]));
    const { write, read, state } = await modules();
    const archive = await write.writeProjectArchive();
    const before = state.getProjectState();
    const mediaBefore = new Map(backEnd.media);
    const put = backEnd.shell.handlers.get("zantro_media_put")!;
    let puts = 0;
    backEnd.shell.on("zantro_media_put", (args) => {
      puts += 1;
      if (puts === 2) throw "database is locked";
      return put(args);
    });
    await expect(read.readAndInstallArchive(new Blob([archive]))).rejects.toBe("database is locked");
    const batch = backEnd.shell.callsOf("zantro_media_put")[0].args.batch;
    expect(backEnd.shell.callsOf("zantro_media_discard").map((call) => call.args.batch)).toEqual([batch]);
    expect(backEnd.shell.callsOf("zantro_media_replace_project")).toHaveLength(0);
    expect(backEnd.stage.size).toBe(0);
    expect(state.getProjectState()).toBe(before);
    expect(backEnd.media).toEqual(mediaBefore);
  });

  it("keeps two puts on their way, and drops the batch only once every put in flight has landed", async () => {
    for (let index = 0; index < 5; index += 1) putMedia(`k${index}`, new Uint8Array([index]));
    const { write, read, state } = await modules();
    const archive = await write.writeProjectArchive();
    const before = state.getProjectState();
    const put = backEnd.shell.handlers.get("zantro_media_put")!;
    const gates: ReturnType<typeof deferred>[] = [];
    let onTheirWay = 0;
    let most = 0;
    let landed = 0;
    backEnd.shell.on("zantro_media_put", async (args) => {
      onTheirWay += 1;
      most = Math.max(most, onTheirWay);
      const gate = deferred();
      gates.push(gate);
      try {
        await gate.promise;
        return put(args);
      } finally {
        onTheirWay -= 1;
        landed += 1;
      }
    });
    const discard = backEnd.shell.handlers.get("zantro_media_discard")!;
    let landedAtDiscard = -1;
    backEnd.shell.on("zantro_media_discard", (args) => {
      landedAtDiscard = landed;
      return discard(args);
    });

    const opening = read.readAndInstallArchive(archive);
    opening.catch(() => {});
    await vi.waitFor(() => expect(gates).toHaveLength(2));
    gates[0].resolve(null);
    await vi.waitFor(() => expect(gates).toHaveLength(3));
    // The second fails while the third is still on its way.
    gates[1].reject("database is locked");
    gates[2].resolve(null);
    await expect(opening).rejects.toBe("database is locked");

    expect(read.putsInFlight).toBe(2);
    expect(most).toBe(2);
    expect(backEnd.shell.callsOf("zantro_media_put")).toHaveLength(3);
    expect(landedAtDiscard).toBe(3);
    expect(backEnd.shell.callsOf("zantro_media_replace_project")).toHaveLength(0);
    expect(backEnd.stage.size).toBe(0);
    expect(state.getProjectState()).toBe(before);
  });

  it("discards the batch when the install fails", async () => {
    putMedia("k1", new Uint8Array([1]));
    const { write, read } = await modules();
    const archive = await write.writeProjectArchive();
    backEnd.shell.on("zantro_media_replace_project", () => {
      throw "Zantro project storage is not initialized.";
    });
    await expect(read.readAndInstallArchive(new Blob([archive]))).rejects.toBe("Zantro project storage is not initialized.");
    expect(backEnd.shell.callsOf("zantro_media_discard")).toHaveLength(1);
    expect(backEnd.stage.size).toBe(0);
  });
});

// The members of a good bundle with one asset, for the hostile variants.
function goodMembers(manifestPatch: (manifest: Record<string, any>) => void = () => {}, state: unknown = project()): RawMember[] {
  const asset = strToU8("asset bytes");
  const manifest: Record<string, any> = {
    schema: "vorlix-zantro-sync",
    version: 1,
    exportedAt: 1700000000000,
    statePath: "zantro-state.json",
    assets: { k: { key: "k", path: "assets/000001.bin", mime: "image/png", version: "v1", size: asset.length, sha256: sha(asset) } },
  };
  manifestPatch(manifest);
  return [
    { name: "zantro-state.json", data: strToU8(JSON.stringify(state)) },
    { name: "assets/000001.bin", data: asset },
    { name: "manifest.json", data: strToU8(JSON.stringify(manifest)) },
  ];
}

function replaceMember(members: RawMember[], name: string, change: Partial<RawMember>): RawMember[] {
  return members.map((member) => (member.name === name ? { ...member, ...change } : member));
}

const withPath = (path: string) =>
  rawZip([...goodMembers((m) => (m.assets.k.path = path)), { name: path, data: strToU8("asset bytes") }]);

const hostile: [string, () => Uint8Array, string][] = [
  ["not a zip", () => strToU8("PK but not really a zip archive"), "The selected file is not a valid Vorlix Zantro bundle."],
  ["no manifest", () => rawZip(goodMembers().filter((m) => m.name !== "manifest.json")), "manifest.json is missing."],
  ["manifest is not JSON", () => rawZip(replaceMember(goodMembers(), "manifest.json", { data: strToU8("{") })), "Invalid manifest.json."],
  ["manifest is not UTF-8", () => rawZip(replaceMember(goodMembers(), "manifest.json", { data: new Uint8Array([0x7b, 0xff, 0x7d]) })), "Invalid manifest.json."],
  ["statePath state.json", () => rawZip(goodMembers((m) => (m.statePath = "state.json"))), "Unsupported Zantro sync manifest."],
  ["assets is an array", () => rawZip(goodMembers((m) => (m.assets = []))), "Unsupported Zantro sync manifest."],
  ["no state", () => rawZip(goodMembers().filter((m) => m.name !== "zantro-state.json")), "zantro-state.json is missing."],
  ["state is not JSON", () => rawZip(replaceMember(goodMembers(), "zantro-state.json", { data: strToU8("nope") })), "Invalid Zantro state."],
  ["state without drafts", () => rawZip(goodMembers(undefined, { ...project(), drafts: undefined })), "Unsupported or invalid Zantro state."],
  ["entry key differs from its map key", () => rawZip(goodMembers((m) => (m.assets.k.key = "other"))), "Invalid asset entry in manifest."],
  ["entry without a version", () => rawZip(goodMembers((m) => (m.assets.k.version = ""))), "Invalid asset entry in manifest."],
  ["path with ..", () => withPath("assets/../x.bin"), "Unsafe bundle path: assets/../x.bin"],
  ["path with a leading slash", () => withPath("/etc/x.bin"), "Unsafe bundle path: /etc/x.bin"],
  ["path with a backslash", () => withPath("assets\\x.bin"), "Unsafe bundle path: assets\\x.bin"],
  ["path with two slashes", () => withPath("assets//x.bin"), "Unsafe bundle path: assets//x.bin"],
  ["asset member missing", () => rawZip(goodMembers().filter((m) => m.name !== "assets/000001.bin")), "Bundle asset is missing: k"],
  ["manifest size differs", () => rawZip(goodMembers((m) => (m.assets.k.size = 12))), "Asset size mismatch: k"],
  ["manifest checksum differs", () => rawZip(goodMembers((m) => (m.assets.k.sha256 = sha(strToU8("other"))))), "Asset checksum mismatch: k"],
  ["member fails its CRC-32", () => rawZip(replaceMember(goodMembers(), "assets/000001.bin", { crc: 1234 })), "The selected file is not a valid Vorlix Zantro bundle."],
  [
    "member stream shorter than declared",
    () => rawZip(replaceMember(goodMembers((m) => (m.assets.k.size = 20)), "assets/000001.bin", { size: 20 })),
    "The selected file is not a valid Vorlix Zantro bundle.",
  ],
  [
    "two members of one name",
    () => rawZip([...goodMembers(), { name: "assets/000001.bin", data: strToU8("evil bytes!") }]),
    "The selected file is not a valid Vorlix Zantro bundle.",
  ],
  [
    "a member declared at 1.5 GB",
    () => rawZip(replaceMember(goodMembers(), "assets/000001.bin", { size: 1_500_000_000 })),
    "Vorlix Zantro bundles are limited to 1 GiB; this one is larger.",
  ],
  [
    "a member declared at 1 KiB that inflates to 1.5 GB",
    () =>
      rawZip(
        replaceMember(goodMembers((m) => (m.assets.k.size = 1024)), "assets/000001.bin", { compressed: zeroBomb(1_500_000_000), size: 1024 }),
      ),
    "The selected file is not a valid Vorlix Zantro bundle.",
  ],
];

describe("large bundles", () => {
  it("opens a bundle of more than 65,535 members (Zip64 end record)", async () => {
    const { read } = await modules();
    const members: Record<string, Uint8Array> = {};
    for (const member of goodMembers()) members[member.name] = member.data!;
    for (let index = 0; index < 65_540; index += 1) members[`extra/${index}`] = new Uint8Array([index & 0xff]);
    const archive = zipSync(members, { level: 0 });
    await expect(read.readAndInstallArchive(new Blob([archive]))).resolves.toMatchObject({ assetCount: 1 });
  });
});

// One member named under `keys` manifest keys, each with its right size and digest.
function repeatedMember(keys: number, size: number): Uint8Array<ArrayBuffer> {
  const zeros = new Uint8Array(size);
  const assets: Record<string, unknown> = {};
  for (let index = 0; index < keys; index += 1) {
    const key = `runtime:copy-${index}`;
    assets[key] = { key, path: "assets/000001.bin", mime: "application/octet-stream", version: "v1", size, sha256: sha(zeros) };
  }
  const manifest = { schema: "vorlix-zantro-sync", version: 1, exportedAt: 1700000000000, statePath: "zantro-state.json", assets };
  return rawZip([
    { name: "zantro-state.json", data: strToU8(JSON.stringify(project())) },
    { name: "assets/000001.bin", data: zeros },
    { name: "manifest.json", data: strToU8(JSON.stringify(manifest)) },
  ]);
}

describe("a member named under many keys", () => {
  // A 4 KiB limit stands in for 1 GiB: the archive's own sizes stay far below it either way.
  beforeEach(() => {
    vi.doMock("./zipReader", async (original) => ({ ...(await original<typeof import("./zipReader")>()), maxBundleBytes: 4096 }));
  });
  afterEach(() => {
    vi.doUnmock("./zipReader");
  });

  it("counts every key against the limit and refuses before staging anything", async () => {
    putMedia("kept", new Uint8Array([9]));
    const { read, state } = await modules();
    const before = state.getProjectState();
    const media = new Map(backEnd.media);
    await expect(read.readAndInstallArchive(new Blob([repeatedMember(5, 1024)]))).rejects.toThrow(
      "Vorlix Zantro bundles are limited to 1 GiB; this one is larger.",
    );
    expect(backEnd.shell.callsOf("zantro_media_put")).toHaveLength(0);
    expect(backEnd.shell.callsOf("zantro_media_replace_project")).toHaveLength(0);
    expect(backEnd.media).toEqual(media);
    expect(state.getProjectState()).toBe(before);
  });

  it("installs the member's bytes under every key within the limit", async () => {
    const { read } = await modules();
    await expect(read.readAndInstallArchive(new Blob([repeatedMember(4, 1024)]))).resolves.toMatchObject({ assetCount: 4 });
    expect([...backEnd.media.keys()].sort()).toEqual(["runtime:copy-0", "runtime:copy-1", "runtime:copy-2", "runtime:copy-3"]);
    for (const record of backEnd.media.values()) expect(record.base64).toBe(b64(new Uint8Array(1024)));
  });
});

// The engine's inflater where it exists, fflate's where it does not: both
// hold every member to the same checks.
describe.each([
  ["the engine's inflater", true],
  ["fflate's inflater", false],
])("hostile bundles, read with %s", (_inflater, engine) => {
  it.each(hostile)("refuses %s and changes nothing", async (_name, build, message) => {
    if (!engine) vi.stubGlobal("DecompressionStream", undefined);
    putMedia("kept", new Uint8Array([9]));
    const { read, state } = await modules();
    const before = state.getProjectState();
    const document = backEnd.document;
    const media = new Map(backEnd.media);
    await expect(read.readAndInstallArchive(new Blob([build() as Uint8Array<ArrayBuffer>]))).rejects.toThrow(message);
    expect(backEnd.shell.callsOf("zantro_media_put")).toHaveLength(0);
    expect(backEnd.shell.callsOf("zantro_media_replace_project")).toHaveLength(0);
    expect(backEnd.stage.size).toBe(0);
    expect(backEnd.document).toBe(document);
    expect(backEnd.media).toEqual(media);
    expect(state.getProjectState()).toBe(before);
    // The page still answers: a good bundle opens right after.
    await expect(read.readAndInstallArchive(new Blob([rawZip(goodMembers())]))).resolves.toMatchObject({ assetCount: 1 });
  });
});
