// The File Box breadcrumb bar: "Files" for the root, then one button per
// folder level. Each button opens its folder and takes dropped entries.
import { openFileBox } from "./fileBox";
import type { EntryHandlers } from "./FileBoxEntryView";

export function FileBoxBreadcrumbs({ folder, busy, handlers }: { folder: string; busy: boolean; handlers: EntryHandlers }) {
  const names = folder === "" ? [] : folder.split("/");
  const levels = [{ label: "Files", path: "" }, ...names.map((name, index) => ({ label: name, path: names.slice(0, index + 1).join("/") }))];
  return (
    <nav className="zantro-file-box-breadcrumbs" aria-label="File Box folder">
      {levels.map((level, index) => (
        <span key={level.path} className="zantro-file-box-crumb">
          {index > 0 && <span aria-hidden="true">/</span>}
          <button
            type="button"
            disabled={busy}
            aria-current={level.path === folder ? "location" : undefined}
            onClick={() => openFileBox(level.path)}
            onDragOver={(event) => handlers.dragOver(event, false)}
            onDrop={(event) => handlers.drop(level.path, event, false)}
          >
            {level.label}
          </button>
        </span>
      ))}
    </nav>
  );
}
