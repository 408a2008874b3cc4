import { useSyncExternalStore } from "react";
import { getSaveStatus, onSaveStatusChange } from "./zantroState";

/** The save status text: "" while the last write succeeded. */
export function useSaveStatus(): string {
  return useSyncExternalStore(onSaveStatusChange, getSaveStatus);
}
