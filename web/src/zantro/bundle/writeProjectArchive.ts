// Writes the current project and every stored media record into one zip.
// The save queue is drained first, so the archive holds what the store holds.
// The page reads the records from the store one by one, a few reads ahead,
// and hands each to a worker as it arrives, so decoding, hashing and zipping
// run off the thread that draws the window while the next records are read.
// Saved to a file, the archive goes to the shell as it is made, in pieces of
// its base64 text, so it crosses to the shell while the rest is packed.
import { listMediaKeys, mediaChangedDuringExport, readStoredMedia, type MediaRecord } from "../records/localAssetDb";
import type { FileInPieces } from "../shellFiles";
import { flushProjectSaves, getProjectState } from "../zantroState";
import type { ArchiveAnswer, ArchiveMessage } from "./archiveWorker";
import { ProjectArchivePacker, type ArchiveRecord } from "./packProjectArchive";

// Reads in flight at once: enough to hide one read's round trip behind the
// others, few enough that the records held at a time stay small.
const readsAhead = 4;

type OnPiece = ((base64: string) => void) | null;

interface ArchiveSink {
  add(record: ArchiveRecord): void;
  /** The whole archive; an empty one when it went out in pieces. */
  finish(exportedAt: number): Promise<Uint8Array<ArrayBuffer>>;
  /** Rejects as soon as packing fails, so reading can stop early. */
  failed: Promise<never>;
  cancel(): void;
}

function packInThread(stateText: string, onPiece: OnPiece): ArchiveSink {
  // Where there are no workers (page tests), the same packing runs here.
  const packer = new ProjectArchivePacker(stateText, undefined, onPiece);
  let failFast: (error: unknown) => void = () => {};
  const failed = new Promise<never>((_, reject) => (failFast = reject));
  failed.catch(() => {});
  return {
    add: (record) => void packer.addRecord(record).catch(failFast),
    finish: (at) => packer.finish(at),
    failed,
    cancel: () => {},
  };
}

function packInWorker(stateText: string, onPiece: OnPiece): ArchiveSink {
  const worker = new Worker(new URL("./archiveWorker.ts", import.meta.url), { type: "module" });
  const post = (message: ArchiveMessage) => worker.postMessage(message);
  let settle: { resolve: (archive: Uint8Array<ArrayBuffer>) => void; reject: (error: Error) => void } | null = null;
  let failFast: (error: Error) => void = () => {};
  const failed = new Promise<never>((_, reject) => (failFast = reject));
  failed.catch(() => {});
  const finished = new Promise<Uint8Array<ArrayBuffer>>((resolve, reject) => (settle = { resolve, reject }));
  finished.catch(() => {});
  const end = (answer: Uint8Array<ArrayBuffer> | Error) => {
    worker.terminate();
    if (answer instanceof Error) {
      failFast(answer);
      settle!.reject(answer);
    } else settle!.resolve(answer);
  };
  worker.onmessage = (event: MessageEvent<ArchiveAnswer>) => {
    const answer = event.data;
    if ("piece" in answer) onPiece!(answer.piece);
    else if ("error" in answer) end(new Error(answer.error));
    else end("archive" in answer ? answer.archive : new Uint8Array(0));
  };
  worker.onerror = (event) => end(new Error(event.message || "Failed to save Zantro project."));
  post({ start: stateText, pieces: onPiece !== null });
  return {
    add: (record) => post({ record }),
    finish: (exportedAt) => {
      post({ end: exportedAt });
      return finished;
    },
    failed,
    cancel: () => worker.terminate(),
  };
}

async function packProject(onPiece: OnPiece): Promise<Uint8Array<ArrayBuffer>> {
  await flushProjectSaves();
  const stateText = JSON.stringify(getProjectState(), null, 2);
  const keys = await listMediaKeys();
  const sink = typeof Worker === "undefined" ? packInThread(stateText, onPiece) : packInWorker(stateText, onPiece);
  const reads: Promise<MediaRecord | null>[] = [];
  try {
    for (let index = 0; index < keys.length; index += 1) {
      while (reads.length < readsAhead && index + reads.length < keys.length) reads.push(readStoredMedia(keys[index + reads.length]));
      const record = await Promise.race([reads.shift()!, sink.failed]);
      if (record === null) throw new Error(mediaChangedDuringExport);
      sink.add({ key: record.key, mime: record.mime, version: record.version, base64: record.base64 });
    }
    return await sink.finish(Date.now());
  } catch (error) {
    sink.cancel();
    for (const read of reads) read.catch(() => {});
    throw error;
  }
}

export function writeProjectArchive(): Promise<Uint8Array<ArrayBuffer>> {
  return packProject(null);
}

/** Packs the project into `file` as it goes; a failure gives the write up, so no file is written. */
export async function writeProjectArchiveTo(file: FileInPieces): Promise<void> {
  try {
    await packProject((piece) => file.add(piece));
  } catch (error) {
    file.abort();
    throw error;
  }
  await file.end();
}
