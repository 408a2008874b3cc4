// Runtime pictures and case surfaces from the media store. Every picture is
// read once per resolved spec or surface and handed out as an object
// address; the caller owns the addresses and gives them back with
// `release` when the preview goes away or its spec changes.
import { readMediaRecord } from "../records/localAssetDb";

export const runtimeMediaPrefix = "runtime:";
export const caseSurfaceMediaPrefix = "case-surface:";
export const runtimeSpecMissing = "Zantro runtime spec is missing.";
export const runtimeAssetMissing = "Zantro runtime asset is missing: ";
export const caseSurfaceMissing = "Zantro case surface is missing: ";
export const caseSurfaceInvalid = "Invalid Zantro case surface descriptor: ";
export const caseSurfaceUnsupported = "Unsupported Zantro case surface descriptor: ";

export interface ResolvedRuntimeSpec {
  spec: Record<string, unknown>;
  release(): void;
}

export interface CaseSurface {
  id: string;
  layers: string[];
  footer: string | null;
  serial: string | null;
  release(): void;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/**
 * Reads the runtime pictures `names` (each once) and makes an object
 * address for each. On any failure the addresses made so far are released
 * and the first failure is thrown.
 */
async function loadRuntimePictures(names: Iterable<string>): Promise<Map<string, string>> {
  const unique = [...new Set(names)];
  const results = await Promise.allSettled(
    unique.map(async (name) => {
      const key = runtimeMediaPrefix + name;
      const record = await readMediaRecord(key);
      if (record === null || record.blob.size === 0) throw new Error(runtimeAssetMissing + key);
      return URL.createObjectURL(record.blob);
    }),
  );
  const addresses = new Map<string, string>();
  let failure: unknown = null;
  results.forEach((result, index) => {
    if (result.status === "fulfilled") addresses.set(unique[index], result.value);
    else if (failure === null) failure = result.reason;
  });
  if (failure !== null) {
    releaseAddresses(addresses.values());
    throw failure;
  }
  return addresses;
}

function releaseAddresses(addresses: Iterable<string>): void {
  for (const address of addresses) URL.revokeObjectURL(address);
}

/** Calls `release` once, however often the caller asks. */
function once(addresses: Map<string, string>): () => void {
  let released = false;
  return () => {
    if (released) return;
    released = true;
    releaseAddresses(addresses.values());
  };
}

function collectTexts(value: unknown, into: Set<string>): void {
  if (typeof value === "string") into.add(value);
  else if (Array.isArray(value)) value.forEach((entry) => collectTexts(entry, into));
  else if (isRecord(value)) Object.values(value).forEach((entry) => collectTexts(entry, into));
}

function replaceTexts(value: unknown, addresses: Map<string, string>): unknown {
  if (typeof value === "string") return addresses.get(value) ?? value;
  if (Array.isArray(value)) return value.map((entry) => replaceTexts(entry, addresses));
  if (isRecord(value)) {
    return Object.fromEntries(Object.entries(value).map(([key, entry]) => [key, replaceTexts(entry, addresses)]));
  }
  return value;
}

/**
 * The spec with every text under `assets` (through lists and objects)
 * replaced by the object address of the runtime picture of that name.
 */
export async function resolveRuntimeSpec(spec: unknown): Promise<ResolvedRuntimeSpec> {
  if (!isRecord(spec)) throw new Error(runtimeSpecMissing);
  const names = new Set<string>();
  collectTexts(spec.assets, names);
  const addresses = await loadRuntimePictures(names);
  const resolved = "assets" in spec ? { ...spec, assets: replaceTexts(spec.assets, addresses) } : { ...spec };
  return { spec: resolved, release: once(addresses) };
}

function nullableText(value: unknown): value is string | null | undefined {
  return value === undefined || value === null || typeof value === "string";
}

/** Reads the case surface descriptor `id` and its layer pictures. */
export async function loadCaseSurface(id: string): Promise<CaseSurface> {
  const record = await readMediaRecord(caseSurfaceMediaPrefix + id);
  if (record === null) throw new Error(caseSurfaceMissing + id);
  let descriptor: unknown;
  try {
    descriptor = JSON.parse(await record.blob.text());
  } catch {
    throw new Error(caseSurfaceInvalid + id);
  }
  if (
    !isRecord(descriptor) ||
    typeof descriptor.id !== "string" ||
    !Array.isArray(descriptor.layers) ||
    !descriptor.layers.every((layer) => typeof layer === "string" && layer !== "") ||
    !nullableText(descriptor.footer) ||
    !nullableText(descriptor.serial)
  ) {
    throw new Error(caseSurfaceUnsupported + id);
  }
  const layers = descriptor.layers as string[];
  const addresses = await loadRuntimePictures(layers);
  return {
    id: descriptor.id,
    layers: layers.map((layer) => addresses.get(layer) as string),
    footer: descriptor.footer ?? null,
    serial: descriptor.serial ?? null,
    release: once(addresses),
  };
}
