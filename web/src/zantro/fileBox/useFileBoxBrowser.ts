// The state of one File Box browser, built for one folder: its entries, the
// selection, the status and error lines, and the exclusive operation that
// every user action runs as. Changes announced anywhere on the page are
// followed: the shown folder moves with a renamed parent, falls back to the
// root when deleted, and is listed again 120 ms after the last change.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { errorText } from "../errorText";
import { fileBoxApi, fileBoxChangedEvent, openFileBox, type FilesBoxEntry } from "./fileBox";
import { isWithinPaths } from "./fileBoxDelete";
import { sortFileBoxEntries, type FileBoxSort } from "./fileBoxOrder";

export const changeSettleMs = 120;

/** What an operation leaves on screen when it succeeded. */
export interface OperationOutcome {
  status?: string;
  errors?: readonly string[];
}

export interface FileBoxBrowser {
  folder: string;
  entries: FilesBoxEntry[];
  loading: boolean;
  busy: boolean;
  status: string;
  error: string;
  selection: string[];
  setSelection(update: string[] | ((current: string[]) => string[])): void;
  sort: FileBoxSort;
  setSort(sort: FileBoxSort): void;
  /** Runs the action unless another one runs; a second one is dropped silently. */
  run(action: () => Promise<OperationOutcome | void>): Promise<void>;
  showError(text: string): void;
}

function keepListed(selection: string[], entries: readonly FilesBoxEntry[]): string[] {
  const listed = new Set(entries.map((entry) => entry.path));
  const kept = selection.filter((path) => listed.has(path));
  return kept.length === selection.length ? selection : kept;
}

export function useFileBoxBrowser(folder: string): FileBoxBrowser {
  const [listed, setListed] = useState<FilesBoxEntry[]>([]);
  const [loading, setLoading] = useState(true);
  const [busy, setBusy] = useState(false);
  const [status, setStatus] = useState("");
  const [error, setError] = useState("");
  const [selection, setSelection] = useState<string[]>([]);
  const [sort, setSort] = useState<FileBoxSort>("name");
  const alive = useRef(true);
  const busyRef = useRef(false);

  const relist = useCallback(async () => {
    const entries = await fileBoxApi.list(folder);
    if (!alive.current) return;
    setListed(entries);
    setSelection((current) => keepListed(current, entries));
  }, [folder]);

  useEffect(() => {
    alive.current = true;
    fileBoxApi.list(folder).then(
      (entries) => {
        if (!alive.current) return;
        setListed(entries);
        setLoading(false);
      },
      (failure) => {
        if (!alive.current) return;
        setError(errorText(failure));
        setLoading(false);
      },
    );
    let timer: number | undefined;
    const onChanged = (event: Event) => {
      const detail = (event as CustomEvent).detail as { deleted?: unknown; source?: unknown; destination?: unknown } | null;
      if (folder !== "" && Array.isArray(detail?.deleted) && isWithinPaths(folder, detail.deleted as string[])) {
        openFileBox("");
        return;
      }
      if (typeof detail?.source === "string" && typeof detail.destination === "string" && isWithinPaths(folder, [detail.source])) {
        openFileBox(detail.destination + folder.slice(detail.source.length));
        return;
      }
      window.clearTimeout(timer);
      timer = window.setTimeout(() => {
        relist().catch((failure) => {
          if (alive.current) setError(errorText(failure));
        });
      }, changeSettleMs);
    };
    window.addEventListener(fileBoxChangedEvent, onChanged);
    return () => {
      alive.current = false;
      window.clearTimeout(timer);
      window.removeEventListener(fileBoxChangedEvent, onChanged);
    };
  }, [folder, relist]);

  const run = useCallback(
    async (action: () => Promise<OperationOutcome | void>) => {
      if (busyRef.current) return;
      busyRef.current = true;
      setBusy(true);
      setError("");
      setStatus("");
      try {
        const outcome = await action();
        await relist();
        if (!alive.current) return;
        if (outcome?.status) setStatus(outcome.status);
        if (outcome?.errors?.length) setError(outcome.errors.join("\n"));
      } catch (failure) {
        if (alive.current) setError(errorText(failure));
      } finally {
        busyRef.current = false;
        if (alive.current) setBusy(false);
      }
    },
    [relist],
  );

  const entries = useMemo(() => sortFileBoxEntries(listed, sort), [listed, sort]);
  return { folder, entries, loading, busy, status, error, selection, setSelection, sort, setSort, run, showError: setError };
}
