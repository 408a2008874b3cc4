// The assistant reads and changes the workspace view through the menu bar,
// which registers one hook while it is mounted. Without it the view tools
// fail with one sentence.
import type { AppTheme, CardTheme, ExplorerView, WalletLabels } from "../viewPreferences";

export interface ZantroViewState {
  appTheme: AppTheme;
  explorerView: ExplorerView;
  cardTheme: CardTheme;
  walletLabels: WalletLabels;
}

export interface ZantroMenuViewHook {
  readView(): ZantroViewState;
  /** Throws `unsupportedViewChange` for any field and value the View menu does not offer. */
  changeView(field: string, value: unknown): ZantroViewState;
  openGuide(page: string): void;
}

export const menuUnavailable = "The Zantro menu is unavailable.";
export const unsupportedViewChange =
  "Use a supported View field and value. Gateway settings and API connections cannot be changed here.";

export const viewFieldValues: { readonly [F in keyof ZantroViewState]: readonly ZantroViewState[F][] } = {
  appTheme: ["system", "dark", "light"],
  explorerView: ["classic", "grid"],
  cardTheme: ["transparent", "dark", "light"],
  walletLabels: ["auto", "always", "hidden"],
};

/** The checked view change, or null when the pair is not one the View menu offers. */
export function viewChange(field: string, value: unknown): Partial<ZantroViewState> | null {
  if (!Object.hasOwn(viewFieldValues, field)) return null;
  const allowed = viewFieldValues[field as keyof ZantroViewState] as readonly unknown[];
  return allowed.includes(value) ? { [field]: value } : null;
}

let registered: ZantroMenuViewHook | null = null;

export function registerMenuViewHook(hook: ZantroMenuViewHook): () => void {
  registered = hook;
  return () => {
    if (registered === hook) registered = null;
  };
}

export function menuViewHook(): ZantroMenuViewHook {
  if (!registered) throw new Error(menuUnavailable);
  return registered;
}
