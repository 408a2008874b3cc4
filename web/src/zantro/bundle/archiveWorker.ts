// The archive worker: packs one bundle from a stream of messages (the
// document, then each record as the page reads it, then the end) and answers
// the archive (its buffer moved, not copied) or the failure's text. Asked
// for pieces, it answers the archive's base64 text in pieces as it is made,
// then that it is done. A failure is answered as soon as it happens, so the
// page stops reading.
import { defaultDeflater, ProjectArchivePacker, type ArchiveRecord } from "./packProjectArchive";

export type ArchiveMessage =
  | { start: string; pieces: boolean }
  | { record: ArchiveRecord }
  | { end: number };

export type ArchiveAnswer = { archive: Uint8Array<ArrayBuffer> } | { piece: string } | { done: true } | { error: string };

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<ArchiveMessage>) => void) | null;
  postMessage(message: ArchiveAnswer, transfer?: Transferable[]): void;
};

let packer: ProjectArchivePacker | null = null;
let pieces = false;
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
    if ("start" in message) {
      pieces = message.pieces;
      const onPiece = pieces ? (piece: string) => scope.postMessage({ piece }) : null;
      packer = new ProjectArchivePacker(message.start, defaultDeflater(), onPiece);
    } else if ("record" in message) packer!.addRecord(message.record).catch(fail);
    else {
      packer!.finish(message.end).then(
        (archive) => (pieces ? scope.postMessage({ done: true }) : scope.postMessage({ archive }, [archive.buffer])),
        fail,
      );
    }
  } catch (error) {
    fail(error);
  }
};
