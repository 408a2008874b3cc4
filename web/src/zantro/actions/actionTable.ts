// Each user action of the workspace is defined once here; the menu bar, the
// keyboard and the selection toolbar all take it from this table.
import {
  canRedoProjectChange,
  canUndoProjectChange,
  redoProjectChange,
  undoProjectChange,
} from "../zantroState";

export interface KeyBinding {
  key: string;
  shift: boolean;
}

export interface ZantroAction {
  id: string;
  label: string;
  shortcutLabel?: string;
  keys: KeyBinding[];
  isEnabled(): boolean;
  perform(): void;
}

export const undoAction: ZantroAction = {
  id: "undo",
  label: "Undo",
  shortcutLabel: "Ctrl+Z",
  keys: [{ key: "z", shift: false }],
  isEnabled: canUndoProjectChange,
  perform: () => void undoProjectChange(),
};

export const redoAction: ZantroAction = {
  id: "redo",
  label: "Redo",
  shortcutLabel: "Ctrl+Y",
  keys: [
    { key: "z", shift: true },
    { key: "y", shift: false },
  ],
  isEnabled: canRedoProjectChange,
  perform: () => void redoProjectChange(),
};

export const workspaceActions: readonly ZantroAction[] = [undoAction, redoAction];
