// Bytes as base64 text and back: file contents and media records cross the
// shell as base64. Has no imports, so the archive worker can use it too.

// Large enough to keep the string building cheap, small enough for the
// argument limit of String.fromCharCode.apply, and a multiple of three so
// that no chunk but the last needs padding.
const base64ChunkBytes = 3 * 10 * 1024;

// The engine's own base64 conversions where it has them: a bundle is tens
// of megabytes, and a loop over its characters in script costs seconds.
const nativeToBase64 = (Uint8Array.prototype as unknown as { toBase64?: (this: Uint8Array) => string }).toBase64;
const nativeFromBase64 = (Uint8Array as unknown as { fromBase64?: (text: string) => Uint8Array }).fromBase64;

export function bytesToBase64(bytes: Uint8Array): string {
  if (nativeToBase64) return nativeToBase64.call(bytes);
  const parts: string[] = [];
  for (let offset = 0; offset < bytes.length; offset += base64ChunkBytes) {
    const chunk = bytes.subarray(offset, offset + base64ChunkBytes);
    parts.push(btoa(String.fromCharCode.apply(null, chunk as unknown as number[])));
  }
  return parts.join("");
}

export function base64ToBytes(text: string): Uint8Array<ArrayBuffer> {
  if (nativeFromBase64) return nativeFromBase64(text) as Uint8Array<ArrayBuffer>;
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let index = 0; index < binary.length; index += 1) bytes[index] = binary.charCodeAt(index);
  return bytes;
}
