// The face of a card on a canvas: the wallet label above it, the picture
// area the canvas fills (badge, draft, case preview or thumbnail) and a meta
// row whose sizes grow with the card's scale.
import type { CSSProperties, ReactNode } from "react";
import { chainEmblemFor } from "../chainEmblems";
import { canvasCardAddress, isNftChain, itemChain, itemTitle } from "../explorer/explorerModel";
import type { WalletSource, ZantroItem } from "../projectDocument";
import type { WalletLabels } from "../viewPreferences";

const identifierPattern = /^[A-Za-z0-9]{32,}$/;

/** The collection shown on a canvas card, or null when it would say nothing. */
export function canvasCollectionLine(item: ZantroItem): string | null {
  const collection = typeof item.collection === "string" ? item.collection : "";
  if (collection === "" || collection === "Ordinal" || collection === "NFT") return null;
  if (isNftChain(itemChain(item)) && identifierPattern.test(collection)) return null;
  return collection;
}

export function canvasAssetType(item: ZantroItem): "NFT" | "Ordinal" {
  return isNftChain(itemChain(item)) ? "NFT" : "Ordinal";
}

export interface CanvasCardFaceProps {
  item: ZantroItem;
  source: WalletSource | undefined;
  scale: number;
  walletLabels: WalletLabels;
  selected: boolean;
  /** What the canvas draws in the picture area. */
  image: ReactNode;
  /** The status badge after the title, when the asset status feature draws one. */
  statusBadge?: ReactNode;
}

export function CanvasCardFace({ item, source, scale, walletLabels, selected, image, statusBadge }: CanvasCardFaceProps) {
  const title = itemTitle(item);
  const collection = canvasCollectionLine(item);
  const emblem = chainEmblemFor(itemChain(item));
  const address = source && typeof source.address === "string" ? source.address : "";
  // Every size of the meta row follows the card's scale; the style sheet only
  // lays the row out (two text lines beside the chain logo).
  const meta: CSSProperties = {
    height: 52 * scale,
    padding: `${5 * scale}px ${8 * scale}px`,
    gap: 2 * scale,
    fontSize: 8 * scale,
  };
  const kind = canvasAssetType(item);
  const kindLine = collection ? `${collection} · ${kind}` : kind;
  return (
    <div className="zantro-canvas-card-face" data-selected={selected ? "true" : undefined}>
      {walletLabels !== "hidden" && address !== "" && (
        <div className="zantro-canvas-card-wallet" data-shown={walletLabels} title={address}>
          {canvasCardAddress(address)}
        </div>
      )}
      <div className="zantro-canvas-card-image">{image}</div>
      <div className="zantro-canvas-card-meta" style={meta}>
        <span className="zantro-canvas-card-title" style={{ fontSize: 10 * scale }}>
          <span className="zantro-canvas-card-title-text" title={title}>
            {title}
          </span>
          {statusBadge}
        </span>
        <span className="zantro-canvas-card-kind" title={kindLine}>
          {kindLine}
        </span>
        {emblem && (
          <img className="zantro-canvas-card-chain" src={emblem} alt="" width={19 * scale} height={19 * scale} draggable={false} />
        )}
      </div>
    </div>
  );
}
