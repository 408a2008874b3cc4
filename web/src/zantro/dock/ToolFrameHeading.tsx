// The heading of a tool frame: pressing anywhere on it starts the drag that
// moves or docks the panel. It ends with the grip, or with the close button
// of a floating File Box.
import type { PointerEvent as ReactPointerEvent } from "react";

export interface ToolFrameHeadingProps {
  floating: boolean;
  title: string;
  onDragStart(event: ReactPointerEvent<HTMLElement>): void;
  onClose?: () => void;
}

export function ToolFrameHeading({ floating, title, onDragStart, onClose }: ToolFrameHeadingProps) {
  const className = floating ? "zantro-tool-titlebar zantro-tool-frame-heading" : "zantro-tool-frame-heading";
  return (
    <div className={className} onPointerDown={onDragStart}>
      {floating && <b className="zantro-tool-frame-title">{title}</b>}
      {onClose && floating ? (
        <button
          type="button"
          className="zantro-file-box-close"
          aria-label={`Close ${title}`}
          onPointerDown={(event) => event.stopPropagation()}
          onClick={onClose}
        >
          ×
        </button>
      ) : (
        <button type="button" className="zantro-tool-grip" aria-label={`Drag ${title}`} title="Drag to move or dock">
          {floating ? "⠿" : "••"}
        </button>
      )}
    </div>
  );
}
