// Commands reject with bare strings, page code throws Error objects; the
// user sees the sentence either way, never an "Error: " prefix.
export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return String(error);
}
