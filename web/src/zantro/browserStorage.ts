// Page preferences and one-time legacy data live in the web view's local
// storage. Storage may be unavailable or full; every access here swallows
// that, so a failure only costs persistence, never the feature.

export function readStored(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeStored(key: string, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    // Kept for this session only.
  }
}

export function removeStored(key: string): void {
  try {
    window.localStorage.removeItem(key);
  } catch {
    // The key stays; its reader copes with seeing it again.
  }
}
