// Shows an item's saved picture from the media store by its reference. It
// never throws: a missing reference or record reads "No thumbnail", a read
// failure or an undecodable picture reads its own sentence. The object
// address lives exactly as long as the view shows that key and version.
import { useEffect, useState, type CSSProperties } from "react";
import { errorText } from "./errorText";
import { readMediaRecord } from "./records/localAssetDb";
import type { MediaRef } from "./projectDocument";

export const noThumbnail = "No thumbnail";
export const thumbnailReadFailed = "Saved image could not be read: ";
export const thumbnailNotDisplayable = "Saved image could not be displayed.";

type ThumbnailState =
  | { status: "none" }
  | { status: "loading" }
  | { status: "shown"; address: string }
  | { status: "failed"; text: string };

export interface ZantroThumbnailProps {
  reference: MediaRef | null | undefined;
  alt: string;
  /** Crisp scaling for small pixel art (cards and the info panel). */
  pixelated?: boolean;
  className?: string;
  style?: CSSProperties;
}

export function ZantroThumbnail({ reference, alt, pixelated = true, className, style }: ZantroThumbnailProps) {
  const key = reference?.key ?? "";
  const version = reference?.version ?? "";
  const [state, setState] = useState<ThumbnailState>(key ? { status: "loading" } : { status: "none" });

  useEffect(() => {
    if (!key) {
      setState({ status: "none" });
      return;
    }
    let current = true;
    let address: string | null = null;
    setState({ status: "loading" });
    readMediaRecord(key).then(
      (record) => {
        if (!current) return;
        if (record === null || record.blob.size === 0) {
          setState({ status: "none" });
          return;
        }
        address = URL.createObjectURL(record.blob);
        setState({ status: "shown", address });
      },
      (error: unknown) => {
        if (current) setState({ status: "failed", text: thumbnailReadFailed + errorText(error) });
      },
    );
    return () => {
      current = false;
      if (address !== null) URL.revokeObjectURL(address);
    };
  }, [key, version]);

  const classes = ["zantro-thumbnail", className].filter(Boolean).join(" ");
  if (state.status === "shown") {
    return (
      <img
        className={classes}
        style={{ objectFit: "contain", imageRendering: pixelated ? "pixelated" : undefined, ...style }}
        src={state.address}
        alt={alt}
        draggable={false}
        onError={() => setState({ status: "failed", text: thumbnailNotDisplayable })}
      />
    );
  }
  return (
    <div className={`${classes} zantro-thumbnail-placeholder`} data-state={state.status} style={style}>
      {state.status === "none" ? noThumbnail : state.status === "failed" ? state.text : null}
    </div>
  );
}
