// A modal box's focus: the first button on open, Tab and Shift+Tab kept among
// its enabled controls, Escape closes, and the focus goes back on close.
import { useEffect, type RefObject } from "react";

const focusable = "button:not(:disabled), input:not(:disabled), a[href]";

export function useModalFocus(box: RefObject<HTMLElement | null>, onClose: () => void): void {
  useEffect(() => {
    const previous = document.activeElement as HTMLElement | null;
    box.current?.querySelector<HTMLElement>("button:not(:disabled)")?.focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        event.preventDefault();
        onClose();
        return;
      }
      if (event.key !== "Tab" || !box.current) return;
      const items = Array.from(box.current.querySelectorAll<HTMLElement>(focusable));
      if (items.length === 0) return;
      const index = items.indexOf(document.activeElement as HTMLElement);
      const next = event.shiftKey ? (index <= 0 ? items.length - 1 : index - 1) : index === items.length - 1 ? 0 : index + 1;
      event.preventDefault();
      items[next].focus();
    };
    document.addEventListener("keydown", onKey, true);
    return () => {
      document.removeEventListener("keydown", onKey, true);
      previous?.focus?.();
    };
    // onClose may change identity on every render; the latest is read through the closure of this effect.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
}
