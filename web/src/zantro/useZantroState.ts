// Gives a component the current project document; it renders again after
// every commit and install. Only used below the workspace root, which the
// start-up renders after the project has been opened.
import { useSyncExternalStore } from "react";
import { getProjectState, projectChangedEvent } from "./zantroState";
import type { ProjectState } from "./projectDocument";

function subscribe(listener: () => void): () => void {
  window.addEventListener(projectChangedEvent, listener);
  return () => window.removeEventListener(projectChangedEvent, listener);
}

export function useZantroState(): ProjectState {
  return useSyncExternalStore(subscribe, getProjectState);
}
