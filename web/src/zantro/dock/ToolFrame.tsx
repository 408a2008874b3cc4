// The frame around a workspace panel: heading, content area and (docked)
// the resize handle. The markup is what the visibility test, the menus, the
// style sheet and plug-in frames find panels by.
import type { CSSProperties, KeyboardEvent, PointerEvent as ReactPointerEvent, ReactNode } from "react";
import { DockResizeHandle } from "./DockResizeHandle";
import { FloatingHeightBar, type FloatingHeightBarProps } from "./FloatingHeightBar";
import { presentationFor, ToolPresentationContext } from "./toolPresentation";
import { ToolFrameHeading } from "./ToolFrameHeading";
import type { PanelMode } from "../workspace/workspacePanels";

export type FramePlacementStyle = CSSProperties;

export interface ToolFrameHandle {
  maxHeight: number;
  maxWidth: number;
  widthAllowed: boolean;
  onResize(height: number, width: number): void;
}

export interface ToolFrameProps {
  id: string;
  title: string;
  mode: PanelMode;
  collapsed: boolean;
  style: FramePlacementStyle;
  handle: ToolFrameHandle | null;
  heightBar?: FloatingHeightBarProps;
  onClose?: () => void;
  onDragStart(event: ReactPointerEvent<HTMLElement>, frame: HTMLElement): void;
  onEscape(): void;
  onUndock(): void;
  children?: ReactNode;
}

function frameClass(mode: PanelMode): string {
  if (mode === "float") return "zantro-tool-frame is-floating";
  if (mode === "canvas-top") return "zantro-tool-frame zantro-tool-top-docked";
  return "zantro-tool-frame zantro-compact-dock";
}

export function ToolFrame(props: ToolFrameProps) {
  const { id, title, mode, collapsed, style, handle } = props;
  const floating = mode === "float";
  const presentation = presentationFor(mode);

  const focusFrame = (frame: HTMLElement) => {
    if (floating) frame.focus({ preventScroll: true });
  };

  return (
    <aside
      className={frameClass(mode)}
      data-zantro-frame="true"
      data-zantro-tool={id}
      data-zantro-presentation={floating ? "floating" : "docked"}
      data-zantro-plugin={id.startsWith("plugin:") ? "" : undefined}
      data-collapsed={collapsed ? "true" : undefined}
      aria-label={title}
      tabIndex={floating ? -1 : undefined}
      style={style}
      onPointerDown={(event) => {
        // Pressing the frame's own background focuses a floating frame.
        if (event.target === event.currentTarget) focusFrame(event.currentTarget);
      }}
      onKeyDown={(event: KeyboardEvent<HTMLElement>) => {
        if (!floating || event.key !== "Escape") return;
        event.preventDefault();
        event.stopPropagation();
        props.onEscape();
      }}
      onContextMenu={(event) => {
        if (floating) return;
        event.preventDefault();
        event.stopPropagation();
        props.onUndock();
      }}
    >
      <ToolFrameHeading
        floating={floating}
        title={title}
        onClose={props.onClose}
        onDragStart={(event) => {
          const frame = event.currentTarget.closest<HTMLElement>("[data-zantro-frame]");
          if (!frame) return;
          focusFrame(frame);
          props.onDragStart(event, frame);
        }}
      />
      <div className="zantro-tool-frame-content">
        <ToolPresentationContext.Provider value={presentation}>{props.children}</ToolPresentationContext.Provider>
      </div>
      {floating && props.heightBar && <FloatingHeightBar {...props.heightBar} />}
      {handle && (
        <DockResizeHandle
          title={title}
          maxHeight={handle.maxHeight}
          maxWidth={handle.maxWidth}
          widthAllowed={handle.widthAllowed}
          onResize={handle.onResize}
        />
      )}
    </aside>
  );
}
