// Turns a screenshot file the user attached into a PNG data URL small enough
// for the agent's input: the file's own signature is checked (not only its
// declared type), it is decoded by the page, scaled to at most 1600 pixels
// on its longer side and shrunk further until its PNG text fits.
import { validatePreparedScreenshots, type PreparedScreenshot } from "./agentInput";

export const screenshotSizeRange = "Each screenshot must be between 1 byte and 16 MB.";
export const screenshotTypes = "Attach PNG, JPG or WebP screenshots.";
export const screenshotSignature = "This file is not a supported PNG, JPG or WebP image.";
export const decodeTimedOut = "Screenshot decoding timed out.";
export const decodeFailed = "The screenshot could not be decoded.";
export const unsupportedDimensions = "Screenshot dimensions are unsupported.";
export const processingUnavailable = "Screenshot processing is unavailable.";
export const tooLargeAfterResizing = "Screenshot is too large after resizing.";
export const loadingCancelled = "Screenshot loading cancelled.";

const maxFileBytes = 16_777_216;
const maxPixels = 100_000_000;
const maxSide = 1600;
const maxDataUrlLength = 2_400_000;
const resizeAttempts = 5;
const decodeTimeoutMs = 15_000;
const acceptedTypes = new Set(["image/png", "image/jpeg", "image/webp"]);

/** The file name without control characters, at most 200 characters. */
export function screenshotName(fileName: string): string {
  const cleaned = Array.from(fileName.replace(/[\u0000-\u001f]/g, "")).slice(0, 200).join("");
  return cleaned === "" ? "Screenshot.png" : cleaned;
}

function hasImageSignature(bytes: Uint8Array): boolean {
  const starts = (values: number[], at = 0) => values.every((value, index) => bytes[at + index] === value);
  const ascii = (text: string) => [...text].map((char) => char.charCodeAt(0));
  return (
    starts([137, 80, 78, 71, 13, 10, 26, 10]) ||
    starts([255, 216, 255]) ||
    (starts(ascii("RIFF")) && starts(ascii("WEBP"), 8))
  );
}

function decode(url: string, image: HTMLImageElement): Promise<void> {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(decodeTimedOut)), decodeTimeoutMs);
    image.onload = () => {
      clearTimeout(timer);
      resolve();
    };
    image.onerror = () => {
      clearTimeout(timer);
      reject(new Error(decodeFailed));
    };
    image.src = url;
  });
}

export async function prepareScreenshot(file: File, cancelCheck: () => void): Promise<PreparedScreenshot> {
  cancelCheck();
  if (file.size < 1 || file.size > maxFileBytes) throw new Error(screenshotSizeRange);
  if (file.type !== "" && !acceptedTypes.has(file.type)) throw new Error(screenshotTypes);
  const head = new Uint8Array(await file.slice(0, 12).arrayBuffer());
  cancelCheck();
  if (!hasImageSignature(head)) throw new Error(screenshotSignature);

  const url = URL.createObjectURL(file);
  const image = new Image();
  try {
    await decode(url, image);
    cancelCheck();
    const width = image.naturalWidth;
    const height = image.naturalHeight;
    if (width === 0 || height === 0 || width * height > maxPixels) throw new Error(unsupportedDimensions);

    let scale = Math.min(1, maxSide / Math.max(width, height));
    for (let attempt = 0; attempt < resizeAttempts; attempt += 1) {
      cancelCheck();
      const targetWidth = Math.max(1, Math.round(width * scale));
      const targetHeight = Math.max(1, Math.round(height * scale));
      const canvas = document.createElement("canvas");
      canvas.width = targetWidth;
      canvas.height = targetHeight;
      const context = canvas.getContext("2d");
      if (!context) throw new Error(processingUnavailable);
      context.drawImage(image, 0, 0, targetWidth, targetHeight);
      const imageUrl = canvas.toDataURL("image/png");
      if (imageUrl.length <= maxDataUrlLength) {
        const prepared = { id: crypto.randomUUID(), name: screenshotName(file.name), imageUrl, width: targetWidth, height: targetHeight };
        validatePreparedScreenshots([prepared]);
        return prepared;
      }
      scale *= 0.75;
    }
    throw new Error(tooLargeAfterResizing);
  } finally {
    URL.revokeObjectURL(url);
    image.onload = null;
    image.onerror = null;
    image.removeAttribute("src");
  }
}
