// An item's saved picture from the media store by its reference, or a
// placeholder that says why there is none. It never throws: a missing
// reference or record reads "No thumbnail", a read failure or a picture that
// does not decode reads its own sentence. The object address lives exactly as
// long as the view shows that key and version. Pictures are only ever shown
// through <img>: an SVG opened as a page or in a frame would run its scripts
// with the page's rights.
import { useEffect, useState, type CSSProperties } from "react";
import { errorText } from "../errorText";
import { readMediaRecord } from "../records/localAssetDb";
import type { MediaRef } from "../projectDocument";
import { mediaRecordSavedEvent } from "./remoteThumbnail";

export const noThumbnailText = "No thumbnail";
export const undisplayableText = "Saved image could not be displayed.";
export const unreadablePrefix = "Saved image could not be read: ";

type Shown =
  | { kind: "loading" }
  | { kind: "none" }
  | { kind: "failed"; text: string }
  | { kind: "picture"; url: string };

export interface ZantroThumbnailProps {
  thumbnail: MediaRef | null | undefined;
  alt: string;
  /** Pixelated scaling for cards and the info panel. */
  pixelated?: boolean;
  /**
   * Read the picture only once the view comes near the visible part of the
   * page (long item lists); draft previews read theirs at once.
   */
  whenNear?: boolean;
  style?: CSSProperties;
}

// Bumps when a picture is saved again under the same key.
function useSavedKeyCounter(key: string | undefined): number {
  const [count, setCount] = useState(0);
  useEffect(() => {
    if (!key) return undefined;
    const onSaved = (event: Event) => {
      if ((event as CustomEvent<{ key?: string }>).detail?.key === key) setCount((value) => value + 1);
    };
    window.addEventListener(mediaRecordSavedEvent, onSaved);
    return () => window.removeEventListener(mediaRecordSavedEvent, onSaved);
  }, [key]);
  return count;
}

// Long wallets draw thousands of cards: a picture is read from the store only
// once its placeholder comes near the visible part of the page.
function useNearView(element: Element | null, wait: boolean): boolean {
  const [near, setNear] = useState(!wait || typeof IntersectionObserver === "undefined");
  useEffect(() => {
    if (near || !element) return undefined;
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((entry) => entry.isIntersecting)) setNear(true);
      },
      { rootMargin: "300px" },
    );
    observer.observe(element);
    return () => observer.disconnect();
  }, [element, near]);
  return near;
}

export function ZantroThumbnail({ thumbnail, alt, pixelated = true, whenNear = true, style }: ZantroThumbnailProps) {
  const key = thumbnail?.key || undefined;
  const version = thumbnail?.version;
  const saved = useSavedKeyCounter(key);
  const [shown, setShown] = useState<Shown>(key ? { kind: "loading" } : { kind: "none" });
  const [placeholder, setPlaceholder] = useState<HTMLDivElement | null>(null);
  const near = useNearView(placeholder, whenNear);

  useEffect(() => {
    if (!key) {
      setShown({ kind: "none" });
      return undefined;
    }
    setShown({ kind: "loading" });
    if (!near) return undefined;
    let live = true;
    let url: string | null = null;
    (async () => {
      let record;
      try {
        record = await readMediaRecord(key);
      } catch (error) {
        if (live) setShown({ kind: "failed", text: unreadablePrefix + errorText(error) });
        return;
      }
      if (!live) return;
      if (!record || record.blob.size === 0) {
        setShown({ kind: "none" });
        return;
      }
      url = URL.createObjectURL(record.blob);
      // Decoded before it is attached, so a broken picture never fires a
      // load error inside the workspace.
      try {
        const probe = new Image();
        probe.src = url;
        await probe.decode();
      } catch {
        // Nothing will show this address: release it now, not when the view goes.
        URL.revokeObjectURL(url);
        url = null;
        if (live) setShown({ kind: "failed", text: undisplayableText });
        return;
      }
      if (live) setShown({ kind: "picture", url });
    })();
    return () => {
      live = false;
      if (url) URL.revokeObjectURL(url);
    };
  }, [key, version, saved, near]);

  if (shown.kind === "picture") {
    return (
      <img
        className="zantro-thumbnail"
        src={shown.url}
        alt={alt}
        draggable={false}
        style={{ objectFit: "contain", imageRendering: pixelated ? "pixelated" : undefined, ...style }}
      />
    );
  }
  return (
    <div
      ref={setPlaceholder}
      className="zantro-thumbnail-placeholder"
      data-state={shown.kind}
      style={style}
    >
      {shown.kind === "none" ? noThumbnailText : shown.kind === "failed" ? shown.text : null}
    </div>
  );
}
