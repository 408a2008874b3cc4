// Matching of key presses against the action table. Shortcuts need Ctrl (or
// the Command key) and never fire while the user types into a field.
import type { ZantroAction } from "./actionTable";

export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  target: EventTarget | null;
}

export function isTextEntryTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable || target.closest('[contenteditable]:not([contenteditable="false"])')) return true;
  const tag = target.tagName;
  return tag === "INPUT" || tag === "TEXTAREA";
}

/** The action a key press asks for, or null when it asks for none. */
export function actionForKeyPress(press: KeyPress, actions: readonly ZantroAction[]): ZantroAction | null {
  if (!press.ctrlKey && !press.metaKey) return null;
  if (isTextEntryTarget(press.target)) return null;
  const key = press.key.toLowerCase();
  for (const action of actions) {
    if (action.keys.some((binding) => binding.key === key && binding.shift === press.shiftKey)) return action;
  }
  return null;
}

/**
 * Runs the action a key press asks for when it is enabled and then keeps
 * the browser from handling the key; a disabled action leaves the key alone.
 */
export function handleShortcut(event: KeyboardEvent, actions: readonly ZantroAction[]): boolean {
  const action = actionForKeyPress(event, actions);
  if (!action || !action.isEnabled()) return false;
  event.preventDefault();
  action.perform();
  return true;
}
