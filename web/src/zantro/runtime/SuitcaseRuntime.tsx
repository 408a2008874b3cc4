// The suitcase: storage with a case template per child, a lid the user
// drags open about its hinge, and, once open, a shelf of the children that
// scrolls sideways and draws only a window of them.
import { useEffect, useRef, useState, type PointerEvent, type ReactNode } from "react";
import type { CompositionChild } from "./draftComposition";
import { runtimePicture } from "./draftComposition";
import { ScaledBoard, fill } from "./RuntimeParts";
import {
  lidDragAngle,
  lidSnapAngle,
  readSuitcaseSettings,
  shelfMaxScroll,
  shelfWindow,
  storageSlot,
  suitcaseShelf,
  vorlixBoard,
} from "./runtimeGeometry";

export interface SuitcaseRuntimeProps {
  spec: Record<string, unknown>;
  items: CompositionChild[];
  size: number;
  renderChild: (child: CompositionChild, size: number) => ReactNode;
  interactive: boolean;
}

/** Viewing distance of the lid in page pixels, as for the flip card. */
const lidPerspective = (size: number) => Math.max(1200, 2 * size);

export function SuitcaseRuntime({ spec, items, size, renderChild, interactive }: SuitcaseRuntimeProps) {
  const settings = readSuitcaseSettings(spec);
  const [angle, setAngle] = useState(settings.closedAngle);
  const [open, setOpen] = useState(false);
  const [dragging, setDragging] = useState(false);
  const [scroll, setScroll] = useState(0);
  const drag = useRef<{ pointerId: number; y: number; startAngle: number } | null>(null);
  const shelf = useRef<HTMLDivElement>(null);

  const turnLid = (next: number) => {
    setAngle(next);
    if (next === settings.openAngle) setOpen(true);
    else if (next === settings.closedAngle) setOpen(false);
  };

  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (!interactive || event.button !== 0) return;
    drag.current = { pointerId: event.pointerId, y: event.clientY, startAngle: angle };
    event.currentTarget.setPointerCapture?.(event.pointerId);
    setDragging(true);
  };
  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    const current = drag.current;
    if (!current || current.pointerId !== event.pointerId) return;
    turnLid(lidDragAngle(current.startAngle, event.clientY - current.y, settings));
  };
  const onPointerEnd = (event: PointerEvent<HTMLDivElement>) => {
    const current = drag.current;
    if (!current || current.pointerId !== event.pointerId) return;
    drag.current = null;
    setDragging(false);
    turnLid(lidSnapAngle(lidDragAngle(current.startAngle, event.clientY - current.y, settings), settings));
  };

  useEffect(() => {
    if (shelf.current && shelf.current.scrollLeft !== scroll) shelf.current.scrollLeft = scroll;
  }, [scroll]);

  const scrollBy = (steps: number) =>
    setScroll((value) => Math.min(shelfMaxScroll(items.length), Math.max(0, value + steps * suitcaseShelf.step)));

  const shelfShown =
    settings.openAngle >= settings.closedAngle ? angle >= settings.hideBelowAngle : angle <= settings.hideBelowAngle;
  const visible = shelfWindow(scroll, items.length, settings.virtualWindow);
  const storage = runtimePicture(spec, "storage");
  const template = runtimePicture(spec, "caseTemplate");
  const lidClosed = runtimePicture(spec, "lidClosed");
  const lidOpen = runtimePicture(spec, "lidOpen");
  const outsideShown = Math.abs(angle - settings.openAngle) > 90;
  // The perspective is that of a viewer at a fixed distance in page pixels,
  // so it is handed to the board in its own units.
  const perspective = (lidPerspective(size) * vorlixBoard) / size;

  return (
    <div className="zantro-suitcase" style={fill} data-suitcase-open={open} data-lid-angle={angle}>
      <ScaledBoard board={{ width: vorlixBoard, height: vorlixBoard }} size={size} style={{ perspective }}>
        {storage && <img src={storage} alt="" draggable={false} style={fill} />}
        {items.map((child) => {
          const slot = storageSlot(child.number, settings);
          if (!slot) return null;
          return (
            <div
              key={child.id}
              className="zantro-suitcase-slot"
              data-child-number={child.number}
              style={{ position: "absolute", left: slot.x, top: slot.y, width: slot.w, height: slot.h, zIndex: slot.z }}
            >
              {template && <img src={template} alt="" draggable={false} style={fill} />}
              {child.storageBadge && <span className="zantro-suitcase-badge">{child.storageBadge}</span>}
            </div>
          );
        })}
        <div
          className="zantro-suitcase-lid"
          style={{
            ...fill,
            zIndex: 500,
            transformOrigin: `50% ${settings.hingeY}px`,
            transform: `rotateX(${angle}deg)`,
            transition: dragging ? "none" : "transform 220ms ease",
            cursor: interactive ? "grab" : undefined,
            touchAction: interactive ? "none" : undefined,
          }}
          onPointerDown={onPointerDown}
          onPointerMove={onPointerMove}
          onPointerUp={onPointerEnd}
          onPointerCancel={onPointerEnd}
        >
          {/* The outside of the lid faces the viewer once it has turned past
              upright; it is drawn turned back so that it reads the right way. */}
          {outsideShown
            ? lidClosed && (
                <img
                  src={lidClosed}
                  alt=""
                  draggable={false}
                  style={{ ...fill, transformOrigin: `50% ${settings.hingeY}px`, transform: "rotateX(180deg)" }}
                />
              )
            : lidOpen && <img src={lidOpen} alt="" draggable={false} style={fill} />}
        </div>
        {shelfShown && (
          <div
            className="zantro-suitcase-shelf"
            ref={shelf}
            onScroll={(event) => setScroll(event.currentTarget.scrollLeft)}
            style={{
              position: "absolute",
              left: suitcaseShelf.x,
              top: suitcaseShelf.y,
              width: suitcaseShelf.width,
              height: suitcaseShelf.height,
              zIndex: 600,
              overflowX: open ? "auto" : "hidden",
              overflowY: "hidden",
            }}
          >
            <div
              style={{
                position: "relative",
                height: "100%",
                width: suitcaseShelf.start * 2 + shelfMaxScroll(items.length) + suitcaseShelf.itemWidth,
              }}
            >
              {open &&
                items.slice(visible.start, visible.end).map((child, offset) => {
                  const index = visible.start + offset;
                  return (
                    <div
                      key={child.id}
                      className="zantro-suitcase-shelf-item"
                      data-shelf-index={index}
                      style={{
                        position: "absolute",
                        left: suitcaseShelf.start + index * suitcaseShelf.step,
                        top: (suitcaseShelf.height - suitcaseShelf.itemHeight) / 2,
                        width: suitcaseShelf.itemWidth,
                        height: suitcaseShelf.itemHeight,
                      }}
                    >
                      <div
                        style={{
                          position: "absolute",
                          left: (suitcaseShelf.itemWidth - suitcaseShelf.childSize) / 2,
                          top: 0,
                          width: suitcaseShelf.childSize,
                          height: suitcaseShelf.childSize,
                        }}
                      >
                        {renderChild(child, suitcaseShelf.childSize)}
                      </div>
                    </div>
                  );
                })}
            </div>
          </div>
        )}
      </ScaledBoard>
      {open && items.length > 1 && (
        <div className="zantro-runtime-nav">
          <button
            type="button"
            aria-label="Previous suitcase case"
            title="Previous suitcase case"
            onClick={() => scrollBy(-1)}
          >
            ‹
          </button>
          <button type="button" aria-label="Next suitcase case" title="Next suitcase case" onClick={() => scrollBy(1)}>
            ›
          </button>
        </div>
      )}
    </div>
  );
}
