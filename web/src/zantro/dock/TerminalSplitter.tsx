// The splitter between the explorer and an AI terminal docked in the
// lower-left space: a pointer drag or Arrow Up / Arrow Down set the
// terminal's share of the sidebar.
import { useRef } from "react";
import { terminalShareAt } from "./canvasToolGeometry";

export interface TerminalSplitterProps {
  share: number;
  frame: HTMLElement | null;
  onShare(share: number): void;
}

export function TerminalSplitter({ share, frame, onShare }: TerminalSplitterProps) {
  const pressed = useRef<number | null>(null);
  const shareAt = (clientY: number) => {
    const sidebar = frame?.querySelector<HTMLElement>(".zantro-sidebar");
    if (!sidebar) return;
    const rect = sidebar.getBoundingClientRect();
    const status = sidebar.querySelector<HTMLElement>(".zantro-workspace-status");
    onShare(terminalShareAt(clientY, rect, status?.getBoundingClientRect().height ?? 0));
  };
  return (
    <div
      className="zantro-terminal-splitter"
      role="separator"
      aria-label="Resize Explorer and AI Terminal"
      aria-orientation="horizontal"
      aria-valuemin={15}
      aria-valuemax={80}
      aria-valuenow={share}
      tabIndex={0}
      onPointerDown={(event) => {
        if (event.button !== 0) return;
        event.preventDefault();
        pressed.current = event.pointerId;
        event.currentTarget.setPointerCapture?.(event.pointerId);
      }}
      onPointerMove={(event) => {
        if (pressed.current === event.pointerId) shareAt(event.clientY);
      }}
      onPointerUp={() => (pressed.current = null)}
      onPointerCancel={() => (pressed.current = null)}
      onLostPointerCapture={() => (pressed.current = null)}
      onKeyDown={(event) => {
        if (event.key === "ArrowUp") onShare(share + 5);
        else if (event.key === "ArrowDown") onShare(share - 5);
        else return;
        event.preventDefault();
      }}
    />
  );
}
