// Writes the current project and every stored media record into one zip.
// The save queue is drained first, so the archive holds what the store holds.
// The page gathers the document and the records; zipping and hashing happen
// in a worker, off the thread that draws the window.
import { listAllMedia } from "../records/localAssetDb";
import { flushProjectSaves, getProjectState } from "../zantroState";
import type { ArchiveAnswer } from "./archiveWorker";
import { packProjectArchive, type ArchiveInput } from "./packProjectArchive";

function packInWorker(input: ArchiveInput): Promise<Uint8Array<ArrayBuffer>> {
  // Where there are no workers (page tests), the same packing runs here.
  if (typeof Worker === "undefined") return packProjectArchive(input);
  return new Promise((resolve, reject) => {
    const worker = new Worker(new URL("./archiveWorker.ts", import.meta.url), { type: "module" });
    worker.onmessage = (event: MessageEvent<ArchiveAnswer>) => {
      worker.terminate();
      if ("archive" in event.data) resolve(event.data.archive);
      else reject(new Error(event.data.error));
    };
    worker.onerror = (event) => {
      worker.terminate();
      reject(new Error(event.message || "Failed to save Zantro project."));
    };
    worker.postMessage(input);
  });
}

export async function writeProjectArchive(): Promise<Uint8Array<ArrayBuffer>> {
  await flushProjectSaves();
  const stateText = JSON.stringify(getProjectState(), null, 2);
  const records = await listAllMedia();
  return packInWorker({
    stateText,
    records: records.map(({ key, mime, version, blob }) => ({ key, mime, version, blob })),
    exportedAt: Date.now(),
  });
}
