// The selection panel: the canvas selection modes and the commands the
// focused canvas carries out. Commands leave as a window event, so the
// toolbar needs no handle on the canvas.
import { useSyncExternalStore, type ReactNode } from "react";
import "./selection.css";

export type SelectionMode = "pointer" | "marker" | "lasso" | "rectangle";

export const toolbarCommandEvent = "zantro:toolbar-command";

export type ToolbarCommand = "deselect" | "undo" | "redo" | "zoom-in" | "zoom-out" | "delete";

type ToolbarButton =
  | { id: string; label: string; mode: SelectionMode }
  | { id: ToolbarCommand; label: string; command: ToolbarCommand };

export const toolbarButtons: readonly ToolbarButton[] = [
  { id: "mark", label: "Pointer", mode: "pointer" },
  { id: "deselect", label: "Clear canvas selection", command: "deselect" },
  { id: "undo", label: "Undo", command: "undo" },
  { id: "redo", label: "Redo", command: "redo" },
  { id: "zoom-in", label: "Increase selected card size", command: "zoom-in" },
  { id: "zoom-out", label: "Decrease selected card size", command: "zoom-out" },
  { id: "delete", label: "Remove selected assets", command: "delete" },
  { id: "marker", label: "Toggle individual cards", mode: "marker" },
  { id: "lasso", label: "Polygon selection: click points, then close or press Enter", mode: "lasso" },
  { id: "rectangle", label: "Rectangle selection", mode: "rectangle" },
];

export function sendToolbarCommand(command: ToolbarCommand): void {
  window.dispatchEvent(new CustomEvent(toolbarCommandEvent, { detail: { command } }));
}

/** Dark when the page's theme says so, or when it says nothing and the system prefers dark. */
export function toolbarIconsDark(themeAttribute: string | null, systemPrefersDark: boolean): boolean {
  if (themeAttribute === "dark") return true;
  if (themeAttribute === null) return systemPrefersDark;
  return false;
}

function subscribeTheme(listener: () => void): () => void {
  const observer = new MutationObserver(listener);
  observer.observe(document.documentElement, { attributes: true, attributeFilter: ["data-theme"] });
  const query = window.matchMedia?.("(prefers-color-scheme: dark)");
  query?.addEventListener?.("change", listener);
  return () => {
    observer.disconnect();
    query?.removeEventListener?.("change", listener);
  };
}

function readDarkIcons(): boolean {
  const prefersDark = window.matchMedia?.("(prefers-color-scheme: dark)")?.matches ?? false;
  return toolbarIconsDark(document.documentElement.getAttribute("data-theme"), prefersDark);
}

export interface SelectionToolbarProps {
  docked: boolean;
  mode: SelectionMode;
  setMode(mode: SelectionMode): void;
  /** The context-help toggle that stands after the buttons. */
  helpToggle?: ReactNode;
}

export function SelectionToolbar({ docked, mode, setMode, helpToggle }: SelectionToolbarProps) {
  const dark = useSyncExternalStore(subscribeTheme, readDarkIcons);
  return (
    <div className="zantro-selection-toolbar" data-docked={docked ? "true" : "false"} role="toolbar" aria-label="Selection">
      {toolbarButtons.map((button) => {
        const pressed = "mode" in button ? button.mode === mode : undefined;
        return (
          <button
            key={button.id}
            type="button"
            className="zantro-selection-button"
            title={button.label}
            aria-label={button.label}
            aria-pressed={pressed}
            data-zantro-help={`toolbar.${button.id}`}
            onClick={() => ("mode" in button ? setMode(button.mode) : sendToolbarCommand(button.command))}
          >
            <img src={`/zantro-toolbar-icons/${button.id}-${dark ? "dark" : "light"}.png`} alt="" width={22} height={22} draggable={false} />
          </button>
        );
      })}
      {helpToggle}
    </div>
  );
}
