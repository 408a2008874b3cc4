// The project bundle's fixed names and its manifest. A bundle (.qelt) and a
// sync export (.pelvo) are the same zip: the project document, one member
// per media record, and the manifest last.
export const bundleStatePath = "zantro-state.json";
export const manifestPath = "manifest.json";
export const syncSchema = "vorlix-zantro-sync";
export const syncVersion = 1;

export interface AssetEntry {
  key: string;
  path: string;
  mime: string;
  version: string;
  size: number;
  sha256: string;
}

export interface SyncManifest {
  schema: typeof syncSchema;
  version: typeof syncVersion;
  exportedAt: number;
  statePath: typeof bundleStatePath;
  assets: Record<string, AssetEntry>;
}

/** `assets/000001.bin` for the first record, counting in the store's key order. */
export function assetMemberPath(index: number): string {
  return `assets/${String(index + 1).padStart(6, "0")}.bin`;
}

export async function sha256Hex(bytes: Uint8Array): Promise<string> {
  const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", bytes as Uint8Array<ArrayBuffer>));
  return Array.from(digest, (byte) => byte.toString(16).padStart(2, "0")).join("");
}
