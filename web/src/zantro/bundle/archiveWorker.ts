// The archive worker: packs one bundle per message and answers the archive
// (its buffer moved, not copied) or the failure's text.
import { packProjectArchive, type ArchiveInput } from "./packProjectArchive";

export type ArchiveAnswer = { archive: Uint8Array<ArrayBuffer> } | { error: string };

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<ArchiveInput>) => void) | null;
  postMessage(message: ArchiveAnswer, transfer?: Transferable[]): void;
};

scope.onmessage = (event) => {
  packProjectArchive(event.data).then(
    (archive) => scope.postMessage({ archive }, [archive.buffer]),
    (error: unknown) =>
      scope.postMessage({ error: error instanceof Error ? error.message : String(error ?? "Failed to save Zantro project.") }),
  );
};
