// The text a failure shows in the wallet import dialog and its panels: the
// error's own sentence, else the operation's fallback.
export function errorText(error: unknown, fallback: string): string {
  if (typeof error === "string" && error !== "") return error;
  if (error instanceof Error && error.message !== "") return error.message;
  return fallback;
}
