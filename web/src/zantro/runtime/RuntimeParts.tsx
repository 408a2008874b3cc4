// Small pieces every runtime shares: a design board scaled to the preview
// size, the "Draft Mode" badge and an item's thumbnail filling a box.
import type { CSSProperties, ReactNode } from "react";
import { ZantroThumbnail } from "../cards/ZantroThumbnail";
import type { ZantroItem } from "../projectDocument";
import { draftBadgeFontPx, type BoardSize, type PercentBox } from "./runtimeGeometry";

export const fill: CSSProperties = { position: "absolute", left: 0, top: 0, width: "100%", height: "100%" };

/** A board of design units, scaled so that it covers `size` × `size` pixels. */
export function ScaledBoard({
  board,
  size,
  children,
  style,
  className,
}: {
  board: BoardSize;
  size: number;
  children: ReactNode;
  style?: CSSProperties;
  className?: string;
}) {
  return (
    <div
      className={className}
      style={{
        position: "absolute",
        left: 0,
        top: 0,
        width: board.width,
        height: board.height,
        transformOrigin: "0 0",
        transform: `scale(${size / board.width}, ${size / board.height})`,
        ...style,
      }}
    >
      {children}
    </div>
  );
}

export function DraftModeBadge({ size }: { size: number }) {
  return (
    <span className="zantro-runtime-badge" style={{ fontSize: draftBadgeFontPx(size) }}>
      Draft Mode
    </span>
  );
}

/** An item's picture: the composition thumbnail, else the raw one (or the raw one only). */
export function ItemPicture({
  item,
  rawOnly = false,
  style = fill,
}: {
  item: ZantroItem;
  rawOnly?: boolean;
  style?: CSSProperties;
}) {
  const reference = rawOnly ? item.rawThumbnail : (item.compositionThumbnail ?? item.rawThumbnail);
  return <ZantroThumbnail thumbnail={reference} alt={itemTitle(item)} style={style} whenNear={false} />;
}

/** Name, else serial, else label, else the start of the id. */
export function itemTitle(item: ZantroItem): string {
  const name = typeof item.name === "string" ? item.name.trim() : "";
  if (name) return name;
  if (item.serial) return item.serial;
  if (item.label) return item.label;
  return `${item.id.slice(0, 8)}…`;
}

/** Absolute placement of a box given in percentages of its container. */
export function placed(box: PercentBox): CSSProperties {
  return {
    position: "absolute",
    left: `${box.left}%`,
    top: `${box.top}%`,
    width: `${box.width}%`,
    height: `${box.height}%`,
  };
}
