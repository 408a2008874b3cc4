import { useEffect } from "react";
import type { ZantroAction } from "./actionTable";
import { handleShortcut } from "./shortcuts";

/** Listens for the actions' shortcuts anywhere in the window. */
export function useActionShortcuts(actions: readonly ZantroAction[]): void {
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      handleShortcut(event, actions);
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [actions]);
}
