// The archive worker: packs one bundle from a stream of messages (the
// document, then each record as the page reads it, then the end) and answers
// the archive (its buffer moved, not copied) or the failure's text. A failure
// is answered as soon as it happens, so the page stops reading.
import { ProjectArchivePacker, type ArchiveRecord } from "./packProjectArchive";

export type ArchiveMessage =
  | { start: string }
  | { record: ArchiveRecord }
  | { end: number };

export type ArchiveAnswer = { archive: Uint8Array<ArrayBuffer> } | { error: string };

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<ArchiveMessage>) => void) | null;
  postMessage(message: ArchiveAnswer, transfer?: Transferable[]): void;
};

let packer: ProjectArchivePacker | null = null;
let failed = false;

function fail(error: unknown): void {
  if (failed) return;
  failed = true;
  scope.postMessage({ error: error instanceof Error ? error.message : String(error ?? "Failed to save Zantro project.") });
}

scope.onmessage = (event) => {
  if (failed) return;
  const message = event.data;
  try {
    if ("start" in message) packer = new ProjectArchivePacker(message.start);
    else if ("record" in message) packer!.addRecord(message.record).catch(fail);
    else {
      packer!.finish(message.end).then((archive) => scope.postMessage({ archive }, [archive.buffer]), fail);
    }
  } catch (error) {
    fail(error);
  }
};
