// The hand-over of local builder files to the plug-in manager: the builder
// registers one importer when the workspace starts; the manager passes it
// every file whose first byte is "{".

export interface LocalPluginReview {
  id: string;
  name: string;
  description: string;
  install(): Promise<void>;
}

export type LocalPluginImporter = (bytes: Uint8Array) => Promise<LocalPluginReview>;

let importer: LocalPluginImporter | null = null;

/** Registers the one importer; the returned function removes it only if it is still the registered one. */
export function registerLocalPluginImporter(next: LocalPluginImporter): () => void {
  importer = next;
  return () => {
    if (importer === next) importer = null;
  };
}

export function importLocalPlugin(bytes: Uint8Array): Promise<LocalPluginReview> {
  if (!importer) return Promise.reject(new Error("Local plugins are not available."));
  return importer(bytes);
}

export function isLocalPluginFile(bytes: Uint8Array): boolean {
  return bytes.length > 0 && bytes[0] === 0x7b;
}
