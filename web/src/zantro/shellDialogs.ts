// The shell's native pickers and message dialog, as the page's features use
// them. A picker answers the chosen paths (none when cancelled); a
// confirmation is true exactly when the user pressed its OK button.
import { invoke } from "./invoke";

export interface PickOptions {
  title: string;
  directory: boolean;
  multiple: boolean;
}

/** The chosen paths; empty when the user cancelled. */
export async function pickPaths(options: PickOptions): Promise<string[]> {
  const answer = await invoke<unknown>("plugin:dialog|open", { options });
  if (typeof answer === "string") return [answer];
  if (Array.isArray(answer)) return answer.filter((path): path is string => typeof path === "string");
  return [];
}

export interface ConfirmOptions {
  title: string;
  kind: "info" | "warning" | "error";
  okLabel: string;
  cancelLabel: string;
}

/** The dialog answers the label of the button pressed; closing it counts as Cancel. */
export async function confirmDialog(message: string, options: ConfirmOptions): Promise<boolean> {
  const answer = await invoke<unknown>("plugin:dialog|message", { options: { message, ...options } });
  return answer === options.okLabel;
}
