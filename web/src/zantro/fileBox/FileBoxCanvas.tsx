// The File Box browser panel: one folder at a time, with breadcrumbs,
// actions, view options, the entries area and a footer. It is built afresh
// whenever the requested folder changes, so entries, selection, status and
// sort order never leak from one folder into the next.
import { useCallback, useMemo, useRef, useState, type DragEvent, type MouseEvent } from "react";
import { fileBoxDragType, openFileBox, useFileBoxFolder, type FilesBoxEntry } from "./fileBox";
import { isWithinPaths } from "./fileBoxDelete";
import { deleteSelection, exportSelection, importFiles, importFolder, newFolder, renameEntry } from "./fileBoxActions";
import { readFileBoxView, writeFileBoxView, type FileBoxSort, type FileBoxView } from "./fileBoxOrder";
import { moveFileBoxEntries, readDraggedPaths, storeDroppedFiles } from "./fileBoxTransfers";
import { FileBoxBreadcrumbs } from "./FileBoxBreadcrumbs";
import { FileBoxEntryView, type EntryHandlers } from "./FileBoxEntryView";
import { FileBoxScrollRoot } from "./FileBoxThumbnail";
import { useEntriesArea } from "./useEntriesArea";
import { useFileBoxBrowser, type FileBoxBrowser } from "./useFileBoxBrowser";
import { useProgressiveCount } from "./useProgressiveCount";
import "./FileBox.css";

export function FileBoxCanvas() {
  const folder = useFileBoxFolder() ?? "";
  return <FileBoxBrowserView key={folder} folder={folder} />;
}

const views: [FileBoxView, string][] = [
  ["small", "Small icons"],
  ["large", "Large icons"],
  ["list", "List"],
];
const sorts: [FileBoxSort, string][] = [
  ["name", "Name"],
  ["modified", "Date modified"],
  ["size", "Size"],
];

function useEntryHandlers(browser: FileBoxBrowser): EntryHandlers {
  const anchor = useRef<string | null>(null);
  const latest = useRef(browser);
  latest.current = browser;
  return useMemo<EntryHandlers>(() => {
    const dropEntries = (target: string, data: string) => {
      const b = latest.current;
      let paths: string[] | null;
      try {
        paths = readDraggedPaths(data);
      } catch (failure) {
        b.showError((failure as Error).message);
        return;
      }
      if (!paths) return;
      const dragged = paths;
      void b.run(async () => {
        const moved = await moveFileBoxEntries(dragged, target);
        latest.current.setSelection([]);
        return { status: `Moved ${moved.done} entries.`, errors: moved.errors };
      });
    };
    return {
      click(entry, event: MouseEvent) {
        const b = latest.current;
        if (b.busy) return;
        const additive = event.ctrlKey || event.metaKey;
        if (event.shiftKey && anchor.current !== null) {
          const order = b.entries.map((shown) => shown.path);
          const from = order.indexOf(anchor.current);
          const to = order.indexOf(entry.path);
          const range = from < 0 ? [entry.path] : order.slice(Math.min(from, to), Math.max(from, to) + 1);
          b.setSelection((current) => (additive ? [...current, ...range.filter((path) => !current.includes(path))] : range));
          return;
        }
        anchor.current = entry.path;
        if (additive) {
          b.setSelection((current) =>
            current.includes(entry.path) ? current.filter((path) => path !== entry.path) : [...current, entry.path],
          );
        } else {
          b.setSelection([entry.path]);
        }
      },
      toggle(entry) {
        latest.current.setSelection((current) =>
          current.includes(entry.path) ? current.filter((path) => path !== entry.path) : [...current, entry.path],
        );
      },
      open(entry) {
        if (!latest.current.busy) openFileBox(entry.path);
      },
      rename(entry) {
        const b = latest.current;
        void b.run(async () => {
          if (!(await renameEntry(b.folder, entry))) return;
          latest.current.setSelection([]);
          return { status: "Renamed." };
        });
      },
      dragStart(entry, event) {
        const b = latest.current;
        if (b.busy) {
          event.preventDefault();
          return;
        }
        const selected = b.selection.includes(entry.path);
        if (!selected) b.setSelection([entry.path]);
        event.dataTransfer.setData(fileBoxDragType, JSON.stringify({ paths: selected ? b.selection : [entry.path] }));
        event.dataTransfer.effectAllowed = "move";
      },
      dragOver(event, acceptFiles = true) {
        const types = [...event.dataTransfer.types];
        if (!types.includes(fileBoxDragType) && !(acceptFiles && types.includes("Files"))) return;
        event.preventDefault();
        event.dataTransfer.dropEffect = types.includes(fileBoxDragType) ? "move" : "copy";
      },
      drop(target, event, acceptFiles) {
        const types = [...event.dataTransfer.types];
        if (types.includes(fileBoxDragType)) {
          event.preventDefault();
          event.stopPropagation();
          dropEntries(target, event.dataTransfer.getData(fileBoxDragType));
          return;
        }
        const files = [...event.dataTransfer.files];
        if (!acceptFiles || files.length === 0) return;
        event.preventDefault();
        event.stopPropagation();
        void latest.current.run(async () => {
          const stored = await storeDroppedFiles(files, target);
          return { status: `Imported ${stored.done} files. Originals were kept.`, errors: stored.errors };
        });
      },
    };
  }, []);
}

function FileBoxBrowserView({ folder }: { folder: string }) {
  const browser = useFileBoxBrowser(folder);
  const { entries, loading, busy, status, error, selection, setSelection, run } = browser;
  const [view, setView] = useState<FileBoxView>(readFileBoxView);
  const [area, setArea] = useState<HTMLElement | null>(null);
  const handlers = useEntryHandlers(browser);
  const allPaths = useCallback(() => entries.map((entry) => entry.path), [entries]);
  const marquee = useEntriesArea({ area, busy, selection, allPaths, setSelection });
  const selected = useMemo(() => new Set(selection), [selection]);
  const onScreen = useProgressiveCount(entries.length);
  const shownEntries = useMemo(() => entries.slice(0, onScreen), [entries, onScreen]);

  const onDelete = () =>
    run(async () => {
      const result = await deleteSelection(entries, selection);
      if (!result) return;
      setSelection((current) => current.filter((path) => !isWithinPaths(path, result.deleted)));
      return result.outcome;
    });

  return (
    <div className="zantro-file-box-canvas" data-zantro-help="file-box" data-view={view} data-busy={busy ? "true" : undefined}>
      <FileBoxBreadcrumbs folder={folder} busy={busy} handlers={handlers} />
      <div className="zantro-file-box-actions">
        <button type="button" disabled={busy || loading} onClick={() => run(() => importFiles(folder))}>
          Import Files
        </button>
        <button type="button" disabled={busy || loading} onClick={() => run(() => importFolder(folder))}>
          Import Folder
        </button>
        <button type="button" disabled={busy || loading} onClick={() => run(() => newFolder(folder))}>
          New Folder
        </button>
        <button type="button" disabled={busy || selection.length === 0} onClick={() => run(() => exportSelection(selection))}>
          Export
        </button>
        <button type="button" disabled={busy || loading || selection.length === 0} onClick={onDelete}>
          Delete
        </button>
        <button
          type="button"
          disabled={busy || loading}
          onClick={() =>
            run(async () => {
              setSelection([]);
            })
          }
        >
          Refresh
        </button>
      </div>
      <div className="zantro-file-box-options">
        <label>
          {"View "}
          <select
            value={view}
            onChange={(event) => {
              const next = event.target.value as FileBoxView;
              setView(next);
              writeFileBoxView(next);
            }}
          >
            {views.map(([value, label]) => (
              <option key={value} value={value}>
                {label}
              </option>
            ))}
          </select>
        </label>
        <label>
          {"Sort by "}
          <select value={browser.sort} onChange={(event) => browser.setSort(event.target.value as FileBoxSort)}>
            {sorts.map(([value, label]) => (
              <option key={value} value={value}>
                {label}
              </option>
            ))}
          </select>
        </label>
      </div>
      <div
        ref={setArea}
        className="zantro-file-box-entries"
        role="listbox"
        aria-multiselectable="true"
        aria-label="File Box entries"
        tabIndex={0}
        onDragOver={handlers.dragOver}
        onDrop={(event: DragEvent) => handlers.drop(folder, event, true)}
        {...marquee.handlers}
      >
        <FileBoxScrollRoot.Provider value={area}>
          {loading ? (
            <p className="zantro-file-box-empty">Loading files…</p>
          ) : entries.length === 0 && !error ? (
            <p className="zantro-file-box-empty">Drop files here or choose Import Files. Collections can be prepared in subfolders.</p>
          ) : (
            shownEntries.map((entry: FilesBoxEntry) => (
              <FileBoxEntryView
                key={entry.path}
                entry={entry}
                view={view}
                selected={selected.has(entry.path)}
                busy={busy}
                handlers={handlers}
              />
            ))
          )}
        </FileBoxScrollRoot.Provider>
        {marquee.rect && (
          <div
            className="zantro-file-box-marquee"
            style={{ left: marquee.rect.x, top: marquee.rect.y, width: marquee.rect.width, height: marquee.rect.height }}
          />
        )}
      </div>
      <footer className="zantro-file-box-footer">
        <div className="zantro-file-box-status" aria-live="polite">
          {busy ? "Working…" : status || `${entries.length} entries · ${selection.length} selected`}
        </div>
        {error && (
          <div className="zantro-file-box-error" role="alert">
            {error}
          </div>
        )}
      </footer>
    </div>
  );
}
