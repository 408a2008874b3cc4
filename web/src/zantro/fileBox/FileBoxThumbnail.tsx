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

export const genericFileIcon =
  "data:image/svg+xml," +
  encodeURIComponent(
    '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 48 48"><path d="M12 4h17l11 11v29H12z" fill="#e4e7eb" stroke="#8a9099" stroke-width="2"/><path d="M29 4v11h11" fill="none" stroke="#8a9099" stroke-width="2"/></svg>',
  );

function useNearVisible(element: HTMLElement | null, root: HTMLElement | null, wanted: boolean): boolean {
  const [near, setNear] = useState(false);
  useEffect(() => {
    if (!wanted || near || !element) return;
    if (typeof IntersectionObserver === "undefined") {
      setNear(true);
      return;
    }
    const observer = new IntersectionObserver(
      (records) => {
        if (records.some((record) => record.isIntersecting)) setNear(true);
      },
      { root, rootMargin: nearVisibleMargin },
    );
    observer.observe(element);
    return () => observer.disconnect();
  }, [element, root, wanted, near]);
  return near;
}

export function FileBoxThumbnail({ entry }: { entry: FilesBoxEntry }) {
  const root = useContext(FileBoxScrollRoot);
  const [element, setElement] = useState<HTMLElement | null>(null);
  const image = isFileBoxImage(entry);
  const version = `${entry.path}\n${entry.size}\n${entry.modified}`;
  const [shown, setShown] = useState<{ version: string; url: string | null } | null>(null);
  const near = useNearVisible(element, root, image);

  useEffect(() => {
    if (!image || !near) return;
    return queuePreview(entry.path, (url) => setShown({ version, url }));
  }, [image, near, version, entry.path]);

  let source: string;
  if (entry.folder) source = serviceMarks.fileBox;
  else if (image && shown?.version === version && shown.url) source = shown.url;
  else source = genericFileIcon;

  return (
    <span className="zantro-file-box-thumb" ref={setElement}>
      <img
        src={source}
        alt=""
        draggable={false}
        onError={() => {
          if (source === shown?.url) setShown({ version, url: null });
        }}
      />
    </span>
  );
}
