// An entry's picture: the File Box mark for folders, the image's own preview
// for image files once they come near the visible part of the entries area,
// and a plain file sign otherwise. Previews are only ever image sources.
import { createContext, useContext, useEffect, useState } from "react";
import { serviceMarks } from "../media";
import type { FilesBoxEntry } from "./fileBox";
import { isFileBoxImage } from "./fileBoxOrder";
import { queuePreview } from "./thumbnailQueue";

/** The scrolling entries area whose visible part decides when previews load. */
export const FileBoxScrollRoot = createContext<HTMLElement | null>(null);

const nearVisibleMargin = "80px";

// One observer per entries area: a folder of thousands of images would
// otherwise keep thousands of observers busy on every scroll.
interface SharedObserver {
  observer: IntersectionObserver;
  waiting: Map<Element, () => void>;
}
const observers = new WeakMap<HTMLElement, SharedObserver>();
let viewportObserver: SharedObserver | null = null;

function sharedObserver(root: HTMLElement | null): SharedObserver {
  const known = root ? observers.get(root) : viewportObserver;
  if (known) return known;
  const waiting = new Map<Element, () => void>();
  const observer = new IntersectionObserver(
    (records) => {
      for (const record of records) {
        if (!record.isIntersecting) continue;
        const near = waiting.get(record.target);
        waiting.delete(record.target);
        observer.unobserve(record.target);
        near?.();
      }
    },
    { root, rootMargin: nearVisibleMargin },
  );
  const shared = { observer, waiting };
  if (root) observers.set(root, shared);
  else viewportObserver = shared;
  return shared;
}

function useNearVisible(element: HTMLElement | null, root: HTMLElement | null): boolean {
  const [near, setNear] = useState(false);
  useEffect(() => {
    if (near || !element) return;
    if (typeof IntersectionObserver === "undefined") {
      setNear(true);
      return;
    }
    const shared = sharedObserver(root);
    shared.waiting.set(element, () => setNear(true));
    shared.observer.observe(element);
    return () => {
      shared.waiting.delete(element);
      shared.observer.unobserve(element);
    };
  }, [element, root, near]);
  return near;
}

export function FileBoxThumbnail({ entry }: { entry: FilesBoxEntry }) {
  if (entry.folder) {
    return (
      <span className="zantro-file-box-thumb">
        <img src={serviceMarks.fileBox} alt="" draggable={false} />
      </span>
    );
  }
  // Only images watch the view and ask for previews; a folder of thousands
  // of other files then costs no observers or effects.
  return isFileBoxImage(entry) ? <ImageThumbnail entry={entry} /> : <FileSign />;
}

function FileSign() {
  return (
    <span className="zantro-file-box-thumb">
      <span className="zantro-file-box-file-icon" aria-hidden="true" />
    </span>
  );
}

function ImageThumbnail({ entry }: { entry: FilesBoxEntry }) {
  const root = useContext(FileBoxScrollRoot);
  const [element, setElement] = useState<HTMLElement | null>(null);
  const version = `${entry.path}\n${entry.size}\n${entry.modified}`;
  const [shown, setShown] = useState<{ version: string; url: string | null } | null>(null);
  const near = useNearVisible(element, root);

  useEffect(() => {
    if (!near) return;
    return queuePreview(entry.path, (url) => setShown({ version, url }));
  }, [near, version, entry.path]);

  const preview = shown?.version === version ? shown.url : null;
  return (
    <span className="zantro-file-box-thumb" ref={setElement}>
      {preview ? (
        <img src={preview} alt="" draggable={false} onError={() => setShown({ version, url: null })} />
      ) : (
        <span className="zantro-file-box-file-icon" aria-hidden="true" />
      )}
    </span>
  );
}
