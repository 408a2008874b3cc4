// An in-memory back end for page tests of whole-project flows: the project
// store and the media store with its staging batches, answering as the real
// commands do for what the page sees.
import { installFakeShell, type FakeShell } from "./fakeShell";

export interface StoredMedia {
  key: string;
  mime: string;
  version: string;
  updatedAt: number;
  base64: string;
}

export interface FakeProjectBackEnd {
  shell: FakeShell;
  document: string | null;
  media: Map<string, StoredMedia>;
  stage: Map<string, Map<string, StoredMedia>>;
}

// The store lists keys in the byte order of their UTF-8 text.
const byteOrder = (a: string, b: string) => Buffer.compare(Buffer.from(a), Buffer.from(b));

export function installFakeProjectBackEnd(): FakeProjectBackEnd {
  const backEnd: FakeProjectBackEnd = { shell: undefined as unknown as FakeShell, document: null, media: new Map(), stage: new Map() };
  backEnd.shell = installFakeShell({
    zantro_project_store_open: (args) => {
      backEnd.document ??= args.initial as string;
      return backEnd.document;
    },
    zantro_project_store_save: (args) => {
      backEnd.document = args.document as string;
      return null;
    },
    zantro_media_migrated: () => true,
    zantro_media_put: (args) => {
      const record = { ...(args.record as StoredMedia) };
      const batch = args.batch as string | null | undefined;
      if (batch === null || batch === undefined) {
        backEnd.media.set(record.key, record);
      } else {
        const staged = backEnd.stage.get(batch) ?? new Map();
        staged.set(record.key, record);
        backEnd.stage.set(batch, staged);
      }
      return null;
    },
    zantro_media_get: (args) => backEnd.media.get(args.key as string) ?? null,
    zantro_media_keys: () => [...backEnd.media.keys()].sort(byteOrder),
    zantro_media_discard: (args) => {
      backEnd.stage.delete(args.batch as string);
      return null;
    },
    zantro_media_replace_project: (args) => {
      const batch = args.batch as string | null | undefined;
      backEnd.media = new Map(batch ? backEnd.stage.get(batch) : []);
      if (batch) backEnd.stage.delete(batch);
      backEnd.document = args.document as string;
      return null;
    },
  });
  return backEnd;
}

/**
 * Writes what the current page module still holds before a test ends: a
 * save waits for the next frame, and a module reset by the next test would
 * otherwise send it to that test's back end.
 */
export async function drainProjectSaves(): Promise<void> {
  const state = await import("../zantroState");
  if (state.isProjectLoaded()) await state.flushProjectSaves().catch(() => undefined);
}
