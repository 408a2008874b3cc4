// The album: a cover that opens onto pages turning about their left edge.
// Only a small window of pages around the current one is drawn, so a long
// album turns a page as fast as a short one.
import { useEffect, useReducer, useRef, type ReactNode } from "react";
import type { CompositionChild } from "./draftComposition";
import { runtimePicture } from "./draftComposition";
import { ScaledBoard, fill } from "./RuntimeParts";
import {
  albumPage,
  albumPagePose,
  albumPageWindow,
  albumStep,
  closedAlbum,
  readAlbumSettings,
  vorlixBoard,
  type AlbumAction,
  type AlbumState,
} from "./runtimeGeometry";

export interface AlbumRuntimeProps {
  spec: Record<string, unknown>;
  items: CompositionChild[];
  size: number;
  renderChild: (child: CompositionChild, size: number) => ReactNode;
  interactive: boolean;
}

export const albumCoverLabel = "Open or close album";

export function AlbumRuntime({ spec, items, size, renderChild, interactive }: AlbumRuntimeProps) {
  const settings = readAlbumSettings(spec);
  const pageCount = items.length;
  const [state, step] = useReducer(
    (current: AlbumState, action: AlbumAction) => albumStep(current, action, pageCount),
    closedAlbum,
  );
  const root = useRef<HTMLDivElement>(null);

  // The wheel turns pages; a native listener so that the canvas does not
  // scroll underneath while the user turns them.
  useEffect(() => {
    const element = root.current;
    if (!element || !interactive) return;
    const onWheel = (event: WheelEvent) => {
      if (event.deltaY === 0) return;
      event.preventDefault();
      step(event.deltaY > 0 ? "next" : "previous");
    };
    element.addEventListener("wheel", onWheel, { passive: false });
    return () => element.removeEventListener("wheel", onWheel);
  }, [interactive]);

  const current = Math.min(Math.max(0, state.page), Math.max(0, pageCount - 1));
  const drawn = albumPageWindow(state, pageCount, settings);
  const backplate = runtimePicture(spec, "pageBackplate");
  const cover = runtimePicture(spec, "cover");
  const pageBox = {
    position: "absolute",
    left: albumPage.x,
    top: albumPage.y,
    width: albumPage.size,
    height: albumPage.size,
  } as const;
  const motion = `transform ${albumPage.turnMs}ms ${albumPage.curve}, opacity ${albumPage.fadeMs}ms ease`;

  // The perspective is a viewing distance in page pixels; the board is
  // scaled, so it gets the same distance in its own units.
  return (
    <div
      className="zantro-album"
      ref={root}
      style={fill}
      data-album-open={state.open}
      data-album-page={state.open ? current + 1 : 0}
    >
      <ScaledBoard
        board={{ width: vorlixBoard, height: vorlixBoard }}
        size={size}
        style={{ perspective: (settings.perspective * vorlixBoard) / size }}
      >
        {items.slice(drawn.start, drawn.end).map((child, offset) => {
          const index = drawn.start + offset;
          const pose = albumPagePose(index, current, settings);
          return (
            <div
              key={child.id}
              className="zantro-album-page"
              data-page-index={index}
              style={{
                ...pageBox,
                transformOrigin: "left center",
                transform: pose.transform,
                opacity: pose.opacity,
                transition: motion,
                zIndex: index < current ? index + 1 : pageCount * 2 - index,
              }}
            >
              {backplate && <img src={backplate} alt="" draggable={false} style={fill} />}
              <div style={fill}>{renderChild(child, albumPage.size)}</div>
            </div>
          );
        })}
        <button
          type="button"
          className="zantro-album-cover"
          aria-label={albumCoverLabel}
          title={albumCoverLabel}
          aria-pressed={state.open}
          disabled={!interactive}
          onClick={() => step("toggle")}
          style={{
            ...pageBox,
            padding: 0,
            border: "none",
            background: "transparent",
            zIndex: pageCount * 2 + 1,
            transformOrigin: "left center",
            transform: state.open ? `rotateY(${settings.turnAngle}deg)` : "none",
            transition: motion,
            pointerEvents: state.open ? "none" : undefined,
          }}
        >
          {cover && <img src={cover} alt="" draggable={false} style={fill} />}
        </button>
      </ScaledBoard>
      {interactive && (
        <div className="zantro-runtime-nav">
          <button
            type="button"
            aria-label="Previous album page"
            title="Previous album page"
            onClick={() => step("previous")}
          >
            ‹
          </button>
          <button type="button" aria-label="Next album page" title="Next album page" onClick={() => step("next")}>
            ›
          </button>
        </div>
      )}
    </div>
  );
}
