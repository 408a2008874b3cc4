// View preferences as React state of the workspace root: read once at
// mount, stored and shown on the document element after every change, and
// the system colour scheme followed live while the app theme is "system".
import { useCallback, useEffect, useState } from "react";
import {
  applyViewAttributes,
  darkSchemeQuery,
  readViewPreferences,
  resolveTheme,
  storeViewPreferences,
  type ViewPreferences,
} from "./viewPreferences";

function systemPrefersDark(): boolean {
  return typeof window.matchMedia === "function" && window.matchMedia(darkSchemeQuery).matches;
}

export interface ViewPreferenceControls {
  preferences: ViewPreferences;
  theme: "light" | "dark";
  change(patch: Partial<ViewPreferences>): void;
}

export function useViewPreferences(): ViewPreferenceControls {
  const [preferences, setPreferences] = useState(readViewPreferences);
  const [prefersDark, setPrefersDark] = useState(systemPrefersDark);
  const theme = resolveTheme(preferences.appTheme, prefersDark);

  useEffect(() => {
    if (preferences.appTheme !== "system" || typeof window.matchMedia !== "function") return;
    const query = window.matchMedia(darkSchemeQuery);
    const follow = () => setPrefersDark(query.matches);
    follow();
    query.addEventListener("change", follow);
    return () => query.removeEventListener("change", follow);
  }, [preferences.appTheme]);

  useEffect(() => {
    applyViewAttributes(document.documentElement, preferences, theme);
  }, [preferences, theme]);

  const change = useCallback((patch: Partial<ViewPreferences>) => {
    setPreferences((before) => {
      const after = { ...before, ...patch };
      // Choosing an Explorer view brings the Explorer back into sight.
      if (patch.explorerView !== undefined) after.explorerVisible = true;
      storeViewPreferences(before, after);
      return after;
    });
  }, []);

  return { preferences, theme, change };
}
