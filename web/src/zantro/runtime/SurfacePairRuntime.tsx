// A case with a front and a back, drawn as a card with thickness that the
// user turns: a drag rotates it, a click flips it, release snaps to a face.
import { useRef, useState, type PointerEvent, type ReactNode } from "react";
import { flipAnimationMs, flipCardGeometry, flipDragAngle, flipReleaseAngle } from "./runtimeGeometry";

export const flipTooltip = "Drag to rotate · Click to flip";

interface Drag {
  pointerId: number;
  x: number;
  y: number;
  startAngle: number;
}

export function SurfacePairRuntime({ front, back, size }: { front: ReactNode; back: ReactNode; size: number }) {
  const geometry = flipCardGeometry(size);
  const [angle, setAngle] = useState(0);
  const [dragging, setDragging] = useState(false);
  const drag = useRef<Drag | null>(null);

  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    drag.current = { pointerId: event.pointerId, x: event.clientX, y: event.clientY, startAngle: angle };
    event.currentTarget.setPointerCapture?.(event.pointerId);
    setDragging(true);
  };
  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    const current = drag.current;
    if (!current || current.pointerId !== event.pointerId) return;
    setAngle(flipDragAngle(current.startAngle, event.clientX - current.x));
  };
  const onPointerUp = (event: PointerEvent<HTMLDivElement>) => {
    const current = drag.current;
    if (!current || current.pointerId !== event.pointerId) return;
    drag.current = null;
    setDragging(false);
    setAngle(flipReleaseAngle(current.startAngle, event.clientX - current.x, event.clientY - current.y));
  };
  // A cancelled gesture leaves the card where the drag had turned it.
  const onPointerCancel = (event: PointerEvent<HTMLDivElement>) => {
    if (drag.current?.pointerId !== event.pointerId) return;
    drag.current = null;
    setDragging(false);
  };

  const radius = `${geometry.radiusX}px / ${geometry.radiusY}px`;
  const face = (content: ReactNode, turned: boolean, name: string) => (
    <div
      className={`zantro-flip-face zantro-flip-${name}`}
      style={{
        position: "absolute",
        inset: 0,
        overflow: "hidden",
        borderRadius: radius,
        backfaceVisibility: "hidden",
        WebkitBackfaceVisibility: "hidden",
        transform: `${turned ? "rotateY(180deg) " : ""}translateZ(${geometry.faceDepth}px)`,
      }}
    >
      <div style={{ position: "absolute", top: 0, left: -geometry.faceShift, width: size, height: size }}>
        {content}
      </div>
    </div>
  );

  return (
    <div
      className="zantro-flip-card"
      title={flipTooltip}
      data-flip-angle={angle}
      style={{ position: "absolute", inset: 0, perspective: geometry.perspective, touchAction: "none" }}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onPointerCancel={onPointerCancel}
      onLostPointerCapture={onPointerCancel}
    >
      <div
        className="zantro-flip-body"
        style={{
          position: "absolute",
          top: 0,
          left: geometry.left,
          width: geometry.width,
          height: geometry.height,
          transformStyle: "preserve-3d",
          transform: `rotateY(${angle}deg)`,
          transition: dragging ? "none" : `transform ${flipAnimationMs}ms ease`,
        }}
      >
        {geometry.edges.map((edge, index) => (
          <div
            key={index}
            className="zantro-flip-edge"
            style={{
              position: "absolute",
              inset: 0,
              boxSizing: "border-box",
              border: `${geometry.edgeStroke}px solid rgb(60, 60, 60)`,
              borderRadius: geometry.edgeRadius,
              opacity: edge.opacity,
              transform: `translateZ(${edge.depth}px) scale(${edge.scale})`,
            }}
          />
        ))}
        {face(front, false, "front")}
        {face(back, true, "back")}
      </div>
    </div>
  );
}
