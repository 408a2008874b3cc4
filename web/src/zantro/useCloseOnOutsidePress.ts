// Closes a popup menu when a pointer goes down anywhere outside it. The
// listener runs in the capture phase, so a press that another element
// swallows still closes the menu.
import { useEffect, type RefObject } from "react";

export function useCloseOnOutsidePress(popup: RefObject<HTMLElement | null>, onClose: () => void): void {
  useEffect(() => {
    const onDown = (event: PointerEvent) => {
      if (!popup.current?.contains(event.target as Node)) onClose();
    };
    window.addEventListener("pointerdown", onDown, true);
    return () => window.removeEventListener("pointerdown", onDown, true);
  }, [popup, onClose]);
}
