// Reads a bundle the user picked and installs it as the whole project. Every
// check runs before anything is stored; the media go into one staging batch
// that the store swaps in together with the document, and a failure drops
// the batch so the current project and media stay as they were.
import { discardStagedMedia, stageMediaRecord } from "../localAssetDb";
import { normalizeProjectState, type ProjectState } from "../projectDocument";
import { installProjectState } from "../zantroState";
import { bundleStatePath, manifestPath, sha256Hex, syncSchema, syncVersion, type SyncManifest } from "./bundleFormat";
import { readZipDirectory, readZipMember, type ZipDirectory } from "./zipReader";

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

interface CheckedAsset {
  key: string;
  mime: string;
  version: string;
  bytes: Uint8Array;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

const utf8 = new TextDecoder("utf-8", { fatal: true });

function parseMember(directory: ZipDirectory, path: string, invalidText: string): unknown {
  const member = directory.members.get(path);
  if (!member) throw new Error(`${path} is missing.`);
  const bytes = readZipMember(directory, member);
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

async function checkAsset(directory: ZipDirectory, mapKey: string, entry: unknown): Promise<CheckedAsset> {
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
  const bytes = readZipMember(directory, member);
  if (entry.sha256 !== undefined) {
    const digest = await sha256Hex(bytes);
    if (typeof entry.sha256 !== "string" || entry.sha256.toLowerCase() !== digest) {
      throw new Error(`Asset checksum mismatch: ${key}`);
    }
  }
  return { key, mime, version, bytes };
}

export async function readAndInstallArchive(
  file: Blob,
  onProgress: (progress: BundleProgress) => void = () => {},
): Promise<BundleImportResult> {
  const report = (stage: BundleStage, completed: number, total: number) => onProgress({ stage, completed, total });

  report("reading", 0, 1);
  const directory = readZipDirectory(new Uint8Array(await file.arrayBuffer()));
  report("reading", 1, 1);

  const manifest = checkManifest(parseMember(directory, manifestPath, `Invalid ${manifestPath}.`));
  const state = checkState(parseMember(directory, manifest.statePath, "Invalid Zantro state."));

  const entries = Object.entries(manifest.assets);
  const total = entries.length;
  report("validating", 0, total);
  const assets: CheckedAsset[] = [];
  for (const [mapKey, entry] of entries) {
    assets.push(await checkAsset(directory, mapKey, entry));
    report("validating", assets.length, total);
  }

  const updatedAt = Number.isSafeInteger(manifest.exportedAt) ? manifest.exportedAt : Date.now();
  report("installing", 0, total + 1);
  const batch = crypto.randomUUID();
  let installed: ProjectState;
  try {
    for (const [index, asset] of assets.entries()) {
      const blob = new Blob([asset.bytes as Uint8Array<ArrayBuffer>], { type: asset.mime });
      await stageMediaRecord(batch, { key: asset.key, mime: asset.mime, version: asset.version, updatedAt, blob });
      report("installing", index + 1, total + 1);
    }
    installed = await installProjectState(state, batch);
  } catch (error) {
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
