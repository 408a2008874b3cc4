// The workspace's view preferences: where each is stored, which values it
// takes, and how it shows on the document element for the style sheets. A
// missing or unknown stored value means the default.
import { readStored, writeStored } from "./browserStorage";

export type AppTheme = "system" | "dark" | "light";
export type ExplorerView = "classic" | "grid";
export type CardTheme = "transparent" | "dark" | "light";
export type WalletLabels = "auto" | "always" | "hidden";

export interface ViewPreferences {
  appTheme: AppTheme;
  explorerView: ExplorerView;
  cardTheme: CardTheme;
  walletLabels: WalletLabels;
  explorerVisible: boolean;
  topPanelVisible: boolean;
}

interface Choice<T extends string> {
  key: string;
  values: readonly T[];
  fallback: T;
}

export const viewPreferenceChoices = {
  appTheme: { key: "vorlix:zantro:theme", values: ["system", "dark", "light"], fallback: "system" },
  explorerView: { key: "vorlix:zantro:explorer-view", values: ["classic", "grid"], fallback: "grid" },
  cardTheme: { key: "vorlix:zantro:card-theme", values: ["transparent", "dark", "light"], fallback: "transparent" },
  walletLabels: { key: "vorlix:zantro:wallet-labels", values: ["auto", "always", "hidden"], fallback: "auto" },
} as const satisfies { [name: string]: Choice<string> };

// Panel visibility is stored as "1" or "0"; only "0" hides.
export const explorerVisibleKey = "vorlix:zantro:explorer-visible";
export const topPanelVisibleKey = "vorlix:zantro:top-panel-visible";

export const darkSchemeQuery = "(prefers-color-scheme: dark)";

function readChoice<T extends string>(choice: Choice<T>): T {
  const stored = readStored(choice.key);
  return (choice.values as readonly string[]).includes(stored ?? "") ? (stored as T) : choice.fallback;
}

export function readViewPreferences(): ViewPreferences {
  return {
    appTheme: readChoice<AppTheme>(viewPreferenceChoices.appTheme),
    explorerView: readChoice<ExplorerView>(viewPreferenceChoices.explorerView),
    cardTheme: readChoice<CardTheme>(viewPreferenceChoices.cardTheme),
    walletLabels: readChoice<WalletLabels>(viewPreferenceChoices.walletLabels),
    explorerVisible: readStored(explorerVisibleKey) !== "0",
    topPanelVisible: readStored(topPanelVisibleKey) !== "0",
  };
}

/** Stores the preferences that differ between `before` and `after`. */
export function storeViewPreferences(before: ViewPreferences, after: ViewPreferences): void {
  for (const name of Object.keys(viewPreferenceChoices) as (keyof typeof viewPreferenceChoices)[]) {
    if (before[name] !== after[name]) writeStored(viewPreferenceChoices[name].key, after[name]);
  }
  if (before.explorerVisible !== after.explorerVisible) writeStored(explorerVisibleKey, after.explorerVisible ? "1" : "0");
  if (before.topPanelVisible !== after.topPanelVisible) writeStored(topPanelVisibleKey, after.topPanelVisible ? "1" : "0");
}

export function resolveTheme(appTheme: AppTheme, systemPrefersDark: boolean): "light" | "dark" {
  if (appTheme === "system") return systemPrefersDark ? "dark" : "light";
  return appTheme;
}

/** Sets the attributes that index.css and App.css read. */
export function applyViewAttributes(root: HTMLElement, preferences: ViewPreferences, theme: "light" | "dark"): void {
  root.setAttribute("data-theme", theme);
  root.style.colorScheme = theme;
  root.setAttribute("data-explorer-view", preferences.explorerView);
  root.setAttribute("data-card-theme", preferences.cardTheme);
  root.setAttribute("data-wallet-labels", preferences.walletLabels);
}
