// Reads a bundle the user picked and installs it as the whole project. The
// manifest, the document and every entry's declaration (path, member, size,
// and the total that would be installed) are checked before anything is
// stored; the media then go, member by member, into one staging batch that
// the store swaps in together with the document, and a failure drops the
// batch so the current project and media stay as they were.
import { discardStagedMedia, stageMediaRecord } from "../records/localAssetDb";
import { normalizeProjectState, type ProjectState } from "../projectDocument";
import { bytesToBase64 } from "../base64";
import { installProjectState } from "../zantroState";
import { bundleStatePath, manifestPath, sha256Hex, syncSchema, syncVersion, type SyncManifest } from "./bundleFormat";
import { bundleTooLarge, maxBundleBytes, readZipDirectory, readZipMember, type ZipDirectory } from "./zipReader";

export const manifestMissing = "manifest.json is missing.";
export const unsupportedManifest = "Unsupported Zantro sync manifest.";
export const invalidState = "Unsupported or invalid Zantro state.";
export const invalidAssetEntry = "Invalid asset entry in manifest.";

export type BundleStage = "reading" | "validating" | "installing" | "ready";

export interface BundleProgress {
  stage: BundleStage;
  completed: number;
  total: number;
}

export interface BundleImportResult {
  state: ProjectState;
  manifest: SyncManifest;
  assetCount: number;
  itemCount: number;
  sourceCount: number;
  draftCount: number;
  canvasCount: number;
}

// A manifest entry whose fields, path and declared size have passed; its
// bytes are read and checked only when it is staged.
interface DeclaredAsset {
  key: string;
  path: string;
  mime: string;
  version: string;
  size: number;
  sha256: unknown;
}

// Members staged at once. Each put is one command with its own connection
// and commit; with a second on its way, the round trip to the back end and
// the decoding there overlap the other's commit. Their order does not
// matter: every key of a batch is staged once.
export const putsInFlight = 2;

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

const utf8 = new TextDecoder("utf-8", { fatal: true });

async function parseMember(directory: ZipDirectory, path: string, invalidText: string): Promise<unknown> {
  const member = directory.members.get(path);
  if (!member) throw new Error(`${path} is missing.`);
  const bytes = await readZipMember(directory, member);
  try {
    return JSON.parse(utf8.decode(bytes));
  } catch {
    throw new Error(invalidText);
  }
}

function checkManifest(value: unknown): SyncManifest {
  if (
    !isRecord(value) ||
    value.schema !== syncSchema ||
    value.version !== syncVersion ||
    value.statePath !== bundleStatePath ||
    typeof value.exportedAt !== "number" ||
    !isRecord(value.assets)
  ) {
    throw new Error(unsupportedManifest);
  }
  return value as unknown as SyncManifest;
}

function checkState(value: unknown): ProjectState {
  if (
    !isRecord(value) ||
    value.schema !== "vorlix-zantro" ||
    value.version !== 1 ||
    !Array.isArray(value.sources) ||
    !isRecord(value.items) ||
    !isRecord(value.explorer) ||
    !isRecord(value.canvas) ||
    !isRecord(value.drafts) ||
    typeof value.updatedAt !== "number"
  ) {
    throw new Error(invalidState);
  }
  return normalizeProjectState(JSON.stringify(value));
}

/** Not empty, not absolute, no back slash, no empty or ".." segment. */
export function isSafeBundlePath(path: string): boolean {
  if (path === "" || path.startsWith("/") || path.includes("\\")) return false;
  return path.split("/").every((segment) => segment !== "" && segment !== "..");
}

const nonEmpty = (value: unknown): value is string => typeof value === "string" && value !== "";

function checkAssetEntry(directory: ZipDirectory, mapKey: string, entry: unknown): DeclaredAsset {
  if (!isRecord(entry) || !nonEmpty(entry.key) || !nonEmpty(entry.path) || !nonEmpty(entry.mime) || !nonEmpty(entry.version)) {
    throw new Error(invalidAssetEntry);
  }
  // Two entries whose keys differ from their map keys could name the same
  // media key and silently overwrite each other.
  if (entry.key !== mapKey) throw new Error(invalidAssetEntry);
  const { key, path, mime, version } = entry;
  if (!isSafeBundlePath(path)) throw new Error(`Unsafe bundle path: ${path}`);
  const member = directory.members.get(path);
  if (!member) throw new Error(`Bundle asset is missing: ${key}`);
  // The declared size is compared before inflating; inflation then holds the
  // member to exactly that size.
  if (entry.size !== member.size) throw new Error(`Asset size mismatch: ${key}`);
  return { key, path, mime, version, size: member.size, sha256: entry.sha256 };
}

/**
 * The entries grouped by the member they name, in the order each member is
 * first named. Several keys may share one member: it is inflated once and
 * its bytes staged under each of them.
 */
function byMember(assets: DeclaredAsset[]): DeclaredAsset[][] {
  const groups = new Map<string, DeclaredAsset[]>();
  for (const asset of assets) {
    const group = groups.get(asset.path);
    if (group) group.push(asset);
    else groups.set(asset.path, [asset]);
  }
  return [...groups.values()];
}

/** One member's bytes, checked against the digest of every entry that names it. */
async function readCheckedMember(directory: ZipDirectory, entries: DeclaredAsset[]): Promise<Uint8Array> {
  const bytes = await readZipMember(directory, directory.members.get(entries[0].path)!);
  let digest: string | null = null;
  for (const entry of entries) {
    if (entry.sha256 === undefined) continue;
    digest ??= await sha256Hex(bytes);
    if (typeof entry.sha256 !== "string" || entry.sha256.toLowerCase() !== digest) {
      throw new Error(`Asset checksum mismatch: ${entry.key}`);
    }
  }
  return bytes;
}

export async function readAndInstallArchive(
  file: Blob | Uint8Array,
  onProgress: (progress: BundleProgress) => void = () => {},
): Promise<BundleImportResult> {
  const report = (stage: BundleStage, completed: number, total: number) => onProgress({ stage, completed, total });

  report("reading", 0, 1);
  // Bytes the page already holds are read in place: a Blob made of them
  // would only copy them out of the page and back.
  const directory = readZipDirectory(file instanceof Uint8Array ? file : new Uint8Array(await file.arrayBuffer()));
  report("reading", 1, 1);

  const manifest = checkManifest(await parseMember(directory, manifestPath, `Invalid ${manifestPath}.`));
  const state = checkState(await parseMember(directory, manifest.statePath, "Invalid Zantro state."));

  const entries = Object.entries(manifest.assets);
  const total = entries.length;
  report("validating", 0, total);
  const assets: DeclaredAsset[] = [];
  for (const [mapKey, entry] of entries) {
    assets.push(checkAssetEntry(directory, mapKey, entry));
    report("validating", assets.length, total);
  }
  // The limit counts what would be installed: a member named by several
  // entries is stored once per entry, so a small archive could otherwise
  // fill the store many times over.
  const installedBytes = assets.reduce((sum, asset) => sum + asset.size, 0);
  if (installedBytes > maxBundleBytes) throw new Error(bundleTooLarge);

  // Each member is inflated, checked and staged in turn, so only a few
  // members' bytes are held at a time. A failing check drops the whole
  // batch: nothing staged is ever seen before the project itself is replaced.
  const updatedAt = Number.isSafeInteger(manifest.exportedAt) ? manifest.exportedAt : Date.now();
  report("installing", 0, total + 1);
  const batch = crypto.randomUUID();
  let installed: ProjectState;
  let staged = 0;
  const stageGroup = async (group: DeclaredAsset[], base64: string) => {
    for (const asset of group) {
      await stageMediaRecord(batch, { key: asset.key, mime: asset.mime, version: asset.version, updatedAt, base64 });
      staged += 1;
      report("installing", staged, total + 1);
    }
  };
  // Members whose puts are on their way, oldest first.
  const staging: Promise<void>[] = [];
  try {
    for (const group of byMember(assets)) {
      const base64 = bytesToBase64(await readCheckedMember(directory, group));
      if (staging.length >= putsInFlight) await staging.shift();
      const put = stageGroup(group, base64);
      // Its failure is taken up when it is awaited, not left unhandled meanwhile.
      put.catch(() => {});
      staging.push(put);
    }
    while (staging.length > 0) await staging.shift();
    installed = await installProjectState(state, batch);
  } catch (error) {
    // Every put still on its way must land before the batch is dropped, or
    // it would leave its row behind.
    await Promise.allSettled(staging);
    await discardStagedMedia(batch).catch(() => {});
    throw error;
  }
  report("installing", total + 1, total + 1);
  report("ready", 1, 1);
  return {
    state: installed,
    manifest,
    assetCount: total,
    itemCount: Object.keys(installed.items).length,
    sourceCount: installed.sources.length,
    draftCount: Object.keys(installed.drafts).length,
    canvasCount: installed.canvas.canvases.length,
  };
}
