// The info panel's preview rail: previous, current and next item of the
// collection, stepped with a click, the arrow keys, Home/End, the wheel or a
// vertical swipe.
import { useEffect, useRef, type MutableRefObject, type ReactNode, type RefObject } from "react";
import { ZantroThumbnail } from "../cards/ZantroThumbnail";
import type { ZantroItem } from "../projectDocument";
import { neighbourLabel, swipeStep, wheelStep, type CollectionNeighbours, type WheelState } from "./collectionNavigation";

export interface CollectionPreviewNavigationProps {
  item: ZantroItem;
  neighbours: CollectionNeighbours;
  wheel: MutableRefObject<WheelState>;
  rail: RefObject<HTMLDivElement | null>;
  clickGuard: MutableRefObject<number>;
  onNavigate(itemId: string, focusRail: boolean): void;
  logo: ReactNode;
}

const swipeClickGuardMillis = 500;

function thumbnailOf(item: ZantroItem) {
  return item.compositionThumbnail ?? item.rawThumbnail;
}

export function CollectionPreviewNavigation(props: CollectionPreviewNavigationProps) {
  const { item, neighbours, wheel, rail, clickGuard, onNavigate } = props;
  const { ids, index, total, previous, next } = neighbours;

  // The wheel listener must be non-passive to keep the page from scrolling.
  useEffect(() => {
    const element = rail.current;
    if (!element) return undefined;
    const onWheel = (event: WheelEvent) => {
      if (event.ctrlKey || event.metaKey || event.shiftKey || Math.abs(event.deltaX) > Math.abs(event.deltaY)) return;
      event.preventDefault();
      const result = wheelStep(wheel.current, event.deltaY, event.deltaMode, performance.now());
      wheel.current = result.state;
      if (result.step === 0) return;
      const target = ids[index + result.step];
      if (target) onNavigate(target, element.contains(document.activeElement));
    };
    element.addEventListener("wheel", onWheel, { passive: false });
    return () => element.removeEventListener("wheel", onWheel);
  }, [rail, wheel, ids, index, onNavigate]);

  const neighbour = (entry: ZantroItem | undefined, word: "Previous" | "Next") => {
    if (!entry) return <div className="zantro-rail-slot zantro-rail-empty" />;
    const label = neighbourLabel(entry);
    return (
      <button
        type="button"
        className="zantro-rail-slot zantro-rail-neighbour"
        aria-label={`${word} NFT: ${label}`}
        title={label}
        onClick={() => {
          if (performance.now() < clickGuard.current) return;
          onNavigate(entry.id, true);
        }}
      >
        <ZantroThumbnail thumbnail={thumbnailOf(entry)} alt={label} />
      </button>
    );
  };

  const touchStart = useRef<{ x: number; y: number; id: number } | null>(null);
  return (
    <div
      ref={rail}
      className="zantro-collection-rail"
      tabIndex={0}
      aria-label="NFT collection navigation"
      onKeyDown={(event) => {
        const target =
          event.key === "ArrowUp" ? ids[index - 1] : event.key === "ArrowDown" ? ids[index + 1] : event.key === "Home" ? ids[0] : event.key === "End" ? ids[ids.length - 1] : null;
        if (target === null) return;
        event.preventDefault();
        if (target !== undefined) onNavigate(target, true);
      }}
      onPointerDown={(event) => {
        if (event.pointerType === "touch" && event.isPrimary) touchStart.current = { x: event.clientX, y: event.clientY, id: event.pointerId };
      }}
      onPointerUp={(event) => {
        const touch = touchStart.current;
        if (!touch || event.pointerId !== touch.id) return;
        touchStart.current = null;
        const step = swipeStep(event.clientX - touch.x, event.clientY - touch.y);
        const target = step === 0 ? undefined : ids[index + step];
        if (!target) return;
        clickGuard.current = performance.now() + swipeClickGuardMillis;
        onNavigate(target, true);
      }}
    >
      {neighbour(previous, "Previous")}
      <div className="zantro-rail-slot zantro-rail-current">
        <ZantroThumbnail thumbnail={thumbnailOf(item)} alt={neighbourLabel(item)} />
        {props.logo}
        {total > 1 && (
          <span className="zantro-rail-position" aria-live="polite">
            {index + 1} / {total}
          </span>
        )}
      </div>
      {neighbour(next, "Next")}
    </div>
  );
}
