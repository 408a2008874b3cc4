// Times of the market views as the user's local date and time.
export function localDateTime(ms: number): string {
  return new Date(ms).toLocaleString();
}
