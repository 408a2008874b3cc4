// One entry of the File Box browser: check box, picture, name, size, date
// (list view only) and its Rename button. A folder entry also takes drops.
import { memo, type DragEvent, type MouseEvent } from "react";
import type { FilesBoxEntry } from "./fileBox";
import { entryDateText, entrySizeText, type FileBoxView } from "./fileBoxOrder";
import { FileBoxThumbnail } from "./FileBoxThumbnail";

export interface EntryHandlers {
  click(entry: FilesBoxEntry, event: MouseEvent): void;
  toggle(entry: FilesBoxEntry): void;
  open(entry: FilesBoxEntry): void;
  rename(entry: FilesBoxEntry): void;
  dragStart(entry: FilesBoxEntry, event: DragEvent): void;
  dragOver(event: DragEvent, acceptFiles?: boolean): void;
  drop(target: string, event: DragEvent, acceptFiles: boolean): void;
}

export interface FileBoxEntryViewProps {
  entry: FilesBoxEntry;
  view: FileBoxView;
  selected: boolean;
  busy: boolean;
  handlers: EntryHandlers;
}

export const FileBoxEntryView = memo(function FileBoxEntryView({ entry, view, selected, busy, handlers }: FileBoxEntryViewProps) {
  const folderDrop = entry.folder
    ? {
        onDragOver: handlers.dragOver,
        onDrop: (event: DragEvent) => handlers.drop(entry.path, event, true),
      }
    : {};
  return (
    <div
      className="zantro-file-box-entry"
      data-file-box-path={entry.path}
      data-folder={entry.folder ? "true" : undefined}
      data-selected={selected ? "true" : undefined}
      aria-selected={selected}
      role="option"
      draggable={!busy}
      onClick={(event) => handlers.click(entry, event)}
      onDoubleClick={(event) => {
        if ((event.target as Element).closest("input, button")) return;
        if (entry.folder) handlers.open(entry);
      }}
      onDragStart={(event) => handlers.dragStart(entry, event)}
      {...folderDrop}
    >
      <input
        type="checkbox"
        checked={selected}
        disabled={busy}
        aria-label={`Select ${entry.name}`}
        onClick={(event) => event.stopPropagation()}
        onChange={() => handlers.toggle(entry)}
      />
      <FileBoxThumbnail entry={entry} />
      <span className="zantro-file-box-name" title={entry.name}>
        {entry.name}
      </span>
      <span className="zantro-file-box-size">{entrySizeText(entry)}</span>
      {view === "list" && <span className="zantro-file-box-date">{entryDateText(entry.modified)}</span>}
      <button
        type="button"
        className="zantro-file-box-rename"
        disabled={busy}
        onClick={(event) => {
          event.stopPropagation();
          handlers.rename(entry);
        }}
      >
        Rename
      </button>
    </div>
  );
});
